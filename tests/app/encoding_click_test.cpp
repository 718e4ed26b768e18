// A click on sitemaps in every encoding the program reads: the box and
// url.txt get the addresses in UTF-8, whatever the document's encoding.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/extraction.h"
#include "app/link_list.h"
#include "app/run_directory.h"
#include "app/window_memory.h"
#include "support/encoding_samples.h"
#include "support/loopback_server.h"
#include "support/run_locale.h"
#include "support/temp_dir.h"
#include "system/codepage_decoder.h"
#include "web/transport_timeouts.h"

namespace sl {
namespace {

using test::EncodingSample;
using test::Naming;

class EncodingClickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.Path().empty());
    FixRunDirectory(Text(dir.Str()));
    InitGlobals();
  }
  void TearDown() override { ExitCleanup(); }

  // The box after one click on `document`, and url.txt.
  std::pair<std::string, std::string> Click(std::string document) {
    server.Serve("/sitemap.xml", std::move(document), "application/xml");
    MemoryMainWindow window(TheMainWindowDesign(), &OnExtractClicked);
    OnMainWindowCreated(window);
    window.Type(ControlId::编辑框_地图, server.Url("/sitemap.xml"));
    window.ClickButton();
    return {window.Content(ControlId::编辑框_链接),
            test::ReadFile(dir.File("url.txt")).value_or("(none)")};
  }

  test::TempDir dir;
  test::SiteServer server;
  ScopedTransportTimeouts quick{{std::chrono::milliseconds(2000), std::chrono::milliseconds(2000)}};
};

// The window knows no Content-Type: a mark, a declaration, or nothing (UTF-8,
// or the system's own code page) names the encoding.
TEST_F(EncodingClickTest, EveryEncodingListsItsAddressesInUtf8) {
  test::ExpectTheRunsChineseLocale();
  const Encoding legacy = SystemLegacyEncoding();
  for (const EncodingSample& sample : test::EncodingSamples()) {
    for (const Naming naming : test::NamingsOf(sample, legacy)) {
      if (naming == Naming::kContentType || test::SystemLacks(sample.encoding)) continue;
      SCOPED_TRACE(std::string(sample.label) + " named by " + test::NamingName(naming));
      const auto [box, file] = Click(test::SampleSitemap(sample, naming));
      EXPECT_EQ(box, test::SampleAddress(sample) + "\r\n");
      EXPECT_EQ(file, test::SampleAddress(sample) + "\r\n");
    }
  }
}

// Declared UTF-8, written in GBK, as older sites still serve it: each broken
// sequence becomes U+FFFD, the rest of the address stays.
TEST_F(EncodingClickTest, MisdeclaredBytesBecomeReplacementCharacters) {
  const auto [box, file] = Click(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><urlset><url><loc>http://e.com/\xd6\xd0\xce\xc4/x"
      "</loc></url></urlset>");
  const std::string r = "\xEF\xBF\xBD";
  EXPECT_EQ(file, "http://e.com/" + r + r + r + r + "/x\r\n");
}

// A label the program does not read leaves the document UTF-8, as it was.
TEST_F(EncodingClickTest, AnUnknownLabelReadsAsUtf8) {
  const auto [box, file] = Click(
      "<?xml version=\"1.0\" encoding=\"x-klingon\"?><urlset><url><loc>http://e.com/中文</loc>"
      "</url></urlset>");
  EXPECT_EQ(box, "http://e.com/中文\r\n");
}

}  // namespace
}  // namespace sl
