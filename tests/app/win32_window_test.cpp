// The Win32 window under a display (Wine + Xvfb in the test run), driven as a
// user would: keys and the mouse through SendInput, what is shown read back
// through the window's own messages.
#include "app/window_win32.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/extraction.h"
#include "app/run_directory.h"
#include "app/shell.h"
#include "child_process_win32.h"
#include "sitemap_server.h"
#include "test_support.h"
#include "web/transport_timeouts.h"
#include "win32_support.h"

namespace sl {
namespace {

using test::ReadFile;
using test::TempDir;
using test::TextOf;
using test::Utf16To8;

// Dispatches this thread's messages, as the program's loop does, until
// `done` holds or `limit` has passed.
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

void Pump(std::chrono::milliseconds time) {
  PumpUntil([] { return false; }, time);
}

// Keys as the keyboard sends them.
void Key(WORD vk, bool shift = false) {
  std::vector<INPUT> inputs;
  auto add = [&](WORD code, DWORD flags) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = code;
    input.ki.dwFlags = flags;
    inputs.push_back(input);
  };
  if (shift) add(VK_SHIFT, 0);
  add(vk, 0);
  add(vk, KEYEVENTF_KEYUP);
  if (shift) add(VK_SHIFT, KEYEVENTF_KEYUP);
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  Pump(std::chrono::milliseconds(60));
}

void Type(std::string_view utf8) {
  std::wstring wide(utf8.size(), L'\0');
  wide.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(),
                                                      static_cast<int>(utf8.size()), wide.data(),
                                                      static_cast<int>(wide.size()))));
  std::vector<INPUT> inputs;
  for (wchar_t c : wide) {
    for (DWORD up : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
      INPUT input{};
      input.type = INPUT_KEYBOARD;
      input.ki.wScan = c;
      input.ki.dwFlags = KEYEVENTF_UNICODE | up;
      inputs.push_back(input);
    }
  }
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  Pump(std::chrono::milliseconds(100));
}

// The pointer to the centre of a control, on the screen.
void MouseTo(HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  const int x = (r.left + r.right) / 2;
  const int y = (r.top + r.bottom) / 2;
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dx = MulDiv(x, 65536, GetSystemMetrics(SM_CXSCREEN)) + 1;
  input.mi.dy = MulDiv(y, 65536, GetSystemMetrics(SM_CYSCREEN)) + 1;
  input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  SendInput(1, &input, sizeof input);
  Pump(std::chrono::milliseconds(60));
}

void LeftClick() {
  INPUT inputs[2]{};
  inputs[0].type = inputs[1].type = INPUT_MOUSE;
  inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, inputs, sizeof(INPUT));
  Pump(std::chrono::milliseconds(60));
}

// A rectangle in the client area of the control's parent.
RECT PlacedRect(HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

RECT Expected(const PixelRect& r, UINT dpi) {
  const int d = static_cast<int>(dpi);
  return RECT{MulDiv(r.left, d, 96), MulDiv(r.top, d, 96), MulDiv(r.left + r.width, d, 96),
              MulDiv(r.top + r.height, d, 96)};
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Describe(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
         std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

LONG_PTR Style(HWND hwnd) { return GetWindowLongPtrW(hwnd, GWL_STYLE); }
LONG_PTR ExStyle(HWND hwnd) { return GetWindowLongPtrW(hwnd, GWL_EXSTYLE); }

class Win32WindowTest : public ::testing::Test {
 protected:
  void SetUp() override { FixRunDirectory(Text(dir.Str())); }
  void TearDown() override { windows.reset(); }

  // Loads the window as the shell does, in front, with the keyboard.
  Win32MainWindow& Open(MainWindowEvents events, const MainWindowDesign& design,
                        MultiLineControl multiLine = MultiLineControl::kEdit) {
    auto created = std::move(events.created);
    events.created = [this, created](MainWindow& window) {
      shownWhenCreated = IsWindowVisible(windows->Window()->Toplevel()) != FALSE;
      if (created) created(window);
    };
    windows = std::make_unique<Win32WindowSystem>(multiLine);
    std::string error;
    EXPECT_TRUE(LoadMainWindow(*windows, design, std::move(events), error)) << error;
    Win32MainWindow& window = *windows->Window();
    SetForegroundWindow(window.Toplevel());
    EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == window.Toplevel(); }));
    Pump(std::chrono::milliseconds(50));
    return window;
  }
  Win32MainWindow& Open(MainWindowEvents events) {
    return Open(std::move(events), TheMainWindowDesign());
  }

  TempDir dir;
  std::unique_ptr<Win32WindowSystem> windows;
  bool shownWhenCreated = true;
  int clicks = 0;
  MainWindowEvents counting{.created = &OnMainWindowCreated,
                            .extractClicked = [this](MainWindow&) { ++clicks; }};
};

TEST_F(Win32WindowTest, TitleFrameSizePlaceAndEveryControlAtItsRectangle) {
  Win32MainWindow& window = Open(counting);
  const MainWindowDesign& design = TheMainWindowDesign();
  HWND top = window.Toplevel();
  EXPECT_FALSE(shownWhenCreated);
  EXPECT_EQ(TextOf(top), design.title);

  const LONG_PTR style = Style(top);
  EXPECT_TRUE(style & WS_CAPTION);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_THICKFRAME);
  EXPECT_FALSE(ExStyle(top) & WS_EX_TOPMOST);

  const UINT dpi = window.Dpi();
  RECT outer{};
  GetWindowRect(top, &outer);
  RECT client{};
  GetClientRect(top, &client);
  // The client area is what the frame leaves of the outer size at 96 DPI,
  // scaled; the outer size is the design's at 96 DPI.
  RECT frame96{};
  AdjustWindowRectExForDpi(&frame96, static_cast<DWORD>(style), FALSE,
                           static_cast<DWORD>(ExStyle(top)), 96);
  const int clientWidth = design.outerWidth - (frame96.right - frame96.left);
  const int clientHeight = design.outerHeight - (frame96.bottom - frame96.top);
  EXPECT_EQ(client.right, MulDiv(clientWidth, static_cast<int>(dpi), 96));
  EXPECT_EQ(client.bottom, MulDiv(clientHeight, static_cast<int>(dpi), 96));
  if (dpi == 96) {
    EXPECT_EQ(outer.right - outer.left, design.outerWidth);
    EXPECT_EQ(outer.bottom - outer.top, design.outerHeight);
  }
  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;
  EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - width) / 2);
  EXPECT_EQ(outer.top, (GetSystemMetrics(SM_CYSCREEN) - height) / 2);

  for (const ControlDesign& control : design.controls) {
    HWND hwnd = window.Handle(control.id);
    ASSERT_NE(hwnd, nullptr) << control.name;
    EXPECT_TRUE(IsWindowVisible(hwnd)) << control.name;
    EXPECT_TRUE(IsWindowEnabled(hwnd)) << control.name;
    const RECT placed = PlacedRect(hwnd);
    EXPECT_TRUE(SameRect(placed, Expected(control.rect, dpi)))
        << control.name << ": " << Describe(placed);
    EXPECT_EQ((Style(hwnd) & WS_TABSTOP) != 0, control.tabStop) << control.name;
    // One font for all: the system's GUI font, at this DPI.
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)), window.Font())
        << control.name;
  }
  // The stock font is made for the system's DPI.
  if (dpi == GetDpiForSystem()) {
    EXPECT_EQ(window.Font(), GetStockObject(DEFAULT_GUI_FONT));
  }
  EXPECT_EQ(TextOf(window.Handle(ControlId::标签1)), "网站地图");
  EXPECT_EQ(TextOf(window.Handle(kExtractButton)), "提取并保存");
  EXPECT_EQ(TextOf(window.Handle(kStatusLine)), "");
  EXPECT_EQ(TextOf(window.Handle(ControlId::超级链接框1)),
            design.Control(ControlId::超级链接框1).target);
  EXPECT_EQ(TextOf(window.Handle(ControlId::超级链接框2)),
            design.Control(ControlId::超级链接框2).target);

  // An ordinary push button; sunken edit boxes without a length limit that
  // hide their selection without the focus.
  EXPECT_EQ(Style(window.Handle(kExtractButton)) & BS_TYPEMASK, BS_PUSHBUTTON);
  for (ControlId box : {kLinkBox, kAddressBox}) {
    HWND hwnd = window.Handle(box);
    EXPECT_TRUE(ExStyle(hwnd) & WS_EX_CLIENTEDGE);
    EXPECT_FALSE(Style(hwnd) & ES_NOHIDESEL);
    EXPECT_FALSE(Style(hwnd) & ES_READONLY);
    EXPECT_GE(static_cast<uint64_t>(SendMessageW(hwnd, EM_GETLIMITTEXT, 0, 0)), 0x7FFFFFFEu);
  }
  // The single-line box scrolls sideways, without bars.
  EXPECT_FALSE(Style(window.Handle(kAddressBox)) & ES_MULTILINE);
  EXPECT_TRUE(Style(window.Handle(kAddressBox)) & ES_AUTOHSCROLL);
  EXPECT_FALSE(Style(window.Handle(kAddressBox)) & (WS_HSCROLL | WS_VSCROLL));
  // The created handler gave the link box its vertical bar before the first show.
  EXPECT_TRUE(Style(window.Handle(kLinkBox)) & WS_VSCROLL);
  EXPECT_FALSE(Style(window.Handle(kLinkBox)) & WS_HSCROLL);
  EXPECT_EQ(window.ScrollBarMode(kLinkBox), 2);
  EXPECT_EQ(GetFocus(), window.Handle(kAddressBox));
}

TEST_F(Win32WindowTest, AChangeOfDpiScalesTheRectanglesAndTheFont) {
  Win32MainWindow& window = Open(counting);
  const UINT before = window.Dpi();
  const UINT after = before == 144 ? 96 : 144;
  RECT suggested{};
  GetWindowRect(window.Toplevel(), &suggested);
  SendMessageW(window.Toplevel(), WM_DPICHANGED, MAKEWPARAM(after, after),
               reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(window.Dpi(), after);
  for (const ControlDesign& control : TheMainWindowDesign().controls) {
    const RECT placed = PlacedRect(window.Handle(control.id));
    EXPECT_TRUE(SameRect(placed, Expected(control.rect, after)))
        << control.name << ": " << Describe(placed);
  }
  LOGFONTW stock{};
  LOGFONTW now{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof stock, &stock);
  GetObjectW(window.Font(), sizeof now, &now);
  EXPECT_EQ(now.lfHeight,
            MulDiv(stock.lfHeight, static_cast<int>(after), static_cast<int>(GetDpiForSystem())));
  EXPECT_EQ(std::wstring(now.lfFaceName), std::wstring(stock.lfFaceName));
}

TEST_F(Win32WindowTest, ScrollBarModesSetBarsAndWrappingAndKeepTheBox) {
  Win32MainWindow& window = Open(counting);
  std::string content;
  for (int i = 0; i < 60; ++i) {
    content += "line " + std::to_string(i) + " " + std::string(80, 'x') + "\r\n";
  }
  window.AppendText(kLinkBox, Text(content));
  ASSERT_EQ(std::string(window.ReadContent(kLinkBox).View()), content);
  HWND box = window.Handle(kLinkBox);
  SendMessageW(box, EM_SETSEL, 100, 120);
  SendMessageW(box, EM_LINESCROLL, 0, 10);
  // The line of the content at the top of the box.
  auto topLine = [&] {
    const auto first =
        SendMessageW(box, EM_LINEINDEX, SendMessageW(box, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    return std::count(content.begin(), content.begin() + first, '\n');
  };
  const auto top = topLine();
  ASSERT_GT(top, 0);

  struct Case {
    int32_t mode;
    bool horizontal;
    bool vertical;
  };
  const Case cases[] = {{2, false, true},  {3, true, true},    {1, true, false}, {5, true, true},
                        {0, false, false}, {-1, false, false}, {2, false, true}};
  for (const Case& c : cases) {
    window.SetScrollBarMode(kLinkBox, c.mode);
    box = window.Handle(kLinkBox);
    EXPECT_EQ(window.ScrollBarMode(kLinkBox), ClampScrollBarMode(c.mode));
    EXPECT_EQ((Style(box) & WS_HSCROLL) != 0, c.horizontal) << c.mode;
    EXPECT_EQ((Style(box) & WS_VSCROLL) != 0, c.vertical) << c.mode;
    // Long lines wrap exactly when there is no horizontal bar.
    EXPECT_EQ((Style(box) & ES_AUTOHSCROLL) != 0, c.horizontal) << c.mode;
    const auto lines = SendMessageW(box, EM_GETLINECOUNT, 0, 0);
    if (c.horizontal) {
      EXPECT_EQ(lines, 61) << c.mode;
    } else {
      EXPECT_GT(lines, 61) << c.mode;
    }
    EXPECT_TRUE(SameRect(PlacedRect(box),
                         Expected(TheMainWindowDesign().Control(kLinkBox).rect, window.Dpi())))
        << c.mode;
    EXPECT_EQ(std::string(window.ReadContent(kLinkBox).View()), content) << c.mode;
    DWORD from = 0;
    DWORD to = 0;
    SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 100u) << c.mode;
    EXPECT_EQ(to, 120u) << c.mode;
    // The same text stays at the top of the box.
    EXPECT_EQ(topLine(), top) << c.mode;
  }
  // The same mode again leaves the very same box.
  window.SetScrollBarMode(kLinkBox, 2);
  EXPECT_EQ(window.Handle(kLinkBox), box);
}

TEST_F(Win32WindowTest, AppendTextGoesToTheEndShowsItAndLeavesNothingToUndo) {
  for (MultiLineControl kind : {MultiLineControl::kEdit, MultiLineControl::kRichEdit}) {
    SCOPED_TRACE(kind == MultiLineControl::kEdit ? "edit" : "rich edit");
    Win32MainWindow& window = Open(counting, TheMainWindowDesign(), kind);
    HWND box = window.Handle(kLinkBox);
    // The user typed two lines and selected part of the first.
    SetFocus(box);
    Type("typed");
    Key(VK_RETURN);
    Type("more");
    SendMessageW(box, EM_SETSEL, 1, 3);
    SetFocus(window.Handle(kAddressBox));

    std::string expected = "typed\r\nmore";
    for (int i = 0; i < 300; ++i) {
      const std::string line = "http://a/" + std::to_string(i) + "\r\n";
      window.AppendText(kLinkBox, Text(line));
      expected += line;
    }
    // Whatever reaches the box first sees every line: here a plain message.
    std::wstring seen(expected.size() + 1, L'\0');
    seen.resize(static_cast<size_t>(
        SendMessageW(box, WM_GETTEXT, seen.size(), reinterpret_cast<LPARAM>(seen.data()))));
    EXPECT_EQ(Utf16To8(seen), expected);
    EXPECT_EQ(std::string(window.ReadContent(kLinkBox).View()), expected);

    DWORD from = 0;
    DWORD to = 0;
    SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, to);
    const auto lines = SendMessageW(box, EM_GETLINECOUNT, 0, 0);
    EXPECT_EQ(SendMessageW(box, EM_LINEFROMCHAR, from, 0), lines - 1);
    // The end is in view.
    EXPECT_GT(SendMessageW(box, EM_GETFIRSTVISIBLELINE, 0, 0), lines - 20);
    EXPECT_FALSE(SendMessageW(box, EM_CANUNDO, 0, 0));
    windows.reset();
  }
}

TEST_F(Win32WindowTest, TabCyclesTheThreeControlsEnterDoesNothingSpacePresses) {
  Win32MainWindow& window = Open(counting);
  ASSERT_EQ(GetFocus(), window.Handle(kAddressBox));
  const struct {
    bool shift;
    ControlId then;
  } steps[] = {{false, kExtractButton}, {false, kLinkBox},      {false, kAddressBox},
               {true, kLinkBox},        {true, kExtractButton}, {true, kAddressBox}};
  for (const auto& step : steps) {
    Key(VK_TAB, step.shift);
    EXPECT_EQ(GetFocus(), window.Handle(step.then))
        << (step.shift ? "Shift+Tab" : "Tab") << " to "
        << TheMainWindowDesign().Control(step.then).name;
  }
  Type("http://x/");
  Key(VK_RETURN);
  SetFocus(window.Handle(kExtractButton));
  Key(VK_RETURN);
  Pump(std::chrono::milliseconds(200));
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(GetFocus(), window.Handle(kExtractButton));
  EXPECT_EQ(std::string(window.ReadContent(kAddressBox).View()), "http://x/");

  Key(VK_SPACE);
  EXPECT_TRUE(PumpUntil([&] { return clicks == 1; }, std::chrono::seconds(3)));

  // The multi-line box takes Enter as a line break, and never a Tab.
  SetFocus(window.Handle(kLinkBox));
  Type("a");
  Key(VK_RETURN);
  Key(VK_TAB);
  EXPECT_EQ(std::string(window.ReadContent(kLinkBox).View()), "a\r\n");
  EXPECT_EQ(GetFocus(), window.Handle(kAddressBox));
}

TEST_F(Win32WindowTest, TheAddressBoxKeepsTheFirstLineOfPastedText) {
  Win32MainWindow& window = Open(counting);
  HWND box = window.Handle(kAddressBox);
  const std::wstring clip = L"http://first/\r\nhttp://second/\r\n";
  ASSERT_TRUE(OpenClipboard(window.Toplevel()));
  EmptyClipboard();
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (clip.size() + 1) * sizeof(wchar_t));
  ASSERT_NE(memory, nullptr);
  std::copy(clip.c_str(), clip.c_str() + clip.size() + 1,
            static_cast<wchar_t*>(GlobalLock(memory)));
  GlobalUnlock(memory);
  SetClipboardData(CF_UNICODETEXT, memory);
  CloseClipboard();
  SetWindowTextW(box, L"<>");
  SendMessageW(box, EM_SETSEL, 1, 1);
  SendMessageW(box, WM_PASTE, 0, 0);
  EXPECT_EQ(std::string(window.ReadContent(kAddressBox).View()), "<http://first/>");
}

TEST_F(Win32WindowTest, EscClosesTheWindowFromEveryControl) {
  for (ControlId id : {kLinkBox, kAddressBox, kExtractButton}) {
    Win32MainWindow& window = Open(counting);
    SetFocus(window.Handle(id));
    Key(VK_ESCAPE);
    EXPECT_TRUE(PumpUntil([&] { return window.Destroyed(); }, std::chrono::seconds(5)))
        << TheMainWindowDesign().Control(id).name;
  }
}

TEST_F(Win32WindowTest, AClickOnTheButtonWritesUrlTxtAndReportsIt) {
  // Chinese text in UTF-8 reaches url.txt byte for byte.
  const std::string links[] = {"http://a/1", "http://例子.中国/路径?名=值", "http://a/2"};
  std::string sitemap = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><urlset>";
  std::string expected;
  for (const std::string& link : links) {
    sitemap += "<url><loc>" + link + "</loc></url>";
    expected += link + "\r\n";
  }
  sitemap += "</urlset>";
  test::SitemapServer server;
  server.Serve("/sitemap.xml", sitemap);
  ScopedTransportTimeouts quick{{std::chrono::milliseconds(5000), std::chrono::milliseconds(5000)}};
  InitGlobals();
  Win32MainWindow& window =
      Open({.created = &OnMainWindowCreated, .extractClicked = &OnExtractClicked});
  Type(server.Url("/sitemap.xml"));
  MouseTo(window.Handle(kExtractButton));
  LeftClick();
  const std::string urlTxt = dir.File("url.txt");
  EXPECT_TRUE(PumpUntil([&] { return !TextOf(window.Handle(kStatusLine)).empty(); }));
  EXPECT_EQ(ReadFile(urlTxt), expected);
  EXPECT_EQ(TextOf(window.Handle(kStatusLine)), "写出文件成功：" + urlTxt);
  EXPECT_EQ(TextOf(window.Handle(kLinkBox)), expected);
  ExitCleanup();
}

// A class of the shell's registry view, for one test: a new class is removed
// again at the end, an existing one gets its default value back. (Wine's
// view is the machine's classes alone; the user's are not merged in.)
class ScopedClass {
 public:
  ScopedClass(const std::wstring& name, const std::wstring& defaultValue,
              const std::wstring& command, bool urlProtocol)
      : name_(name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, name_.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
      existed_ = true;
      DWORD size = 0;
      if (RegQueryValueExW(key, nullptr, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
        std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
        size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
        if (RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(value.data()),
                             &size) == ERROR_SUCCESS) {
          previous_ = value.c_str();
          hadDefault_ = true;
        }
      }
      RegCloseKey(key);
    }
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, name_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
      return;
    }
    SetString(key, nullptr, defaultValue);
    if (urlProtocol) SetString(key, L"URL Protocol", L"");
    RegCloseKey(key);
    if (!command.empty()) {
      HKEY open = nullptr;
      if (RegCreateKeyExW(HKEY_CLASSES_ROOT, (name_ + L"\\shell\\open\\command").c_str(), 0,
                          nullptr, 0, KEY_ALL_ACCESS, nullptr, &open, nullptr) == ERROR_SUCCESS) {
        SetString(open, nullptr, command);
        RegCloseKey(open);
      }
    }
  }
  ScopedClass(const ScopedClass&) = delete;
  ScopedClass& operator=(const ScopedClass&) = delete;
  ~ScopedClass() {
    if (!existed_) {
      RegDeleteTreeW(HKEY_CLASSES_ROOT, name_.c_str());
      RegDeleteKeyW(HKEY_CLASSES_ROOT, name_.c_str());
      return;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, name_.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
      return;
    }
    if (hadDefault_) {
      SetString(key, nullptr, previous_);
    } else {
      RegDeleteValueW(key, nullptr);
    }
    RegCloseKey(key);
  }

 private:
  static void SetString(HKEY key, const wchar_t* name, const std::wstring& value) {
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }
  std::wstring name_;
  bool existed_ = false;
  bool hadDefault_ = false;
  std::wstring previous_;
};

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

TEST_F(Win32WindowTest, HyperlinksChangeColourUnderThePointerAndOpenTheirTarget) {
  // The recorder writes the address it was given to a file of its own.
  const std::string recorder = test::ThisProgramFolder() + "\\app_open_recorder.exe";
  const std::string scheme = "sl-test-open-" + std::to_string(GetCurrentProcessId());
  const std::string opened = dir.File("opened-by-scheme.txt");
  const std::string openedAsHtml = dir.File("opened-as-html.txt");
  ScopedClass protocol(Wide(scheme), L"URL:test",
                       Wide("\"" + recorder + "\" \"" + opened + "\" \"%1\""), true);
  // .htm files open with the recorder too, for this test only.
  const std::wstring htmlClass = Wide("sl-test-html-" + std::to_string(GetCurrentProcessId()));
  ScopedClass htm(L".htm", htmlClass, L"", false);
  ScopedClass html(htmlClass, L"test page",
                   Wide("\"" + recorder + "\" \"" + openedAsHtml + "\" %1"), false);

  // The first box's target has a handler of its own; the second's scheme has
  // none, so it goes to the .htm command.
  MainWindowDesign design = TheMainWindowDesign();
  const std::string registered = scheme + ":page/one";
  const std::string unregistered = "sl-test-none-" + std::to_string(GetTickCount()) + ":page/two";
  design.controls[static_cast<size_t>(ControlId::超级链接框1)].target = registered.c_str();
  design.controls[static_cast<size_t>(ControlId::超级链接框2)].target = unregistered.c_str();
  Win32MainWindow& window = Open(counting, design);

  const struct {
    ControlId link;
    const std::string& file;
    const std::string& target;
  } cases[] = {{ControlId::超级链接框1, opened, registered},
               {ControlId::超级链接框2, openedAsHtml, unregistered}};
  for (const auto& c : cases) {
    SCOPED_TRACE(design.Control(c.link).name);
    EXPECT_EQ(window.HyperlinkColour(c.link), design.hyperlinkNormal);
    MouseTo(window.Handle(c.link));
    EXPECT_TRUE(PumpUntil([&] { return window.HyperlinkColour(c.link) == design.hyperlinkHover; }));
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, MAKEINTRESOURCEW(32649)));
    LeftClick();
    EXPECT_TRUE(test::WaitFor([&] { return ReadFile(c.file).value_or("") == c.target; }))
        << ReadFile(c.file).value_or("(nothing)");
    MouseTo(window.Handle(kExtractButton));
    EXPECT_TRUE(
        PumpUntil([&] { return window.HyperlinkColour(c.link) == design.hyperlinkVisited; }));
  }
}

TEST_F(Win32WindowTest, AHyperlinkThatNothingOpensKeepsItsColour) {
  MainWindowDesign design = TheMainWindowDesign();
  // A program that does not exist stands as the .htm command.
  const std::wstring htmlClass = Wide("sl-test-gone-" + std::to_string(GetCurrentProcessId()));
  ScopedClass htm(L".htm", htmlClass, L"", false);
  ScopedClass html(htmlClass, L"gone", L"\"C:\\no\\such\\program.exe\" \"%1\"", false);
  const std::string target = "sl-test-none-" + std::to_string(GetTickCount()) + ":x";
  design.controls[static_cast<size_t>(ControlId::超级链接框1)].target = target.c_str();
  Win32MainWindow& window = Open(counting, design);
  MouseTo(window.Handle(ControlId::超级链接框1));
  LeftClick();
  MouseTo(window.Handle(kExtractButton));
  EXPECT_TRUE(PumpUntil(
      [&] { return window.HyperlinkColour(ControlId::超级链接框1) == design.hyperlinkNormal; }));
  Pump(std::chrono::milliseconds(200));
  EXPECT_EQ(window.HyperlinkColour(ControlId::超级链接框1), design.hyperlinkNormal);
}

TEST(HtmlCommandTest, TheAddressTakesThePlaceOfTheDocumentArgument) {
  const struct {
    const char* command;
    const char* address;
    const char* line;
  } cases[] = {
      {"\"C:\\b\\browser.exe\" \"%1\"", "https://a/", "\"C:\\b\\browser.exe\" \"https://a/\""},
      {"C:\\b\\browser.exe %1", "https://a/?x=%20", "C:\\b\\browser.exe https://a/?x=%20"},
      {"C:\\b\\browser.exe %1", "https://a/b c", "C:\\b\\browser.exe \"https://a/b c\""},
      {"browser -osint -url \"%L\" %*", "https://a/", "browser -osint -url \"https://a/\" "},
      {"browser.exe", "https://a/", "browser.exe \"https://a/\""},
      {"browser.exe 100%% %1", "https://a/", "browser.exe 100% https://a/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HtmlCommandFor(c.command, c.address), c.line) << c.command;
  }
}

}  // namespace
}  // namespace sl
