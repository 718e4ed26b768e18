// What MainWindow does for its user on every toolkit, written once against
// the toolkit's driver (window_driver_<toolkit>.cpp); where the toolkits
// part ways, window_expectations.h says so.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/extraction.h"
#include "app/run_directory.h"
#include "app/shell.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "web/transport_timeouts.h"
#include "window_driver.h"
#include "window_expectations.h"

namespace sl::test {
namespace {

using std::chrono::seconds;

class WindowContractTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { driver = MakeWindowDriver().release(); }
  static void TearDownTestSuite() {
    delete driver;
    driver = nullptr;
  }
  void SetUp() override {
    if (const std::string why = driver->Unavailable(); !why.empty()) GTEST_SKIP() << why;
    FixRunDirectory(Text(dir.Str()));
    design = driver->DesignForTests();
  }
  void TearDown() override { driver->Close(); }

  // Loads the window as the shell does; null after a failed expectation.
  MainWindow* Open(MainWindowEvents events) {
    MainWindow* window = driver->Open(design, std::move(events));
    EXPECT_NE(window, nullptr) << "the window did not come up with the keyboard";
    return window;
  }
  std::string Content(MainWindow& window, ControlId box) {
    return std::string(window.ReadContent(box).View());
  }
  bool FocusComesTo(ControlId id) {
    return driver->WaitUntil([&] { return driver->Focused() == id; }, seconds(3));
  }

  static inline WindowDriver* driver = nullptr;
  TempDir dir;
  MainWindowDesign design{};
  int clicks = 0;
  MainWindowEvents counting{.created = &OnMainWindowCreated,
                            .extractClicked = [this](MainWindow&) { ++clicks; }};
};

TEST_F(WindowContractTest, TheWindowOpensWithItsCaptionsAndTheKeyboardInTheAddressBox) {
  MainWindow* window = Open(counting);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(driver->Focused(), kAddressBox);
  const struct {
    ControlId id;
    std::string caption;
  } captions[] = {
      {ControlId::标签1, "网站地图"},
      {ControlId::标签2, "青禾资源网："},
      {ControlId::标签3, "青禾互联："},
      {kExtractButton, "提取并保存"},
      {kStatusLine, ""},
      {ControlId::超级链接框1, design.Control(ControlId::超级链接框1).target},
      {ControlId::超级链接框2, design.Control(ControlId::超级链接框2).target},
  };
  for (const auto& c : captions) {
    EXPECT_EQ(driver->Caption(c.id), c.caption) << design.Control(c.id).name;
  }
  EXPECT_EQ(Content(*window, kLinkBox), "");
  EXPECT_EQ(Content(*window, kAddressBox), "");
}

TEST_F(WindowContractTest, TabCyclesTheThreeControlsEnterDoesNothingSpacePresses) {
  MainWindow* window = Open(counting);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(driver->Focused(), kAddressBox);
  const struct {
    WindowKey key;
    ControlId then;
  } steps[] = {
      {WindowKey::kTab, kExtractButton},      {WindowKey::kTab, kLinkBox},
      {WindowKey::kTab, kAddressBox},         {WindowKey::kShiftTab, kLinkBox},
      {WindowKey::kShiftTab, kExtractButton}, {WindowKey::kShiftTab, kAddressBox},
  };
  for (const auto& step : steps) {
    ASSERT_TRUE(driver->Press(step.key));
    EXPECT_TRUE(FocusComesTo(step.then)) << (step.key == WindowKey::kTab ? "Tab" : "Shift+Tab")
                                         << " to " << design.Control(step.then).name;
  }
  // Enter in the address box moves nothing and presses nothing. Tab after
  // it: once the focus has moved on, Enter has been handled.
  ASSERT_TRUE(driver->Type("http://x/"));
  ASSERT_TRUE(driver->Press(WindowKey::kEnter));
  ASSERT_TRUE(driver->Press(WindowKey::kTab));
  ASSERT_TRUE(FocusComesTo(kExtractButton));
  EXPECT_EQ(Content(*window, kAddressBox), "http://x/");
  // Nor does Enter on the button.
  ASSERT_TRUE(driver->Press(WindowKey::kEnter));
  ASSERT_TRUE(driver->Press(WindowKey::kTab));
  ASSERT_TRUE(FocusComesTo(kLinkBox));
  EXPECT_EQ(clicks, 0);

  driver->Focus(kExtractButton);
  ASSERT_TRUE(driver->Press(WindowKey::kSpace));
  EXPECT_TRUE(driver->WaitUntil([&] { return clicks == 1; }, seconds(3)));

  // The multi-line box takes Enter as a line break, and never a Tab.
  driver->Focus(kLinkBox);
  ASSERT_TRUE(driver->Type("a"));
  ASSERT_TRUE(driver->Press(WindowKey::kEnter));
  ASSERT_TRUE(driver->Press(WindowKey::kTab));
  ASSERT_TRUE(FocusComesTo(kAddressBox));
  EXPECT_EQ(Content(*window, kLinkBox), "a\r\n");
  EXPECT_EQ(clicks, 1);
}

TEST_F(WindowContractTest, EscClosesTheWindowFromEveryControl) {
  for (ControlId id : {kLinkBox, kAddressBox, kExtractButton}) {
    ASSERT_NE(Open(counting), nullptr);
    driver->Focus(id);
    ASSERT_TRUE(driver->Press(WindowKey::kEscape));
    EXPECT_TRUE(driver->WaitUntil([&] { return driver->Destroyed(); }, seconds(5)))
        << design.Control(id).name;
  }
}

TEST_F(WindowContractTest, AClickOnTheButtonWritesUrlTxtAndReportsIt) {
  // Chinese text in UTF-8 reaches the box and url.txt byte for byte.
  const std::string links[] = {"http://a/1", "http://例子.中国/路径?名=值", "http://a/2"};
  std::string sitemap = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><urlset>";
  std::string expected;
  for (const std::string& link : links) {
    sitemap += "<url><loc>" + link + "</loc></url>";
    expected += link + "\r\n";
  }
  sitemap += "</urlset>";
  SiteServer server;
  server.Serve("/sitemap.xml", sitemap, "application/xml");
  ScopedTransportTimeouts quick{{std::chrono::milliseconds(5000), std::chrono::milliseconds(5000)}};
  InitGlobals();
  MainWindow* window = Open({.created = &OnMainWindowCreated, .extractClicked = &OnExtractClicked});
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(driver->Type(server.Url("/sitemap.xml")));
  ASSERT_TRUE(driver->Click(kExtractButton));
  const std::string urlTxt = dir.File("url.txt");
  EXPECT_TRUE(driver->WaitUntil([&] { return !driver->Caption(kStatusLine).empty(); }));
  EXPECT_EQ(ReadFile(urlTxt), expected);
  EXPECT_EQ(driver->Caption(kStatusLine), "写出文件成功：" + urlTxt);
  EXPECT_EQ(Content(*window, kLinkBox), expected);
  std::vector<std::string> requests;
  for (const ReceivedRequest& request : server.Received()) {
    requests.push_back(request.method + " " + request.path);
  }
  EXPECT_EQ(requests, std::vector<std::string>{"GET /sitemap.xml"});
  ExitCleanup();
}

// The lines of one click go to the end of what the user typed, whatever was
// selected; whatever reads the box meanwhile sees every line given so far;
// and the user cannot take them back.
TEST_F(WindowContractTest, LinesOfAClickGoToTheEndReplaceNoSelectionAndStay) {
  std::string readHalfWay;
  MainWindowEvents events = counting;
  events.extractClicked = [&](MainWindow& w) {
    for (int i = 0; i < 100; ++i) w.AppendText(kLinkBox, "http://a/x\r\n");
    readHalfWay = std::string(w.ReadContent(kLinkBox).View());
    for (int i = 0; i < 100; ++i) w.AppendText(kLinkBox, "http://a/y\r\n");
    ++clicks;
  };
  MainWindow* window = Open(events);
  ASSERT_NE(window, nullptr);
  driver->Focus(kLinkBox);
  ASSERT_TRUE(driver->Type("typed"));
  ASSERT_TRUE(driver->Press(WindowKey::kEnter));
  ASSERT_TRUE(driver->Type("more"));
  ASSERT_TRUE(driver->WaitUntil([&] { return Content(*window, kLinkBox) == "typed\r\nmore"; }));
  driver->Select(kLinkBox, 1, 3);

  ASSERT_TRUE(driver->Click(kExtractButton));
  ASSERT_TRUE(driver->WaitUntil([&] { return clicks == 1; }));
  std::string lines;
  for (int i = 0; i < 100; ++i) lines += "http://a/x\r\n";
  EXPECT_EQ(readHalfWay, "typed\r\nmore" + lines);
  for (int i = 0; i < 100; ++i) lines += "http://a/y\r\n";
  const std::string afterClick = "typed\r\nmore" + lines;
  EXPECT_EQ(Content(*window, kLinkBox), afterClick);

  // Typing lands at the end: the caret went there and the selection is gone.
  driver->Focus(kLinkBox);
  ASSERT_TRUE(driver->Type("Z"));
  ASSERT_TRUE(driver->WaitUntil([&] { return Content(*window, kLinkBox).back() == 'Z'; }));
  EXPECT_EQ(Content(*window, kLinkBox), afterClick + "Z");

  // Undo takes back at most the typing, never the lines. Tab after it: once
  // the focus has moved on, the undo has been handled.
  ASSERT_TRUE(driver->Undo());
  ASSERT_TRUE(driver->Press(WindowKey::kTab));
  ASSERT_TRUE(FocusComesTo(kAddressBox));
  EXPECT_EQ(Content(*window, kLinkBox),
            ExpectedOfWindow().undoesTyping ? afterClick : afterClick + "Z");
}

// An address pasted with line breaks keeps its first line, so no header can
// ride in on it and the path stays the document's.
TEST_F(WindowContractTest, APastedAddressKeepsItsFirstLineOnly) {
  SiteServer server;
  server.Serve("/doc.xml", "<loc>http://a/1</loc>", "application/xml");
  ScopedTransportTimeouts quick{{std::chrono::milliseconds(5000), std::chrono::milliseconds(5000)}};
  const std::string address = server.Url("/doc.xml");
  const std::string pastes[] = {address + "\r\nX-Injected: 1\r\n", address + "\n", address + "\r"};
  InitGlobals();
  for (const std::string& pasted : pastes) {
    MainWindow* window =
        Open({.created = &OnMainWindowCreated, .extractClicked = &OnExtractClicked});
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(driver->Focused(), kAddressBox);
    ASSERT_TRUE(driver->Paste(pasted));
    EXPECT_TRUE(driver->WaitUntil([&] { return !Content(*window, kAddressBox).empty(); }));
    EXPECT_EQ(Content(*window, kAddressBox), address);

    std::filesystem::remove(dir.File("url.txt"));
    ASSERT_TRUE(driver->Click(kExtractButton));
    EXPECT_TRUE(driver->WaitUntil([&] { return !driver->Caption(kStatusLine).empty(); }));
    EXPECT_EQ(ReadFile(dir.File("url.txt")), "http://a/1\r\n");
    driver->Close();
  }
  ExitCleanup();
  const std::vector<ReceivedRequest> requests = server.Received();
  ASSERT_EQ(requests.size(), std::size(pastes));
  for (const ReceivedRequest& request : requests) {
    EXPECT_EQ(request.path, "/doc.xml");
    std::string names;
    for (const auto& [name, value] : request.headers) names += name + "\n";
    EXPECT_EQ(names.find("X-Injected"), std::string::npos) << names;
  }
}

// The first line goes in at the caret, in place of the selection.
TEST_F(WindowContractTest, APasteGoesInAtTheCaret) {
  MainWindow* window = Open(counting);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(driver->Type("<x>"));
  ASSERT_TRUE(driver->WaitUntil([&] { return Content(*window, kAddressBox) == "<x>"; }));
  driver->Select(kAddressBox, 1, 2);
  ASSERT_TRUE(driver->Paste("http://first/\r\nhttp://second/\r\n"));
  EXPECT_TRUE(driver->WaitUntil([&] { return Content(*window, kAddressBox) == "<http://first/>"; }))
      << Content(*window, kAddressBox);
}

TEST_F(WindowContractTest, HyperlinksChangeColourUnderThePointerAndOpenTheirTarget) {
  ASSERT_NE(Open(counting), nullptr);
  for (ControlId link : {ControlId::超级链接框1, ControlId::超级链接框2}) {
    SCOPED_TRACE(design.Control(link).name);
    EXPECT_EQ(driver->HyperlinkColour(link), design.hyperlinkNormal);
    ASSERT_TRUE(driver->PointTo(link));
    EXPECT_TRUE(
        driver->WaitUntil([&] { return driver->HyperlinkColour(link) == design.hyperlinkHover; }));
    EXPECT_TRUE(driver->HandPointerOver(link));
    ASSERT_TRUE(driver->Click(link));
    const std::string target = design.Control(link).target;
    EXPECT_TRUE(driver->WaitUntil([&] { return driver->Opened() == target; })) << driver->Opened();
    ASSERT_TRUE(driver->PointTo(kExtractButton));
    EXPECT_TRUE(driver->WaitUntil(
        [&] { return driver->HyperlinkColour(link) == design.hyperlinkVisited; }));
  }
  EXPECT_EQ(clicks, 0);
}

}  // namespace
}  // namespace sl::test
