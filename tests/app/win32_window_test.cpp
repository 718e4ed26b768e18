// The Win32 window under a display (Wine + Xvfb in the test run), driven as a
// user would: keys and the mouse through SendInput, what is shown read back
// through the window's own messages.
#include "app/window_win32.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "app/extraction.h"
#include "app/run_directory.h"
#include "app/shell.h"
#include "support/child_process_win32.h"
#include "support/temp_dir.h"
#include "win32_support.h"

namespace sl {
namespace {

using test::Key;
using test::LeftClick;
using test::MouseTo;
using test::PumpUntil;
using test::ReadFile;
using test::ScopedClass;
using test::TempDir;
using test::TextOf;
using test::Type;
using test::Utf16To8;
using test::Utf8To16;

// A rectangle in the client area of the control's parent.
RECT PlacedRect(HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Where each control stands in the client area (left, top, right, bottom) at
// 96 DPI, the design's pixels, and at 144 DPI, half as large again.
struct Placement {
  RECT at96;
  RECT at144;
};
constexpr Placement kPlacements[kControlCount] = {
    {{16, 16, 272, 152}, {24, 24, 408, 228}},      // 编辑框_链接
    {{280, 16, 328, 48}, {420, 24, 492, 72}},      // 标签1
    {{336, 16, 528, 48}, {504, 24, 792, 72}},      // 编辑框_地图
    {{320, 88, 488, 136}, {480, 132, 732, 204}},   // 按钮1
    {{16, 160, 88, 184}, {24, 240, 132, 276}},     // 标签2
    {{88, 160, 272, 184}, {132, 240, 408, 276}},   // 超级链接框1
    {{272, 160, 344, 184}, {408, 240, 516, 276}},  // 标签3
    {{352, 160, 528, 184}, {528, 240, 792, 276}},  // 超级链接框2
    {{16, 192, 512, 216}, {24, 288, 768, 324}},    // 标签4
};

// The expected rectangle of a control at a DPI the table knows.
RECT Expected(ControlId id, UINT dpi) {
  const Placement& placement = kPlacements[static_cast<size_t>(id)];
  if (dpi == 144) return placement.at144;
  EXPECT_EQ(dpi, 96u) << "no expected placement at this DPI";
  return placement.at96;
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
    windows = std::make_unique<Win32WindowSystem>(multiLine, dpiFunctions);
    std::string error;
    // GoogleTest reports the exception as this test's failure.
    if (!LoadMainWindow(*windows, design, std::move(events), error))
      throw std::runtime_error(error);
    Win32MainWindow& window = *windows->Window();
    SetForegroundWindow(window.Toplevel());
    EXPECT_TRUE(PumpUntil(
        [&] { return GetForegroundWindow() == window.Toplevel() && GetFocus() != nullptr; }));
    return window;
  }
  Win32MainWindow& Open(MainWindowEvents events) {
    return Open(std::move(events), TheMainWindowDesign());
  }

  TempDir dir;
  // The DPI functions the window finds: this Windows's, or fewer.
  DpiFunctions dpiFunctions = DpiFunctions::OfSystem();
  std::unique_ptr<Win32WindowSystem> windows;
  bool shownWhenCreated = true;
  int clicks = 0;
  MainWindowEvents counting{.created = &OnMainWindowCreated,
                            .extractClicked = [this](MainWindow&) { ++clicks; }};
};

// The build runs these tests with the program's manifest (ANSI code page
// UTF-8), and again with a manifest without the UTF-8 code page under the
// locale SL_WINE_LOCALE names (scripts/wine-run.sh), as a Windows before 10
// 1903 runs the program: Chinese (936) or Western (1252). Each run is under
// the code page it is meant for, and the captions read back the same in all.
TEST(Win32WindowCodePageTest, TheRunHasItsCodePage) {
  const char* locale = std::getenv("SL_WINE_LOCALE");
  const std::string name = locale != nullptr ? locale : "";
  const UINT expected = name.empty()                              ? CP_UTF8
                        : name.find("zh_CN") != std::string::npos ? 936u
                                                                  : 1252u;
  EXPECT_EQ(GetACP(), expected) << name;
}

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
  // At 96 DPI the outer size is the design's, and the client area what the
  // system's frame leaves of it.
  if (dpi == 96) {
    RECT frame{};
    ASSERT_NE(dpiFunctions.adjustWindowRectExForDpi, nullptr);
    dpiFunctions.adjustWindowRectExForDpi(&frame, static_cast<DWORD>(style), FALSE,
                                          static_cast<DWORD>(ExStyle(top)), 96);
    EXPECT_EQ(outer.right - outer.left, design.outerWidth);
    EXPECT_EQ(outer.bottom - outer.top, design.outerHeight);
    EXPECT_EQ(client.right, design.outerWidth - (frame.right - frame.left));
    EXPECT_EQ(client.bottom, design.outerHeight - (frame.bottom - frame.top));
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
    EXPECT_TRUE(SameRect(placed, Expected(control.id, dpi)))
        << control.name << ": " << Describe(placed);
    EXPECT_EQ((Style(hwnd) & WS_TABSTOP) != 0, control.tabStop) << control.name;
    // One font for all: the system's GUI font, at this DPI.
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)), window.Font())
        << control.name;
  }
  // The stock font is made for the system's DPI.
  if (dpi == dpiFunctions.getDpiForSystem()) {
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
  // The system's GUI font at 96 DPI is 11 pixels high (8 points), on a
  // Chinese system 12 (9 points).
  ASSERT_EQ(dpiFunctions.getDpiForSystem(), 96u)
      << "the font heights below are for a 96-DPI system";
  LOGFONTW stock{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof stock, &stock);
  ASSERT_TRUE(stock.lfHeight == -11 || stock.lfHeight == -12) << stock.lfHeight;
  const bool chinese = stock.lfHeight == -12;
  Win32MainWindow& window = Open(counting);
  // Only the message changes the DPI here, not the frame the system draws:
  // the client area is left to a run at that DPI.
  const struct {
    UINT dpi;
    LONG fontHeight;
  } steps[] = {{144, chinese ? -18 : -17}, {96, chinese ? -12 : -11}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.dpi);
    RECT suggested{};
    GetWindowRect(window.Toplevel(), &suggested);
    SendMessageW(window.Toplevel(), WM_DPICHANGED, MAKEWPARAM(step.dpi, step.dpi),
                 reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(window.Dpi(), step.dpi);
    for (const ControlDesign& control : TheMainWindowDesign().controls) {
      const RECT placed = PlacedRect(window.Handle(control.id));
      EXPECT_TRUE(SameRect(placed, Expected(control.id, step.dpi)))
          << control.name << ": " << Describe(placed);
    }
    LOGFONTW now{};
    GetObjectW(window.Font(), sizeof now, &now);
    EXPECT_EQ(now.lfHeight, step.fontHeight);
    EXPECT_EQ(std::wstring(now.lfFaceName), std::wstring(stock.lfFaceName));
  }
}

// A Windows before 10 1607 (7 SP1, 8, 8.1) has none of the per-monitor DPI
// functions; Wine has them all, so the window is given none.
TEST_F(Win32WindowTest, WithoutPerMonitorDpiTheWindowTakesTheSystemDpiAndFrame) {
  dpiFunctions = DpiFunctions{};
  Win32MainWindow& window = Open(counting);
  HDC screen = GetDC(nullptr);
  const int systemDpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  ASSERT_EQ(systemDpi, 96) << "the rectangles below are for a 96-DPI system";
  EXPECT_EQ(window.Dpi(), 96u);
  EXPECT_TRUE(IsProcessDPIAware());
  EXPECT_EQ(window.Font(), GetStockObject(DEFAULT_GUI_FONT));

  // The frame is the system's, around what it leaves of the design's size.
  const MainWindowDesign& design = TheMainWindowDesign();
  HWND top = window.Toplevel();
  RECT frame{};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(Style(top)), FALSE,
                     static_cast<DWORD>(ExStyle(top)));
  RECT outer{};
  GetWindowRect(top, &outer);
  RECT client{};
  GetClientRect(top, &client);
  EXPECT_EQ(outer.right - outer.left, design.outerWidth);
  EXPECT_EQ(outer.bottom - outer.top, design.outerHeight);
  EXPECT_EQ(client.right, design.outerWidth - (frame.right - frame.left));
  EXPECT_EQ(client.bottom, design.outerHeight - (frame.bottom - frame.top));

  // Windows 8.1 still moves a window between monitors of different DPI.
  RECT suggested = outer;
  for (UINT dpi : {144u, 96u}) {
    SCOPED_TRACE(dpi);
    SendMessageW(top, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(window.Dpi(), dpi);
    for (const ControlDesign& control : design.controls) {
      const RECT placed = PlacedRect(window.Handle(control.id));
      EXPECT_TRUE(SameRect(placed, Expected(control.id, dpi)))
          << control.name << ": " << Describe(placed);
    }
  }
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
    EXPECT_TRUE(SameRect(PlacedRect(box), Expected(kLinkBox, window.Dpi()))) << c.mode;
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
    ASSERT_TRUE(Type("typed") && Key(VK_RETURN) && Type("more"));
    ASSERT_TRUE(PumpUntil([&] { return TextOf(box) == "typed\r\nmore"; }));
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

// A target whose scheme has no handler of its own opens with the command
// registered for .htm files (the recorder, for this test only). The address
// holds Chinese characters: it reaches the command whole, whatever the ANSI
// code page.
TEST_F(Win32WindowTest, AHyperlinkWithoutAHandlerOpensWithTheHtmCommand) {
  const std::string recorder = test::ThisProgramFolder() + "\\app_open_recorder.exe";
  const std::string openedAsHtml = dir.File("opened-as-html.txt");
  const std::wstring htmlClass = Utf8To16("sl-test-html-" + std::to_string(GetCurrentProcessId()));
  ScopedClass htm(L".htm", htmlClass, L"", false);
  ScopedClass html(htmlClass, L"test page",
                   Utf8To16("\"" + recorder + "\" \"" + openedAsHtml + "\" %1"), false);
  MainWindowDesign design = TheMainWindowDesign();
  const std::string unregistered =
      "sl-test-none-" + std::to_string(GetTickCount()) + ":页面/第二?q=链接";
  const ControlId link = ControlId::超级链接框2;
  design.controls[static_cast<size_t>(link)].target = unregistered.c_str();
  Win32MainWindow& window = Open(counting, design);

  ASSERT_TRUE(MouseTo(window.Handle(link)));
  ASSERT_TRUE(PumpUntil([&] { return window.HyperlinkColour(link) == design.hyperlinkHover; }));
  ASSERT_TRUE(LeftClick());
  EXPECT_TRUE(PumpUntil([&] { return ReadFile(openedAsHtml).value_or("") == unregistered; }))
      << ReadFile(openedAsHtml).value_or("(nothing)");
  ASSERT_TRUE(MouseTo(window.Handle(kExtractButton)));
  EXPECT_TRUE(PumpUntil([&] { return window.HyperlinkColour(link) == design.hyperlinkVisited; }));
}

TEST_F(Win32WindowTest, AHyperlinkThatNothingOpensKeepsItsColour) {
  MainWindowDesign design = TheMainWindowDesign();
  // A program that does not exist stands as the .htm command.
  const std::wstring htmlClass = Utf8To16("sl-test-gone-" + std::to_string(GetCurrentProcessId()));
  ScopedClass htm(L".htm", htmlClass, L"", false);
  ScopedClass html(htmlClass, L"gone", L"\"C:\\no\\such\\program.exe\" \"%1\"", false);
  const std::string target = "sl-test-none-" + std::to_string(GetTickCount()) + ":x";
  const ControlId link = ControlId::超级链接框1;
  design.controls[static_cast<size_t>(link)].target = target.c_str();
  Win32MainWindow& window = Open(counting, design);
  ASSERT_TRUE(MouseTo(window.Handle(link)));
  ASSERT_TRUE(PumpUntil([&] { return window.HyperlinkColour(link) == design.hyperlinkHover; }));
  ASSERT_TRUE(LeftClick());
  // The click landed: the box asked for its target to be opened, and both
  // ways failed.
  ASSERT_TRUE(PumpUntil([&] { return window.OpensAsked(link) == 1; }));
  ASSERT_TRUE(MouseTo(window.Handle(kExtractButton)));
  ASSERT_TRUE(PumpUntil([&] { return window.HyperlinkColour(link) != design.hyperlinkHover; }));
  EXPECT_EQ(window.HyperlinkColour(link), design.hyperlinkNormal);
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
