/*
 * Runs the extract click end to end: a loopback server serves the sitemap, and a window held in
 * memory gets the address typed and its button clicked. Each test then checks the link box,
 * url.txt in a temporary run directory and the status line. SetUp points the run directory at the
 * temporary one and calls InitGlobals before any window exists, and TearDown clears any injected
 * write fault before ExitCleanup. The last test checks InitGlobals and ExitCleanup on their own,
 * by the depth that automation::ComInitDepth reports.
 */
#include "app/extraction.h"

#include <gtest/gtest.h>

#include <string>

#include "app/link_list.h"
#include "app/run_directory.h"
#include "app/window_memory.h"
#include "regex/automation.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "system/save.h"
#include "web/transport_timeouts.h"

namespace sl {
namespace {

using test::ReadFile;
using test::SiteServer;
using test::TempDir;
using test::WriteFile;

class ExtractionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.Path().empty());
    FixRunDirectory(Text(dir.Str()));
    InitGlobals();
    // SaveResult is global and outlives each test, so every test starts from false.
    SaveResult = false;
  }
  void TearDown() override {
    // The injected fault is global too; clearing it here keeps a failure test from spilling into
    // the next one.
    InjectWriteFault(WriteFault::kNone);
    ExitCleanup();
  }

  // A window whose address box holds `address`, created as the shell creates it.
  std::unique_ptr<MemoryMainWindow> NewWindow(const std::string& address) {
    auto window = std::make_unique<MemoryMainWindow>(TheMainWindowDesign(), &OnExtractClicked);
    OnMainWindowCreated(*window);
    window->Type(kAddressBox, address);
    return window;
  }
  std::string ServeAndGetUrl(std::string document) {
    server.Serve("/sitemap.xml", std::move(document), "application/xml");
    return server.Url("/sitemap.xml");
  }
  std::string UrlTxt() const { return dir.File("url.txt"); }
  std::string SuccessMessage() const { return "写出文件成功：" + UrlTxt(); }

  TempDir dir;
  SiteServer server;
  // Two-second transport limits for the life of each test, so fetches that cannot succeed end
  // quickly.
  ScopedTransportTimeouts quick{{std::chrono::milliseconds(2000), std::chrono::milliseconds(2000)}};
};

TEST_F(ExtractionTest, ListsEveryLocInOrderAndSavesTheBox) {
  const std::string document =
      "<urlset><url><loc>http://a/1</loc></url>\r\n<url><loc>http://a/2</loc></url>"
      "<url><loc>http://a/3</loc></url></urlset>";
  auto window = NewWindow(ServeAndGetUrl(document));
  window->ClickButton();

  EXPECT_EQ(window->Content(kLinkBox), "http://a/1\r\nhttp://a/2\r\nhttp://a/3\r\n");
  // Each link arrives in its own append, so three links make three calls.
  EXPECT_EQ(window->AppendCount(kLinkBox), 3);
  EXPECT_EQ(ReadFile(UrlTxt()), window->Content(kLinkBox));
  EXPECT_EQ(window->Content(kStatusLine), SuccessMessage());
  ASSERT_EQ(server.Received().size(), 1u);
  EXPECT_EQ(server.Received()[0].method + " " + server.Received()[0].target, "GET /sitemap.xml");
}

// The box is never cleared between clicks, while url.txt is replaced with the whole box each time
// rather than added to.
TEST_F(ExtractionTest, EveryClickAddsItsLinksAndRewritesTheFile) {
  auto window = NewWindow(ServeAndGetUrl("<loc>http://a/1</loc><loc>http://a/2</loc>"));
  window->ClickButton();
  window->ClickButton();
  const std::string twice = "http://a/1\r\nhttp://a/2\r\nhttp://a/1\r\nhttp://a/2\r\n";
  EXPECT_EQ(window->Content(kLinkBox), twice);
  EXPECT_EQ(ReadFile(UrlTxt()), twice);
}

TEST_F(ExtractionTest, ElementTextIsTakenOverUnchanged) {
  struct Case {
    const char* name;
    std::string document;
    std::string box;
    // The box without the blanks at its two ends.
    std::string file;
  };
  // Links are cut from the text, not from parsed XML. A loc inside a comment still counts. A
  // nested start tag stays in the text, and the match ends at the first end tag, so the trailing c
  // is lost. The UTF-16 document is built with an explicit length of 22 because it holds NULs, and
  // none of its byte runs matches.
  const Case cases[] = {
      {"tags in any case", "<LOC>http://a/1</Loc><Loc>http://a/2</LOC>",
       "http://a/1\r\nhttp://a/2\r\n", "http://a/1\r\nhttp://a/2\r\n"},
      {"blanks and references kept", "<loc> x </loc><loc>a&amp;b</loc>", " x \r\na&amp;b\r\n",
       "x \r\na&amp;b\r\n"},
      {"empty element", "<loc></loc><loc>b</loc>", "\r\nb\r\n", "\r\nb\r\n"},
      {"no element", "<urlset></urlset>", "", ""},
      {"inside a comment", "<!-- <loc>c</loc> -->", "c\r\n", "c\r\n"},
      {"to the first end tag", "<loc>a<loc>b</loc>c</loc>", "a<loc>b\r\n", "a<loc>b\r\n"},
      {"non-ASCII", "<loc>http://\xe4\xbe\x8b\xe5\xad\x90/\xe9\xa1\xb5</loc>",
       "http://\xe4\xbe\x8b\xe5\xad\x90/\xe9\xa1\xb5\r\n",
       "http://\xe4\xbe\x8b\xe5\xad\x90/\xe9\xa1\xb5\r\n"},
      {"UTF-16", std::string("<\0l\0o\0c\0>\0a\0<\0/\0l\0o\0c\0>\0", 22), "", ""},
  };
  for (const Case& c : cases) {
    auto window = NewWindow(ServeAndGetUrl(c.document));
    window->ClickButton();
    EXPECT_EQ(window->Content(kLinkBox), c.box) << c.name;
    EXPECT_EQ(ReadFile(UrlTxt()), c.file) << c.name;
    EXPECT_EQ(window->Content(kStatusLine), SuccessMessage()) << c.name;
  }
}

// An empty address, one on port 1 of the loopback and a path the server does not serve all fetch
// nothing. The text typed into the box still replaces the old url.txt, and success is reported.
TEST_F(ExtractionTest, NothingFetchedStillSavesTheBoxAndReports) {
  for (const std::string& address :
       {std::string(), std::string("http://127.0.0.1:1/sitemap.xml"), server.Url("/missing.xml")}) {
    auto window = NewWindow(address);
    window->Type(kLinkBox, "typed\r\n");
    WriteFile(UrlTxt(), "old");
    window->ClickButton();
    EXPECT_EQ(window->Content(kLinkBox), "typed\r\n") << address;
    EXPECT_EQ(window->AppendCount(kLinkBox), 0) << address;
    EXPECT_EQ(ReadFile(UrlTxt()), "typed\r\n") << address;
    EXPECT_EQ(window->Content(kStatusLine), SuccessMessage()) << address;
  }
}

TEST_F(ExtractionTest, SpacesTypedAroundTheLinksAreNotSaved) {
  auto window = NewWindow(ServeAndGetUrl("<loc>http://a/1</loc>"));
  window->Type(kLinkBox, "   ");
  window->ClickButton();
  window->Type(kLinkBox, "  ");  // the caret stands after the last line break
  window->ClickButton();
  EXPECT_EQ(window->Content(kLinkBox), "   http://a/1\r\n  http://a/1\r\n");
  // Only the blanks at the very start of the box are dropped; the two typed after the first line
  // sit inside it and are saved.
  EXPECT_EQ(ReadFile(UrlTxt()), "http://a/1\r\n  http://a/1\r\n");
}

TEST_F(ExtractionTest, AFailedSaveLeavesFileAndStatusAsTheyWere) {
  auto window = NewWindow(ServeAndGetUrl("<loc>http://a/1</loc>"));
  window->ClickButton();
  ASSERT_EQ(window->Content(kStatusLine), SuccessMessage());
  // A marker caption, so any write to the status line by a failed save would show.
  window->SetCaption(kStatusLine, "earlier");

  InjectWriteFault(WriteFault::kWrite);
  window->ClickButton();
  EXPECT_FALSE(SaveResult);
  EXPECT_EQ(ReadFile(UrlTxt()), "http://a/1\r\n");
  EXPECT_EQ(window->Content(kStatusLine), "earlier");

  InjectWriteFault(WriteFault::kNone);
  ASSERT_TRUE(test::MakeReadOnly(UrlTxt()));
  window->ClickButton();
  EXPECT_FALSE(SaveResult);
  EXPECT_EQ(ReadFile(UrlTxt()), "http://a/1\r\n");
  EXPECT_EQ(window->Content(kStatusLine), "earlier");
  // Every click still appended its link, so the box grows whether or not the save succeeds.
  EXPECT_EQ(window->Content(kLinkBox), "http://a/1\r\nhttp://a/1\r\nhttp://a/1\r\n");
}

// The depth is read first, so the check holds whatever earlier tests left initialised. ExitCleanup
// must undo exactly the one level InitGlobals added and empty each global set here.
TEST(ExtractionGlobalsTest, ExitCleanupReleasesEverythingAndUninitialisesOnce) {
  const int32_t depth = automation::ComInitDepth();
  InitGlobals();
  EXPECT_EQ(automation::ComInitDepth(), depth + 1);
  ASSERT_TRUE(LinkMatcher);
  SitemapText = "<loc>a</loc>";
  LinkLine = "a\r\n";
  ExitCleanup();
  EXPECT_FALSE(LinkMatcher);
  EXPECT_TRUE(SitemapText.IsAbsent());
  EXPECT_TRUE(LinkLine.IsAbsent());
  EXPECT_EQ(automation::ComInitDepth(), depth);
}

}  // namespace
}  // namespace sl
