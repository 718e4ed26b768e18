/*
 * Builds and runs MainWindow with the Windows API: a fixed-size toplevel whose edit boxes, button
 * and caption controls sit at their design rectangles, scaled to the window's DPI. Build creates
 * the toplevel and then every control. WindowProc routes the toplevel's messages to HandleMessage,
 * KeyboardProc subclasses the edit boxes and the button so the window's keys are applied first,
 * and CaptionProc draws labels and hyperlink boxes itself. Text given to AppendText is held and
 * put into the link box in one insertion by FlushAppends, which runs before the toplevel's
 * messages and the multi-line box's messages are handled, and before that box is read or replaced.
 * Win32WindowSystem owns the one window and pumps messages until it is destroyed.
 */
#include "app/window_win32.h"

#include <commctrl.h>
#include <richedit.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <algorithm>
#include <cwchar>
#include <string_view>
#include <type_traits>
#include <utility>

#include "system/codepage.h"

namespace sl {

namespace {

// The classes RegisterClasses registers; CreateControl compares className with kCaptionClass by
// pointer to decide whether the control gets its state as create parameter.
constexpr wchar_t kMainClass[] = L"SitemapLinksMainWindow";
constexpr wchar_t kCaptionClass[] = L"SitemapLinksCaption";
// A caption, system menu and minimise box, but no sizing border and no maximise box, so the window
// keeps the design's size; WS_CLIPCHILDREN keeps the toplevel from painting over its controls.
constexpr DWORD kMainStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kMainExStyle = 0;
// The icon of the program's resources; the tests have none.
constexpr WORD kIconId = 1;
// The system's cursors, by number: the A and W names of windows.h follow
// UNICODE, which this program does not define.
const wchar_t* const kArrowCursor = MAKEINTRESOURCEW(32512);
const wchar_t* const kHandCursor = MAKEINTRESOURCEW(32649);
// Controls are laid out in pixels at this DPI.
constexpr int kDesignDpi = 96;
// The one subclass each edit box and the button carry: the window's keys.
constexpr UINT_PTR kKeySubclass = 1;
// ShellExecute answers a number above 32 on success.
constexpr INT_PTR kShellExecuteLastError = 32;
// Edit boxes: black text on white.
constexpr COLORREF kEditText = RGB(0, 0, 0);
constexpr COLORREF kEditBackground = RGB(255, 255, 255);
// The code page of UTF-16 text, for the rich-edit box's length.
constexpr UINT kUtf16CodePage = 1200;

COLORREF ToColorRef(Rgb c) { return RGB(c.red, c.green, c.blue); }

// Clamps a size for the APIs that take an int; anything above INT32_MAX becomes INT32_MAX.
int ToInt(size_t n) { return static_cast<int>(std::min<size_t>(n, INT32_MAX)); }

std::wstring WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  // A length of zero, or an error, gives an empty string without a read.
  if (length <= 0) return {};
  // One more than the length, for the terminator GetWindowTextW writes.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(hwnd, text.data(), length + 1);
  // Trimmed to what was really copied, which may be less than asked, or nothing on failure.
  text.resize(static_cast<size_t>(std::max(got, 0)));
  return text;
}

bool IsEditBox(const ControlDesign& d) {
  return d.kind == ControlKind::kMultiLineEdit || d.kind == ControlKind::kSingleLineEdit;
}

bool LoadRichEdit() {
  // Loaded once per process and never freed; later calls reuse the first answer.
  static const bool loaded = LoadLibraryW(L"msftedit.dll") != nullptr;
  return loaded;
}

void RegisterClasses(HINSTANCE instance, WNDPROC mainProc, WNDPROC captionProc) {
  // Registered once per process: later windows reuse the classes, and a failed registration is not
  // tried again.
  static bool registered = false;
  if (registered) return;
  registered = true;
  WNDCLASSEXW main{};
  main.cbSize = sizeof main;
  main.lpfnWndProc = mainProc;
  main.hInstance = instance;
  main.hCursor = LoadCursorW(nullptr, kArrowCursor);
  // The button-face colour, the same that CaptionProc fills its controls with.
  main.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  main.lpszClassName = kMainClass;
  // Both icons come from resource kIconId, at the system's large and small icon sizes; without it
  // LoadImageW gives null and the class has no icon of its own.
  main.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconId), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXICON),
                                             GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
  main.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconId), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  RegisterClassExW(&main);

  WNDCLASSEXW caption{};
  caption.cbSize = sizeof caption;
  caption.lpfnWndProc = captionProc;
  caption.hInstance = instance;
  caption.hCursor = LoadCursorW(nullptr, kArrowCursor);
  // No background brush: CaptionProc paints the whole client area and answers WM_ERASEBKGND
  // itself.
  caption.lpszClassName = kCaptionClass;
  RegisterClassExW(&caption);
}

}  // namespace

// The one conversion of the system layer, lone surrogates and all.
std::wstring WidenText(std::string_view bytes) {
  // UTF-16 units are copied one by one into wchar_t, which is 16 bits wide on Windows.
  const std::u16string wide = codepage::ToWide(bytes);
  return std::wstring(wide.begin(), wide.end());
}

std::string NarrowText(std::wstring_view wide) {
  return codepage::FromWide(std::u16string(wide.begin(), wide.end()));
}

// Each %1, %l or %L becomes the address, quoted when it has a blank and no quote precedes it. For
// example "b.exe %1" with the address "a b" gives b.exe "a b", "b.exe "%1"" keeps its own quotes,
// and "b.exe" alone gives b.exe "a b".
std::string HtmlCommandFor(std::string_view command, std::string_view address) {
  std::string out;
  bool placed = false;
  for (size_t i = 0; i < command.size(); ++i) {
    // Ordinary characters, and a % that ends the command, are copied as they are.
    if (command[i] != '%' || i + 1 >= command.size()) {
      out.push_back(command[i]);
      continue;
    }
    const char next = command[i + 1];
    if (next == '1' || next == 'l' || next == 'L') {
      // A bare placeholder gets quotes when the address has a blank.
      const bool quoted = i > 0 && command[i - 1] == '"';
      const bool blank = address.find_first_of(" \t") != std::string_view::npos;
      if (!quoted && blank) out.push_back('"');
      out.append(address);
      if (!quoted && blank) out.push_back('"');
      placed = true;
      ++i;
    } else if (next == '*' || (next >= '2' && next <= '9')) {
      ++i;  // further arguments: none are given
    } else if (next == '%') {
      out.push_back('%');
      ++i;
    } else {
      out.push_back('%');
    }
  }
  // Without a placeholder the address goes last, always quoted, after one separating blank.
  if (!placed) {
    if (!out.empty() && out.back() != ' ') out.push_back(' ');
    out.push_back('"');
    out.append(address);
    out.push_back('"');
  }
  return out;
}

namespace {

// The command registered for opening ".htm" files, run with `address`.
bool RunHtmlCommand(std::string_view address) {
  // The length first: Windows answers S_FALSE, Wine S_OK.
  DWORD size = 0;
  // With a null buffer, only the needed size is asked for, in characters with the terminator.
  const HRESULT asked =
      AssocQueryStringW(ASSOCF_NOTRUNCATE, ASSOCSTR_COMMAND, L".htm", L"open", nullptr, &size);
  if ((asked != S_OK && asked != S_FALSE) || size == 0) return false;
  std::wstring command(size, L'\0');
  if (AssocQueryStringW(ASSOCF_NOTRUNCATE, ASSOCSTR_COMMAND, L".htm", L"open", command.data(),
                        &size) != S_OK) {
    return false;
  }
  // Cut at the terminator, which the size counted.
  command.resize(std::wcslen(command.c_str()));
  // Environment references of the registered command, before the address
  // (which may hold % signs of its own) goes in.
  const DWORD expanded = ExpandEnvironmentStringsW(command.c_str(), nullptr, 0);
  // If expanding fails, the command is used unexpanded.
  if (expanded > 0) {
    std::wstring full(expanded, L'\0');
    if (ExpandEnvironmentStringsW(command.c_str(), full.data(), expanded) > 0) {
      full.resize(std::wcslen(full.c_str()));
      command = std::move(full);
    }
  }
  if (command.empty()) return false;
  // The command goes through the byte form so that HtmlCommandFor can work on it, then back to
  // UTF-16 for CreateProcessW.
  std::wstring line = WidenText(HtmlCommandFor(NarrowText(command), address));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION info{};
  // With no application name, CreateProcessW takes the program from the start of the line, and the
  // line must be writable, hence line.data().
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &info)) {
    return false;
  }
  // Both handles are closed at once: the started program is not waited for.
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return true;
}

}  // namespace

// Looks up functions that user32 has only on newer Windows; each one missing stays null, and the
// callers fall back to the system's DPI.
DpiFunctions DpiFunctions::OfSystem() {
  DpiFunctions functions;
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) return functions;
  // Cast through a generic function pointer: the types differ by design.
  auto find = [user32](auto& function, const char* name) {
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
        reinterpret_cast<void (*)()>(GetProcAddress(user32, name)));
  };
  find(functions.getDpiForWindow, "GetDpiForWindow");
  find(functions.getDpiForSystem, "GetDpiForSystem");
  find(functions.adjustWindowRectExForDpi, "AdjustWindowRectExForDpi");
  return functions;
}

// Only ties every state to this window and its design and clamps each mode; no window exists until
// Build.
Win32MainWindow::Win32MainWindow(const MainWindowDesign& design, ClickHandler clicked,
                                 MultiLineControl multiLine, DpiFunctions dpi)
    : design_(design), clicked_(std::move(clicked)), multiLine_(multiLine), dpiFunctions_(dpi) {
  for (const ControlDesign& d : design.controls) {
    ControlState& state = State(d.id);
    state.owner = this;
    state.design = &d;
    state.scrollBarMode = ClampScrollBarMode(d.scrollBarMode);
  }
}

// Windows are made only here and on the heap, because the toplevel and the controls keep raw
// pointers to the window and to its states, which must stay where they are.
std::unique_ptr<Win32MainWindow> Win32MainWindow::Create(const MainWindowDesign& design,
                                                         ClickHandler clicked,
                                                         MultiLineControl multiLine,
                                                         std::string& error, DpiFunctions dpi) {
  std::unique_ptr<Win32MainWindow> window(
      new Win32MainWindow(design, std::move(clicked), multiLine, dpi));
  // On failure error says why, and the destructor destroys whatever was already built.
  if (!window->Build(error)) return nullptr;
  return window;
}

Win32MainWindow::~Win32MainWindow() {
  // Destroying the toplevel destroys its controls; WM_NCDESTROY then clears every handle.
  if (toplevel_ != nullptr) DestroyWindow(toplevel_);
  // The scaled font is deleted only after the windows that used it are gone.
  if (ownFont_ != nullptr) DeleteObject(ownFont_);
}

bool Win32MainWindow::Build(std::string& error) {
  INITCOMMONCONTROLSEX common{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&common);
  // Loaded before any control is made, since the rich-edit class is known only once the library is
  // loaded.
  if (multiLine_ == MultiLineControl::kRichEdit && !LoadRichEdit()) {
    error = "the rich-edit control (msftedit.dll) is missing";
    return false;
  }
  // Without per-monitor DPI the manifest's awareness may not be read (before
  // Windows 8.1 it names one that Windows does not know): the process says
  // it scales for the system's DPI itself, so that Windows does not stretch it.
  if (dpiFunctions_.getDpiForWindow == nullptr) SetProcessDPIAware();
  HINSTANCE instance = GetModuleHandleW(nullptr);
  // WindowProc takes `this` from the create parameters on WM_NCCREATE, so messages sent during
  // CreateWindowExW already reach HandleMessage.
  RegisterClasses(instance, &Win32MainWindow::WindowProc, &Win32MainWindow::CaptionProc);
  const std::wstring title = WidenText(design_.title);
  // Sized and placed once its DPI is known.
  HWND hwnd = CreateWindowExW(kMainExStyle, kMainClass, title.c_str(), kMainStyle, 0, 0, 0, 0,
                              nullptr, nullptr, instance, this);
  if (hwnd == nullptr) {
    error = "CreateWindowExW failed with error " + std::to_string(GetLastError());
    return false;
  }

  // Before Windows 10 1607 one DPI holds for every monitor: the system's.
  const UINT dpi =
      dpiFunctions_.getDpiForWindow != nullptr ? dpiFunctions_.getDpiForWindow(hwnd) : SystemDpi();
  // A DPI of 0 falls back to 96. Sizing and font come before the controls, so that CreateControl
  // scales at the right DPI; Layout skips the controls not made yet.
  ApplyDpi(dpi == 0 ? kDesignDpi : dpi, nullptr);
  for (ControlState& state : controls_) {
    // The first control that cannot be made ends the build; the error names it and gives the
    // system's code.
    if (CreateControl(state) == nullptr) {
      error = std::string("cannot create the control ") + state.design->name + ": error " +
              std::to_string(GetLastError());
      return false;
    }
  }
  // The control that gets the focus when the window is first shown or activated.
  lastFocus_ = State(kInitialFocus).handle;
  return true;
}

// The right edge of one box and the left edge of its neighbour are the same number, so they scale
// to the same pixel: at 144 DPI a box at 10 of width 20 ends at 45, where a neighbour at 30
// begins.
RECT Win32MainWindow::Scaled(const PixelRect& r) const {
  const int dpi = static_cast<int>(dpi_);
  // Edges scale, so that neighbours stay neighbours.
  return RECT{MulDiv(r.left, dpi, kDesignDpi), MulDiv(r.top, dpi, kDesignDpi),
              MulDiv(r.left + r.width, dpi, kDesignDpi), MulDiv(r.top + r.height, dpi, kDesignDpi)};
}

// suggested is the rectangle WM_DPICHANGED proposes; null centres the window on the primary
// screen.
void Win32MainWindow::ApplyDpi(UINT dpi, const RECT* suggested) {
  dpi_ = dpi;
  // The system's GUI font, made for the system's DPI, at its size for this
  // window's.
  HFONT stock = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  // The old scaled font is kept until the controls have switched to the new one at the end.
  HFONT previous = ownFont_;
  ownFont_ = nullptr;
  font_ = stock;
  const UINT systemDpi = SystemDpi();
  // At the system's DPI the stock font is used as it is; a failed CreateFontIndirectW also falls
  // back to it.
  if (systemDpi != 0 && dpi != systemDpi) {
    LOGFONTW logFont{};
    if (GetObjectW(stock, sizeof logFont, &logFont) == sizeof logFont) {
      // For example a stock height of -12 at a system DPI of 96 becomes -18 at 144.
      logFont.lfHeight =
          MulDiv(logFont.lfHeight, static_cast<int>(dpi), static_cast<int>(systemDpi));
      logFont.lfWidth = MulDiv(logFont.lfWidth, static_cast<int>(dpi), static_cast<int>(systemDpi));
      ownFont_ = CreateFontIndirectW(&logFont);
      if (ownFont_ != nullptr) font_ = ownFont_;
    }
  }

  // The design's outer size holds at 96 DPI; the client area scales with the
  // DPI and the frame is the system's for that DPI.
  RECT frame96{0, 0, 0, 0};
  AdjustFrame(frame96, kDesignDpi);
  // If the frame at 96 DPI is 16 pixels wide, an outer width of 400 leaves a client width of 384,
  // which becomes 576 at 144 DPI before that DPI's frame is added.
  const int client96Width = design_.outerWidth - (frame96.right - frame96.left);
  const int client96Height = design_.outerHeight - (frame96.bottom - frame96.top);
  RECT outer{0, 0, MulDiv(client96Width, static_cast<int>(dpi), kDesignDpi),
             MulDiv(client96Height, static_cast<int>(dpi), kDesignDpi)};
  AdjustFrame(outer, dpi);
  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;
  if (suggested != nullptr) {
    SetWindowPos(toplevel_, nullptr, suggested->left, suggested->top, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    SetWindowPos(toplevel_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  SendMessageW(toplevel_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  Layout();
  // Only now, when no window uses it any more.
  if (previous != nullptr) DeleteObject(previous);
}

UINT Win32MainWindow::SystemDpi() const {
  if (dpiFunctions_.getDpiForSystem != nullptr) return dpiFunctions_.getDpiForSystem();
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return kDesignDpi;
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : kDesignDpi;
}

void Win32MainWindow::AdjustFrame(RECT& rect, UINT dpi) const {
  if (dpiFunctions_.adjustWindowRectExForDpi != nullptr) {
    dpiFunctions_.adjustWindowRectExForDpi(&rect, kMainStyle, FALSE, kMainExStyle, dpi);
  } else {
    // The frame of the system's DPI, the only one there is.
    AdjustWindowRectEx(&rect, kMainStyle, FALSE, kMainExStyle);
  }
}

void Win32MainWindow::Layout() {
  for (ControlState& state : controls_) {
    // Controls not made yet are skipped, as during Build's first ApplyDpi.
    if (state.handle == nullptr) continue;
    const RECT r = Scaled(state.design->rect);
    SetWindowPos(state.handle, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // TRUE redraws each control in the new font.
    SendMessageW(state.handle, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
  }
}

HWND Win32MainWindow::CreateControl(ControlState& state) {
  const ControlDesign& d = *state.design;
  const RECT r = Scaled(d.rect);
  HINSTANCE instance = GetModuleHandleW(nullptr);
  // Child IDs are the control's id plus one, so none is zero.
  const auto childId = reinterpret_cast<HMENU>(static_cast<INT_PTR>(d.id) + 1);
  DWORD style = WS_CHILD | WS_VISIBLE | (d.tabStop ? WS_TABSTOP : 0);
  DWORD exStyle = 0;
  const wchar_t* className = nullptr;
  std::wstring text;
  switch (d.kind) {
    case ControlKind::kMultiLineEdit:
      // Without a horizontal bar long lines wrap at the box's width.
      style |= ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | ES_LEFT;
      // ES_AUTOHSCROLL keeps an edit control from wrapping; it is left off only when the mode
      // wraps.
      if (!ModeWraps(state.scrollBarMode)) style |= ES_AUTOHSCROLL;
      if (ModeHasHorizontalBar(state.scrollBarMode)) style |= WS_HSCROLL;
      if (ModeHasVerticalBar(state.scrollBarMode)) style |= WS_VSCROLL;
      exStyle = WS_EX_CLIENTEDGE;
      className = multiLine_ == MultiLineControl::kRichEdit ? MSFTEDIT_CLASS : L"EDIT";
      break;
    case ControlKind::kSingleLineEdit:
      style |= ES_AUTOHSCROLL | ES_LEFT;
      exStyle = WS_EX_CLIENTEDGE;
      className = L"EDIT";
      break;
    case ControlKind::kButton:
      style |= BS_PUSHBUTTON | BS_CENTER | BS_VCENTER;
      className = L"BUTTON";
      text = WidenText(d.text);
      break;
    case ControlKind::kLabel:
    case ControlKind::kHyperlink:
      className = kCaptionClass;
      // A hyperlink box shows its target, not its text.
      text = WidenText(d.kind == ControlKind::kHyperlink ? d.target : d.text);
      break;
  }
  HWND hwnd = CreateWindowExW(exStyle, className, text.c_str(), style, r.left, r.top,
                              r.right - r.left, r.bottom - r.top, toplevel_, childId, instance,
                              className == kCaptionClass ? &state : nullptr);
  if (hwnd == nullptr) return nullptr;
  state.handle = hwnd;
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  switch (d.kind) {
    case ControlKind::kMultiLineEdit:
      if (multiLine_ == MultiLineControl::kRichEdit) {
        // Plain text with multi-level undo, so no formatting enters the box.
        SendMessageW(hwnd, EM_SETTEXTMODE, TM_PLAINTEXT | TM_MULTILEVELUNDO | TM_MULTICODEPAGE, 0);
        // The most a rich-edit box takes: no length limit; 0 would mean 64 KB.
        SendMessageW(hwnd, EM_EXLIMITTEXT, 0, 0x7FFFFFFE);
        SendMessageW(hwnd, EM_SETBKGNDCOLOR, 0, kEditBackground);
        CHARFORMAT2W format{};
        format.cbSize = sizeof format;
        format.dwMask = CFM_COLOR;
        format.crTextColor = kEditText;
        SendMessageW(hwnd, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
        // Wrapping at the box's width, or none.
        SendMessageW(hwnd, EM_SETTARGETDEVICE, 0, ModeWraps(state.scrollBarMode) ? 0 : 1);
      } else {
        // 0 lifts the plain edit control's limit to the most it allows.
        SendMessageW(hwnd, EM_SETLIMITTEXT, 0, 0);
      }
      // The subclass data is the control's state, which lives in controls_ as long as the window
      // does.
      SetWindowSubclass(hwnd, &Win32MainWindow::KeyboardProc, kKeySubclass,
                        reinterpret_cast<DWORD_PTR>(&state));
      break;
    case ControlKind::kSingleLineEdit:
      SendMessageW(hwnd, EM_SETLIMITTEXT, 0, 0);
      SetWindowSubclass(hwnd, &Win32MainWindow::KeyboardProc, kKeySubclass,
                        reinterpret_cast<DWORD_PTR>(&state));
      break;
    case ControlKind::kButton:
      SetWindowSubclass(hwnd, &Win32MainWindow::KeyboardProc, kKeySubclass,
                        reinterpret_cast<DWORD_PTR>(&state));
      break;
    case ControlKind::kLabel:
    case ControlKind::kHyperlink:
      break;
  }
  return hwnd;
}

// An edit box cannot change its wrapping, nor reliably its scroll bars, once
// made: a new one takes the old one's place, text, selection and scroll.
void Win32MainWindow::RecreateEditBox(ControlState& state) {
  HWND old = state.handle;
  const std::wstring text = WindowText(old);
  DWORD selectionStart = 0;
  DWORD selectionEnd = 0;
  SendMessageW(old, EM_GETSEL, reinterpret_cast<WPARAM>(&selectionStart),
               reinterpret_cast<LPARAM>(&selectionEnd));
  // The character at the top of the box stays at the top, wrapped or not.
  const LRESULT topChar =
      SendMessageW(old, EM_LINEINDEX, SendMessageW(old, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  SCROLLINFO horizontal{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  const bool hadHorizontal = (GetWindowLongPtrW(old, GWL_STYLE) & WS_HSCROLL) != 0 &&
                             GetScrollInfo(old, SB_HORZ, &horizontal);
  const bool focused = GetFocus() == old;

  // CreateControl sets state.handle to the new box; on failure the old handle is put back and the
  // old box stays in use.
  HWND created = CreateControl(state);
  if (created == nullptr) {
    state.handle = old;
    return;
  }
  // Placed right after the old box among its siblings, so its order is kept once the old one goes.
  SetWindowPos(created, old, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SendMessageW(created, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  SendMessageW(created, EM_SETSEL, selectionStart, selectionEnd);
  const auto nowFirst = static_cast<int>(SendMessageW(created, EM_GETFIRSTVISIBLELINE, 0, 0));
  const auto topLine =
      static_cast<int>(SendMessageW(created, EM_LINEFROMCHAR, static_cast<WPARAM>(topChar), 0));
  int columns = 0;
  if (hadHorizontal && !ModeWraps(state.scrollBarMode) && horizontal.nPos > 0) {
    // Edit boxes scroll sideways by whole average characters.
    TEXTMETRICW metrics{};
    if (HDC dc = GetDC(created)) {
      HGDIOBJ before = SelectObject(dc, font_);
      GetTextMetricsW(dc, &metrics);
      SelectObject(dc, before);
      ReleaseDC(created, dc);
    }
    // For example, a position of 70 pixels with an average width of 7 gives 10 columns.
    if (metrics.tmAveCharWidth > 0) columns = horizontal.nPos / metrics.tmAveCharWidth;
  }
  SendMessageW(created, EM_LINESCROLL, columns, topLine - nowFirst);
  if (focused) SetFocus(created);
  // The remembered focus follows the box, else activation would focus a destroyed window.
  if (lastFocus_ == old) lastFocus_ = created;
  // Destroyed last, after the new box has its text, selection, scroll and focus.
  DestroyWindow(old);
}

Text Win32MainWindow::ReadContent(ControlId editBox) {
  ControlState& state = State(editBox);
  // Held appends go in first, so that the reader sees them.
  if (state.design->kind == ControlKind::kMultiLineEdit) FlushAppends();
  return Text(NarrowText(WindowText(state.handle)));
}

void Win32MainWindow::AppendText(ControlId editBox, const Text& text) {
  // Only the multi-line box takes appends. They are held until FlushAppends, so many appends
  // between two messages cost one insertion.
  if (State(editBox).design->kind != ControlKind::kMultiLineEdit) return;
  held_.Hold(text.View());
}

void Win32MainWindow::FlushAppends() {
  std::optional<std::string> held = held_.Take();
  // With nothing held, it returns at once, as most calls from the message handlers do.
  if (!held) return;
  const std::wstring text = WidenText(*held);
  // The bytes are let go before the insertion, so only the wide copy is alive during it.
  held = std::nullopt;
  HWND box = State(kLinkBox).handle;
  LRESULT end = 0;
  if (multiLine_ == MultiLineControl::kRichEdit) {
    // Counted in UTF-16 units, as EM_SETSEL counts; GTL_PRECISE asks for the exact number.
    GETTEXTLENGTHEX length{GTL_NUMCHARS | GTL_PRECISE, kUtf16CodePage};
    end = SendMessageW(box, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0);
  } else {
    end = GetWindowTextLengthW(box);
  }
  // An empty selection at the end, so EM_REPLACESEL appends whatever the user had selected.
  SendMessageW(box, EM_SETSEL, static_cast<WPARAM>(end), end);
  SendMessageW(box, EM_SCROLLCARET, 0, 0);
  // FALSE: the insertion cannot be undone.
  SendMessageW(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  // The edit control forgets its undo on an insertion that cannot be undone;
  // the rich-edit box is told to.
  if (multiLine_ == MultiLineControl::kRichEdit) SendMessageW(box, EM_EMPTYUNDOBUFFER, 0, 0);
  // Scrolled again after the insertion, so that the new end is in view.
  SendMessageW(box, EM_SCROLLCARET, 0, 0);
  // Tells the holder the text is now in the box.
  held_.Inserted();
}

void Win32MainWindow::SetCaption(ControlId label, const Text& caption) {
  ControlState& state = State(label);
  // Edit boxes keep their text; only labels, hyperlinks and the button take captions.
  if (IsEditBox(*state.design)) return;
  const std::wstring wide = WidenText(caption.View());
  SetWindowTextW(state.handle, wide.c_str());
}

void Win32MainWindow::SetScrollBarMode(ControlId editBox, int32_t mode) {
  ControlState& state = State(editBox);
  if (!IsEditBox(*state.design)) return;
  const int32_t clamped = ClampScrollBarMode(mode);
  // A repeated mode does nothing: no flush and no new box.
  if (clamped == state.scrollBarMode) return;
  // Held text goes in before the box may be replaced, so that the new box copies it too.
  FlushAppends();
  state.scrollBarMode = clamped;
  // The single-line box has no scroll bars, whatever its mode.
  if (state.design->kind == ControlKind::kMultiLineEdit) RecreateEditBox(state);
}

Rgb Win32MainWindow::HyperlinkColour(ControlId id) const { return State(id).link.Colour(design_); }

void Win32MainWindow::Show() {
  if (toplevel_ == nullptr) return;
  ShowWindow(toplevel_, SW_SHOWNORMAL);
  UpdateWindow(toplevel_);
  // The remembered control gets the focus unless a window of this toplevel already has it.
  if (GetFocus() == nullptr || GetAncestor(GetFocus(), GA_ROOT) != toplevel_) SetFocus(lastFocus_);
}

// Searches the few controls; null for any other window, the toplevel included.
Win32MainWindow::ControlState* Win32MainWindow::StateOf(HWND handle) {
  for (ControlState& state : controls_) {
    if (state.handle == handle) return &state;
  }
  return nullptr;
}

std::optional<ControlId> Win32MainWindow::FocusedControl() {
  const HWND focus = GetFocus();
  if (focus == nullptr) return std::nullopt;
  if (const ControlState* state = StateOf(focus)) return state->design->id;
  return std::nullopt;
}

void Win32MainWindow::MoveFocus(bool backward) {
  // NextTabStop chooses from the design, given the focused control or none.
  SetFocus(State(NextTabStop(design_, FocusedControl(), backward)).handle);
}

// Answers whether the key is used up; false leaves it to the control or to DefWindowProcW.
bool Win32MainWindow::ApplyKey(std::optional<ControlKind> focused, WindowKey key) {
  switch (ActionForKey(focused, key)) {
    case KeyAction::kControlHandles:
      return false;
    case KeyAction::kSwallow:
      return true;
    case KeyAction::kFocusNext:
      MoveFocus(false);
      return true;
    case KeyAction::kFocusPrevious:
      MoveFocus(true);
      return true;
    case KeyAction::kCloseWindow:
      CloseFromKey();
      return true;
  }
  return false;
}

namespace {

WindowKey KeyOfVirtualKey(WPARAM vk) {
  switch (vk) {
    case VK_TAB:
      // Shift is read as the message is handled, so a held Shift makes Tab go backward.
      return GetKeyState(VK_SHIFT) < 0 ? WindowKey::kShiftTab : WindowKey::kTab;
    case VK_RETURN:
      return WindowKey::kEnter;
    case VK_ESCAPE:
      return WindowKey::kEscape;
    case VK_SPACE:
      return WindowKey::kSpace;
    default:
      return WindowKey::kOther;
  }
}

}  // namespace

// SC_CLOSE goes through WM_CLOSE, so the window closes as it does from its close button.
void Win32MainWindow::CloseFromKey() {
  // As the close button: after the key's message has been handled.
  PostMessageW(toplevel_, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void Win32MainWindow::OpenHyperlink(ControlState& state) {
  const char* target = state.design->target;
  // A link box without a target does nothing on a click and keeps its look.
  if (target == nullptr) return;
  const std::wstring wide = WidenText(target);
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(toplevel_, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // The registered .htm command is tried only if ShellExecuteW fails; Opened learns the outcome
  // and answers whether the box must be repainted.
  const bool opened = result > kShellExecuteLastError || RunHtmlCommand(target);
  if (state.link.Opened(opened)) InvalidateRect(state.handle, nullptr, TRUE);
}

LRESULT CALLBACK Win32MainWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
  // WM_NCCREATE carries the create parameters; before it no window is known and messages go to
  // DefWindowProcW.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    auto* self = static_cast<Win32MainWindow*>(create->lpCreateParams);
    // Set here, before CreateWindowExW returns, because HandleMessage already uses it.
    self->toplevel_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Win32MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  return self->HandleMessage(message, wParam, lParam);
}

LRESULT Win32MainWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND hwnd = toplevel_;
  // Every message of the toplevel first lets held text into the link box, so appends appear before
  // the next message is handled.
  FlushAppends();
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED &&
          reinterpret_cast<HWND>(lParam) == State(kExtractButton).handle) {
        if (clicked_) clicked_(*this);
        FlushAppends();
        return 0;
      }
      break;
    case WM_CTLCOLOREDIT: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetTextColor(dc, kEditText);
      SetBkColor(dc, kEditBackground);
      // Plain edit controls ask for their colours here; the rich-edit box was given its colours in
      // CreateControl.
      return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
    }
    case WM_ACTIVATE:
      // On deactivation the focused control is remembered, if it is one of ours, and given the
      // focus back on activation.
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && StateOf(focus) != nullptr) lastFocus_ = focus;
      } else if (lastFocus_ != nullptr) {
        SetFocus(lastFocus_);
        return 0;
      }
      break;
    case WM_SETFOCUS:
      // The toplevel does not keep the focus: it passes it to the remembered control.
      if (lastFocus_ != nullptr) SetFocus(lastFocus_);
      return 0;
    case WM_KEYDOWN:
      // The window itself has the keyboard, no control.
      if (ApplyKey(std::nullopt, KeyOfVirtualKey(wParam))) return 0;
      break;
    case WM_DPICHANGED:
      // HIWORD is the new DPI and lParam the rectangle Windows suggests for it.
      ApplyDpi(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_NCDESTROY: {
      // Default handling first, then every handle is cleared, so that later calls and the
      // destructor see the windows as gone.
      const LRESULT result = DefWindowProcW(hwnd, message, wParam, lParam);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      toplevel_ = nullptr;
      for (ControlState& state : controls_) state.handle = nullptr;
      return result;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The keys of the window, before the focused control sees them; the
// characters of the keys that go no further are dropped too.
LRESULT CALLBACK Win32MainWindow::KeyboardProc(HWND hwnd, UINT message, WPARAM wParam,
                                               LPARAM lParam, UINT_PTR id, DWORD_PTR data) {
  // The state given to SetWindowSubclass.
  auto* state = reinterpret_cast<ControlState*>(data);
  Win32MainWindow* self = state->owner;
  const ControlKind kind = state->design->kind;
  // Keys of the link box come after any held text, so caret moves and typing act on all of it.
  if (kind == ControlKind::kMultiLineEdit) self->FlushAppends();
  switch (message) {
    case WM_KEYDOWN:
      if (self->ApplyKey(kind, KeyOfVirtualKey(wParam))) return 0;
      break;
    case WM_CHAR:
      // Characters map through KeyOfCharacter to the same actions, so a key the window took leaves
      // no character behind.
      if (ActionForKey(kind, KeyOfCharacter(static_cast<char32_t>(wParam))) !=
          KeyAction::kControlHandles) {
        return 0;
      }
      break;
    case WM_PASTE:
      // A single-line box takes only what FirstLineOfPaste keeps of the clipboard's Unicode text;
      // an empty or unreadable clipboard replaces the selection with that of empty text.
      if (kind == ControlKind::kSingleLineEdit) {
        std::wstring pasted;
        if (IsClipboardFormatAvailable(CF_UNICODETEXT) && OpenClipboard(hwnd)) {
          if (HANDLE clip = GetClipboardData(CF_UNICODETEXT)) {
            if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(clip))) {
              // Copied while locked, and unlocked at once: the memory belongs to the clipboard.
              pasted = chars;
              GlobalUnlock(clip);
            }
          }
          CloseClipboard();
        }
        const std::wstring line(FirstLineOfPaste(std::wstring_view(pasted)));
        // TRUE lets the paste be undone.
        SendMessageW(hwnd, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(line.c_str()));
        return 0;
      }
      break;
    case WM_NCDESTROY:
      // The subclass is removed as its window goes.
      RemoveWindowSubclass(hwnd, &Win32MainWindow::KeyboardProc, id);
      break;
    default:
      break;
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

// Labels and hyperlink boxes: one line on the window's background, clipped at
// the rectangle, vertically centred; labels left-aligned, hyperlinks centred,
// with a hand pointer, a hover colour and a click that opens the target.
LRESULT CALLBACK Win32MainWindow::CaptionProc(HWND hwnd, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
  // The state comes from the create parameters CreateControl gives to caption controls.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* state = reinterpret_cast<ControlState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (state == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  const bool link = state->design->kind == ControlKind::kHyperlink;
  switch (message) {
    case WM_ERASEBKGND:
      // Nothing is erased here: WM_PAINT fills the whole client area itself.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      HDC dc = BeginPaint(hwnd, &paint);
      RECT client{};
      GetClientRect(hwnd, &client);
      FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
      HGDIOBJ before = SelectObject(dc, state->owner->font_);
      SetBkMode(dc, TRANSPARENT);
      // A link's colour follows its hover and press state; a label's is the design's.
      SetTextColor(dc, ToColorRef(link ? state->owner->HyperlinkColour(state->design->id)
                                       : state->design->textColour));
      const std::wstring text = WindowText(hwnd);
      DrawTextW(dc, text.c_str(), ToInt(text.size()), &client,
                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | (link ? DT_CENTER : DT_LEFT));
      SelectObject(dc, before);
      EndPaint(hwnd, &paint);
      return 0;
    }
    case WM_SETTEXT: {
      const LRESULT result = DefWindowProcW(hwnd, message, wParam, lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      // Repainted at once, so a new caption shows even while the handler that set it is still
      // running.
      UpdateWindow(hwnd);
      return result;
    }
    case WM_SETFONT:
      // The font is not stored: painting always uses the window's font_; LOWORD of lParam asks for
      // a redraw.
      if (LOWORD(lParam) != 0) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(state->owner->font_);
    case WM_SETCURSOR:
      if (link && LOWORD(lParam) == HTCLIENT) {
        SetCursor(LoadCursorW(nullptr, kHandCursor));
        return TRUE;
      }
      break;
    case WM_MOUSEMOVE:
      // The leave is asked for once, when the pointer comes in.
      if (link && state->link.PointerEntered()) {
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, 0};
        TrackMouseEvent(&track);
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    case WM_MOUSELEAVE:
      if (link && state->link.PointerLeft()) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_LBUTTONDOWN:
      if (link) {
        state->link.PrimaryPressed();
        // The capture keeps the release coming here even after the pointer has left the box.
        SetCapture(hwnd);
      }
      return 0;
    case WM_LBUTTONUP:
      if (link && state->link.Pressed()) {
        RECT client{};
        GetClientRect(hwnd, &client);
        // Signed coordinates: with the capture, a release left of or above the box gives negative
        // values.
        const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        // A click counts only if the release is inside the box.
        const bool click = state->link.PrimaryReleased(PtInRect(&client, at) != FALSE);
        ReleaseCapture();
        if (click) state->owner->OpenHyperlink(*state);
      }
      return 0;
    case WM_CAPTURECHANGED:
      // Losing the capture, whether by ReleaseCapture or by another window taking it, ends the
      // press.
      state->link.PressLost();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

MainWindow* Win32WindowSystem::CreateMainWindow(const MainWindowDesign& design,
                                                ClickHandler clicked, std::string& error) {
  // On failure window_ is null and error says why, so the caller tests the pointer.
  window_ = Win32MainWindow::Create(design, std::move(clicked), multiLine_, error, dpi_);
  return window_.get();
}

void Win32WindowSystem::ShowMainWindow() {
  if (window_) window_->Show();
}

void Win32WindowSystem::RunMessageLoop() {
  MSG message{};
  while (window_ && !window_->Destroyed()) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    // 0 means WM_QUIT and -1 an error; either ends the loop.
    if (got <= 0) break;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // The window is destroyed here, whichever way the loop ended.
  window_.reset();
}

std::unique_ptr<WindowSystem> MakeNativeWindowSystem() {
  return std::make_unique<Win32WindowSystem>();
}

}  // namespace sl
