// A page's images, videos, news and alternates, and the sitemaps it was
// listed under, as csv (read back as CSV) and as jsonl (read back as JSON).
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "cli_harness.h"
#include "support/gzip.h"
#include "support/loopback_server.h"

namespace sl {
namespace {

using test::Gzip;
using test::SiteServer;
using testing_cli::Contains;
using testing_cli::Index;
using testing_cli::Lines;
using testing_cli::Result;
using testing_cli::RunProgram;

// CSV as spreadsheets and Python's csv module read it: a field is quoted or
// holds no comma, quote or line break; in a quoted field a quote is doubled;
// rows end in LF or CR LF. Anything else fails the test.
std::vector<std::vector<std::string>> ReadCsv(std::string_view text) {
  // Each finished row goes into rows once its line end is read; row and field hold the row and the
  // field being built.
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  size_t i = 0;
  // Each pass reads one field and then what ends it: a comma starts the next field of the same
  // row, an optional CR and then an LF close the row. For example, a,"b""c" followed by CR LF
  // gives one row of two fields, a and b"c.
  while (i < text.size()) {
    if (text[i] == '"') {
      // Inside quotes, commas, CR and LF are kept as data; only a quote that is not doubled ends
      // the field.
      for (++i;; ++i) {
        if (i >= text.size()) {
          ADD_FAILURE() << "a quoted field runs to the end";
          return rows;
        }
        if (text[i] == '"') {
          // A doubled quote stands for one quote character, and both bytes are consumed. Two
          // quotes inside a quoted field append a single quote and reading goes on.
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            ++i;
          } else {
            // Step past the closing quote. The next byte must be a comma or a line end, which is
            // checked below, so text after a closing quote fails the test.
            ++i;
            break;
          }
        } else {
          field += text[i];
        }
      }
    } else {
      // An unquoted field runs to the next comma, CR or LF. A quote met here means a field that
      // needed quoting was written bare.
      while (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
        if (text[i] == '"') ADD_FAILURE() << "a quote inside an unquoted field: " << field;
        field += text[i++];
      }
    }
    // The moved-from field is cleared so that the next field starts empty whatever the move left
    // behind.
    row.push_back(std::move(field));
    field.clear();
    if (i < text.size() && text[i] == ',') {
      ++i;
      continue;
    }
    // A CR is accepted only directly before an LF; a bare CR falls through to the failure below.
    if (i < text.size() && text[i] == '\r') ++i;
    if (i >= text.size() || text[i] != '\n') {
      ADD_FAILURE() << "a field ends in neither a comma nor a line end at byte " << i;
      return rows;
    }
    ++i;
    // A row is kept only once its LF is read. Text ending in a comma or without a final line end
    // leaves the row unfinished, and the check after the loop reports it.
    rows.push_back(std::move(row));
    row.clear();
  }
  // Empty text gives no rows and passes.
  EXPECT_TRUE(row.empty()) << "the last row has no line end";
  return rows;
}

// An index of indexes down to a sitemap whose pages carry every extension,
// under prefixes other than the usual ones, one as the default namespace,
// and the shapes met in the wild that give nothing: an image without loc, an
// alternate without hreflang, the usual prefix bound to another namespace.
struct ExtensionSite {
  // The server is declared before the addresses, and the constructor body reads its base address
  // to build them.
  SiteServer site;
  // These are the full addresses of the four documents, in the form the program should report them
  // in the sitemap and indexes columns.
  std::string top, middle, pages, direct;
  ExtensionSite() {
    top = site.Url("/top.xml");
    middle = site.Url("/middle.xml");
    pages = site.Url("/pages.xml.gz");
    direct = site.Url("/direct.xml");
    // top lists middle and direct, so pages sits two indexes deep and direct one deep. The
    // expected indexes values in both tests follow from this nesting.
    site.Serve("/top.xml", Index({middle, direct}));
    site.Serve("/middle.xml", Index({pages}));
    // The image prefix here is bound to a foreign namespace, so this page must come out with no
    // image at all and nothing counted as skipped.
    site.Serve("/direct.xml",
               "<urlset xmlns:image=\"https://example.com/not-the-image-namespace\">"
               "<url><loc>https://e.com/plain</loc><lastmod>2024-01-01</lastmod>"
               "<image:image><image:loc>https://e.com/not-an-image.png</image:loc></image:image>"
               "</url></urlset>");
    // The document is served gzipped. It holds two pages: full, with every extension, and bare,
    // with none. full has three alternates, one of them without hreflang. It has three images: one
    // without loc, and one under the image namespace declared as default.
    site.Serve(
        "/pages.xml.gz",
        Gzip("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\"\n"
             "  xmlns:i=\"http://www.google.com/schemas/sitemap-image/1.1\"\n"
             "  xmlns:vid=\"http://www.google.com/schemas/sitemap-video/1.1\"\n"
             "  xmlns:nw=\"http://www.google.com/schemas/sitemap-news/0.9\"\n"
             "  xmlns:html=\"http://www.w3.org/1999/xhtml\">\n"
             "<url><loc>https://e.com/full</loc>\n"
             "  <html:link rel=\"alternate\" hreflang=\"de\" href=\"https://e.com/de/full\"/>\n"
             "  <html:link rel=\"alternate\" hreflang=\"x-default\" href=\"/full\"/>\n"
             "  <html:link rel=\"alternate\" href=\"https://e.com/no-language\"/>\n"
             "  <i:image><i:loc>https://e.com/1.png</i:loc><i:title>One</i:title>"
             "<i:caption>Cap, \"quoted\"\nsecond line</i:caption></i:image>\n"
             "  <i:image><i:title>no loc</i:title></i:image>\n"
             "  <image xmlns=\"http://www.google.com/schemas/sitemap-image/1.1\">"
             "<loc>https://e.com/2.png</loc></image>\n"
             "  <vid:video><vid:thumbnail_loc>https://e.com/t.jpg</vid:thumbnail_loc>"
             "<vid:title>Clip</vid:title><vid:description>About &amp; more</vid:description>"
             "<vid:content_loc>https://e.com/c.mp4</vid:content_loc>"
             "<vid:player_loc>https://e.com/player?id=1</vid:player_loc>"
             "<vid:duration>600</vid:duration>"
             "<vid:publication_date>2024-02-03T04:05:06+08:00</vid:publication_date></vid:video>\n"
             "  <nw:news><nw:publication><nw:name>The Paper</nw:name>"
             "<nw:language>zh-cn</nw:language></nw:publication>"
             "<nw:publication_date>2024-05-06</nw:publication_date>"
             "<nw:title>\xE6\xA0\x87\xE9\xA2\x98</nw:title></nw:news>\n"
             "</url>\n"
             "<url><loc>https://e.com/bare</loc></url>\n"
             "</urlset>\n"));
  }
};

TEST(RecordFieldsTest, CsvCarriesEveryExtensionInFixedColumns) {
  ExtensionSite s;
  // --crlf makes rows end in CR LF, which ReadCsv accepts alongside LF.
  const Result result = RunProgram({"--concurrency", "1", "--crlf", "--format", "csv", s.top});
  EXPECT_EQ(result.status, 0) << result.err;
  // The two left out are noted; the foreign image is no extension at all.
  EXPECT_TRUE(Contains(result.err,
                       "skipped 2 images, videos or alternate links without an "
                       "address or language"))
      << result.err;
  const std::vector<std::vector<std::string>> rows = ReadCsv(result.out);
  // One header row plus the three pages full, bare and plain.
  ASSERT_EQ(rows.size(), 4u) << result.out;
  const std::vector<std::string> columns = {"loc",
                                            "lastmod",
                                            "changefreq",
                                            "priority",
                                            "sitemap",
                                            "indexes",
                                            "image_loc",
                                            "image_title",
                                            "image_caption",
                                            "video_content_loc",
                                            "video_player_loc",
                                            "video_thumbnail_loc",
                                            "video_title",
                                            "video_description",
                                            "video_duration",
                                            "video_publication_date",
                                            "news_publication_name",
                                            "news_publication_language",
                                            "news_publication_date",
                                            "news_title",
                                            "alternate_hreflang",
                                            "alternate_href"};
  ASSERT_EQ(rows[0], columns);
  std::map<std::string, std::map<std::string, std::string>> pages;
  for (size_t r = 1; r < rows.size(); ++r) {
    ASSERT_EQ(rows[r].size(), columns.size()) << r;
    // pages maps each row's first column, its loc, to a map from column name to value, so the
    // later checks do not depend on row order.
    for (size_t c = 0; c < columns.size(); ++c) pages[rows[r][0]][columns[c]] = rows[r][c];
  }
  // Several values in one column are joined with "@@" in document order. The second image has no
  // title or caption, yet "One@@" keeps its empty slot, so values line up by position across
  // columns. The image without loc and the alternate without hreflang are absent. The relative
  // href "/full" comes out resolved against the site's address.
  const std::map<std::string, std::string> full = {
      {"loc", "https://e.com/full"},
      {"lastmod", ""},
      {"changefreq", ""},
      {"priority", ""},
      {"sitemap", s.pages},
      {"indexes", s.top + "@@" + s.middle},
      {"image_loc", "https://e.com/1.png@@https://e.com/2.png"},
      {"image_title", "One@@"},
      {"image_caption", "Cap, \"quoted\"\nsecond line@@"},
      {"video_content_loc", "https://e.com/c.mp4"},
      {"video_player_loc", "https://e.com/player?id=1"},
      {"video_thumbnail_loc", "https://e.com/t.jpg"},
      {"video_title", "Clip"},
      {"video_description", "About & more"},
      {"video_duration", "600"},
      {"video_publication_date", "2024-02-03T04:05:06+08:00"},
      {"news_publication_name", "The Paper"},
      {"news_publication_language", "zh-cn"},
      {"news_publication_date", "2024-05-06"},
      {"news_title", "\xE6\xA0\x87\xE9\xA2\x98"},
      {"alternate_hreflang", "de@@x-default"},
      {"alternate_href", "https://e.com/de/full@@" + s.site.Url("/full")}};
  EXPECT_EQ(pages["https://e.com/full"], full);
  // Pages without extensions: the sitemap and its indexes, the rest empty.
  for (const auto& [loc, sitemap, indexes] :
       {std::tuple{"https://e.com/bare", s.pages, s.top + "@@" + s.middle},
        std::tuple{"https://e.com/plain", s.direct, s.top}}) {
    SCOPED_TRACE(loc);
    const std::map<std::string, std::string>& page = pages[loc];
    for (const auto& [column, value] : page) {
      // lastmod is left unchecked here: plain carries 2024-01-01 and bare has none. Every other
      // column except sitemap and indexes must be empty.
      if (column == "loc" || column == "lastmod") continue;
      EXPECT_EQ(value, column == "sitemap"   ? sitemap
                       : column == "indexes" ? indexes
                                             : "")
          << column;
    }
  }
}

TEST(RecordFieldsTest, JsonlCarriesEveryExtensionAsArraysAndObjects) {
  ExtensionSite s;
  const Result result = RunProgram({"--concurrency", "1", "--format", "jsonl", s.top});
  EXPECT_EQ(result.status, 0) << result.err;
  // Records are keyed by loc, so a page written twice would keep only its last record and make the
  // size check fail.
  std::map<std::string, nlohmann::json> pages;
  for (const std::string& line : Lines(result.out)) {
    nlohmann::json record;
    ASSERT_NO_THROW(record = nlohmann::json::parse(line)) << line;
    pages[record["loc"].get<std::string>()] = record;
  }
  ASSERT_EQ(pages.size(), 3u) << result.out;
  // Missing scalar fields are null rather than absent. Lists are arrays and news is a single
  // object. The second image keeps loc with null title and caption, while the skipped image and
  // alternate are not in the record at all.
  const nlohmann::json full = {
      {"loc", "https://e.com/full"},
      {"lastmod", nullptr},
      {"changefreq", nullptr},
      {"priority", nullptr},
      {"sitemap", s.pages},
      {"indexes", {s.top, s.middle}},
      {"images",
       {{{"loc", "https://e.com/1.png"},
         {"title", "One"},
         {"caption", "Cap, \"quoted\"\nsecond line"}},
        {{"loc", "https://e.com/2.png"}, {"title", nullptr}, {"caption", nullptr}}}},
      {"videos",
       {{{"content_loc", "https://e.com/c.mp4"},
         {"player_loc", "https://e.com/player?id=1"},
         {"thumbnail_loc", "https://e.com/t.jpg"},
         {"title", "Clip"},
         {"description", "About & more"},
         {"duration", "600"},
         {"publication_date", "2024-02-03T04:05:06+08:00"}}}},
      {"news",
       {{"publication_name", "The Paper"},
        {"publication_language", "zh-cn"},
        {"publication_date", "2024-05-06"},
        {"title", "\xE6\xA0\x87\xE9\xA2\x98"}}},
      {"alternates",
       {{{"hreflang", "de"}, {"href", "https://e.com/de/full"}},
        {{"hreflang", "x-default"}, {"href", s.site.Url("/full")}}}}};
  // dump(1) prints the actual record, indented, when it differs.
  EXPECT_EQ(pages["https://e.com/full"], full) << pages["https://e.com/full"].dump(1);
  const nlohmann::json empty = nlohmann::json::array();
  // Pages without extensions still name the indexes above them: bare sits under top and middle,
  // plain under top alone.
  for (const auto& [loc, indexes] :
       {std::pair{"https://e.com/bare", nlohmann::json{s.top, s.middle}},
        std::pair{"https://e.com/plain", nlohmann::json{s.top}}}) {
    SCOPED_TRACE(loc);
    const nlohmann::json& page = pages[loc];
    EXPECT_EQ(page["indexes"], indexes);
    EXPECT_EQ(page["images"], empty);
    EXPECT_EQ(page["videos"], empty);
    // news is null when absent, unlike the other extensions, which are empty arrays.
    EXPECT_TRUE(page["news"].is_null());
    EXPECT_EQ(page["alternates"], empty);
  }

  // txt stays one page address a line.
  const Result txt = RunProgram({"--concurrency", "1", s.top});
  // In txt only the page addresses appear, one per line and nothing else, with plain coming first,
  // then full and bare.
  EXPECT_EQ(txt.out, "https://e.com/plain\nhttps://e.com/full\nhttps://e.com/bare\n");
}

}  // namespace
}  // namespace sl
