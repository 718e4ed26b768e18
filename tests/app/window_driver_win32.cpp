// The window contract's driver for Win32 (under Wine and a display in the
// test run): input through SendInput, what is shown read back through the
// window's own messages, and a URL scheme of this process whose registered
// command records the address it is given.
#include <memory>
#include <string>
#include <utility>

#include "app/shell.h"
#include "app/window_win32.h"
#include "support/child_process_win32.h"
#include "support/temp_dir.h"
#include "win32_support.h"
#include "window_driver.h"

namespace sl::test {
namespace {

// The process id makes the scheme name differ between test processes running at once; in process
// 4242 it is "sl-test-open-4242", and a target then reads "sl-test-open-4242:page/one".
std::string Scheme() { return "sl-test-open-" + std::to_string(GetCurrentProcessId()); }

class Win32WindowDriver final : public WindowDriver {
 public:
  // Members are built in declaration order, and that order matters here: dir_ must exist before
  // opened_ names a file in it, and opened_ must be set before scheme_ puts it into the command.
  // That command quotes the recorder's path, then the record file, then "%1" for the address being
  // opened.
  Win32WindowDriver()
      : opened_(dir_.File("opened.txt")),
        scheme_(Utf8To16(Scheme()), L"URL:test",
                Utf8To16("\"" + ThisProgramFolder() + "\\app_open_recorder.exe\" \"" + opened_ +
                         "\" \"%1\""),
                true),
        targets_{Scheme() + ":page/one", Scheme() + ":page/two"} {}
  // The window system is released before the scheme registration and the temporary folder are torn
  // down.
  ~Win32WindowDriver() override { Close(); }

  std::string Unavailable() override { return ""; }
  // Both hyperlink controls are pointed at this process's own scheme, so following either link
  // runs the recorder. The targets are c_str() pointers into targets_, so the returned design is
  // only valid while this driver lives.
  MainWindowDesign DesignForTests() override {
    MainWindowDesign design = TheMainWindowDesign();
    design.controls[static_cast<size_t>(ControlId::超级链接框1)].target = targets_[0].c_str();
    design.controls[static_cast<size_t>(ControlId::超级链接框2)].target = targets_[1].c_str();
    return design;
  }

  // Any earlier window is closed and the record file is deleted, so Opened() reports only what
  // this window opens. The result is nullptr if loading fails, or if the top-level window never
  // becomes foreground with a focused control while PumpUntil waits.
  MainWindow* Open(const MainWindowDesign& design, MainWindowEvents events) override {
    Close();
    DeleteFileA(opened_.c_str());
    windows_ = std::make_unique<Win32WindowSystem>();
    std::string error;
    if (!LoadMainWindow(*windows_, design, std::move(events), error)) return nullptr;
    HWND top = Window().Toplevel();
    SetForegroundWindow(top);
    if (!PumpUntil([&] { return GetForegroundWindow() == top && GetFocus() != nullptr; })) {
      return nullptr;
    }
    return &Window();
  }
  void Close() override { windows_.reset(); }
  bool Destroyed() override { return !windows_ || Window().Destroyed(); }

  // kOther sends the plain letter A. An enumerator not handled in the switch falls through to
  // false.
  bool Press(WindowKey key) override {
    switch (key) {
      case WindowKey::kTab:
        return Key(VK_TAB);
      case WindowKey::kShiftTab:
        return Key(VK_TAB, VK_SHIFT);
      case WindowKey::kEnter:
        return Key(VK_RETURN);
      case WindowKey::kEscape:
        return Key(VK_ESCAPE);
      case WindowKey::kSpace:
        return Key(VK_SPACE);
      case WindowKey::kOther:
        return Key('A');
    }
    return false;
  }
  bool Type(std::string_view utf8) override { return test::Type(utf8); }
  // The text goes through the clipboard. If setting the clipboard fails, Ctrl+V is not sent and
  // false is returned.
  bool Paste(std::string_view utf8) override {
    return SetClipboardText(Window().Toplevel(), Utf8To16(utf8)) && Key('V', VK_CONTROL);
  }
  bool Undo() override { return Key('Z', VK_CONTROL); }
  bool PointTo(ControlId id) override { return MouseTo(Window().Handle(id)); }
  bool Click(ControlId id) override { return MouseTo(Window().Handle(id)) && LeftClick(); }

  void Focus(ControlId id) override { SetFocus(Window().Handle(id)); }
  // EM_SETSEL takes the start in wParam and the end in lParam; for example, from 0 and to -1
  // selects all the text.
  void Select(ControlId box, int from, int to) override {
    SendMessageW(Window().Handle(box), EM_SETSEL, static_cast<WPARAM>(from), to);
  }

  // The focused window is matched against each control of the design. The result is nullopt when
  // nothing has focus or when focus sits on a window that is not one of the controls.
  std::optional<ControlId> Focused() override {
    const HWND focus = GetFocus();
    for (const ControlDesign& control : TheMainWindowDesign().controls) {
      if (focus != nullptr && Window().Handle(control.id) == focus) return control.id;
    }
    return std::nullopt;
  }
  std::string Caption(ControlId id) override { return TextOf(Window().Handle(id)); }
  Rgb HyperlinkColour(ControlId id) override { return Window().HyperlinkColour(id); }
  // The control id is ignored: this reports whether the cursor currently shown is the system hand,
  // wherever it is.
  bool HandPointerOver(ControlId) override {
    return GetCursor() == LoadCursorW(nullptr, MAKEINTRESOURCEW(32649));  // IDC_HAND
  }
  // This is empty until the recorder has written the file for an address opened since the last
  // Open.
  std::string Opened() override { return ReadFile(opened_).value_or(""); }

  bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) override {
    return PumpUntil(done, limit);
  }

 private:
  // Precondition: Open has created the window system and Close has not run since.
  Win32MainWindow& Window() { return *windows_->Window(); }

  TempDir dir_;
  std::string opened_;
  ScopedClass scheme_;
  std::string targets_[2];
  // Declared last, so it is destroyed before the scheme and the folder.
  std::unique_ptr<Win32WindowSystem> windows_;
};

}  // namespace

std::unique_ptr<WindowDriver> MakeWindowDriver() { return std::make_unique<Win32WindowDriver>(); }

}  // namespace sl::test
