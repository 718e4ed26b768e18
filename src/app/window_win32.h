// MainWindow on Win32: a fixed-frame top-level window with the system's edit,
// button and caption controls at the design's rectangles, scaled by the
// window's DPI. Text crosses to the controls as UTF-16, converted from and to
// the ANSI code page of every Text (UTF-8 by the program's manifest).
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/main_window.h"
#include "app/window_behaviour.h"

namespace sl {

// The per-monitor DPI functions of Windows 10 1607 and later, found in user32
// at run time, so that the program also starts on Windows 7 SP1. Null members
// stand for a Windows without them: the window then takes the system's DPI
// and its frame for that DPI, and the process declares itself DPI-aware for
// the system's DPI.
struct DpiFunctions {
  UINT(WINAPI* getDpiForWindow)(HWND) = nullptr;
  UINT(WINAPI* getDpiForSystem)() = nullptr;
  BOOL(WINAPI* adjustWindowRectExForDpi)(RECT*, DWORD, BOOL, DWORD, UINT) = nullptr;

  // Those this Windows has.
  static DpiFunctions OfSystem();
};

// The control behind the multi-line box: the system's edit control, or a
// rich-edit box in plain-text mode with the same behaviour.
enum class MultiLineControl : uint8_t { kEdit, kRichEdit };

class Win32MainWindow final : public MainWindow {
 public:
  // Creates the window hidden, centred, with every control; null with a reason
  // in `error` when the system refuses.
  static std::unique_ptr<Win32MainWindow> Create(const MainWindowDesign& design,
                                                 ClickHandler clicked, MultiLineControl multiLine,
                                                 std::string& error,
                                                 DpiFunctions dpi = DpiFunctions::OfSystem());
  Win32MainWindow(const Win32MainWindow&) = delete;
  Win32MainWindow& operator=(const Win32MainWindow&) = delete;
  ~Win32MainWindow() override;

  Text ReadContent(ControlId editBox) override;
  void AppendText(ControlId editBox, const Text& text) override;
  void SetCaption(ControlId label, const Text& caption) override;
  void SetScrollBarMode(ControlId editBox, int32_t mode) override;

  void Show();
  bool Destroyed() const { return toplevel_ == nullptr; }
  HWND Toplevel() const { return toplevel_; }
  HWND Handle(ControlId id) const { return State(id).handle; }
  int32_t ScrollBarMode(ControlId id) const { return State(id).scrollBarMode; }
  // The colour a hyperlink box draws its text in now.
  Rgb HyperlinkColour(ControlId id) const;
  // How often a click on a hyperlink box asked to open its target.
  int OpensAsked(ControlId id) const { return State(id).link.OpensAsked(); }
  UINT Dpi() const { return dpi_; }
  HFONT Font() const { return font_; }

  struct ControlState {
    Win32MainWindow* owner = nullptr;
    const ControlDesign* design = nullptr;
    HWND handle = nullptr;
    int32_t scrollBarMode = 0;
    HyperlinkBehaviour link;
  };

 private:
  Win32MainWindow(const MainWindowDesign& design, ClickHandler clicked, MultiLineControl multiLine,
                  DpiFunctions dpi);
  bool Build(std::string& error);
  HWND CreateControl(ControlState& state);
  void RecreateEditBox(ControlState& state);
  void Layout();
  void ApplyDpi(UINT dpi, const RECT* suggested);
  UINT SystemDpi() const;
  // Grows `rect` from a client area to the window's outer rectangle at `dpi`.
  void AdjustFrame(RECT& rect, UINT dpi) const;
  RECT Scaled(const PixelRect& r) const;
  // Lines appended during one handler go into the box in one insertion.
  void FlushAppends();
  void MoveFocus(bool backward);
  void CloseFromKey();
  void OpenHyperlink(ControlState& state);

  ControlState& State(ControlId id) { return controls_[static_cast<size_t>(id)]; }
  const ControlState& State(ControlId id) const { return controls_[static_cast<size_t>(id)]; }
  ControlState* StateOf(HWND handle);
  std::optional<ControlId> FocusedControl();
  // Carries out what a key does; true when the key goes no further.
  bool ApplyKey(std::optional<ControlKind> focused, WindowKey key);

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK KeyboardProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR id, DWORD_PTR data);
  static LRESULT CALLBACK CaptionProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  const MainWindowDesign& design_;
  ClickHandler clicked_;
  MultiLineControl multiLine_;
  DpiFunctions dpiFunctions_;
  HWND toplevel_ = nullptr;
  std::array<ControlState, kControlCount> controls_;
  UINT dpi_ = 96;
  HFONT font_ = nullptr;
  // The font made for a DPI other than 96; the stock font is not ours.
  HFONT ownFont_ = nullptr;
  HWND lastFocus_ = nullptr;
  HeldAppends held_;
};

class Win32WindowSystem final : public WindowSystem {
 public:
  explicit Win32WindowSystem(MultiLineControl multiLine = MultiLineControl::kEdit,
                             DpiFunctions dpi = DpiFunctions::OfSystem())
      : multiLine_(multiLine), dpi_(dpi) {}
  MainWindow* CreateMainWindow(const MainWindowDesign& design, ClickHandler clicked,
                               std::string& error) override;
  void ShowMainWindow() override;
  void RunMessageLoop() override;

  Win32MainWindow* Window() { return window_.get(); }

 private:
  MultiLineControl multiLine_;
  DpiFunctions dpi_;
  std::unique_ptr<Win32MainWindow> window_;
};

// Text of the program as UTF-16 and back, by the system layer's conversion:
// bytes that are no character, and lone surrogates, become U+FFFD.
std::wstring WidenText(std::string_view bytes);
std::string NarrowText(std::wstring_view wide);

// The command line that opens `address` with the program registered for
// ".htm" files, from that program's registered command `command`: the address
// stands in place of the document argument, or after the command when it has
// none.
std::string HtmlCommandFor(std::string_view command, std::string_view address);

}  // namespace sl
