#include "sitemap/document_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gzip_helper.h"

namespace sl {
namespace {

using testing_sitemap::Gzip;

// Entries as "P loc|lastmod|changefreq|priority" (pages) or "S ..." (sitemaps).
class Recorder final : public DocumentSink {
 public:
  void Page(const SitemapEntry& e) override { lines.push_back("P " + Join(e)); }
  void Sitemap(const SitemapEntry& e) override { lines.push_back("S " + Join(e)); }
  std::vector<std::string> lines;

 private:
  static std::string Join(const SitemapEntry& e) {
    std::string out = e.loc;
    if (!e.lastmod.empty() || !e.changefreq.empty() || !e.priority.empty()) {
      out += "|" + e.lastmod + "|" + e.changefreq + "|" + e.priority;
    }
    return out;
  }
};

struct Outcome {
  std::vector<std::string> entries;
  bool ok = false;
  std::string error;
  DocumentKind kind = DocumentKind::kUnknown;
};

// Feeds the document in pieces of `piece` bytes (0: at once).
Outcome Parse(std::string_view document, size_t piece = 0, uint64_t maxSize = 1 << 30,
              bool addressesOnly = false) {
  Recorder recorder;
  DocumentParser parser(recorder, maxSize, addressesOnly);
  bool ok = true;
  const size_t step = piece == 0 ? std::max<size_t>(document.size(), 1) : piece;
  for (size_t at = 0; ok && at < document.size(); at += step) {
    const std::string_view part = document.substr(at, step);
    ok = parser.Feed(std::span(reinterpret_cast<const uint8_t*>(part.data()), part.size()));
  }
  ok = ok && parser.Finish();
  return {recorder.lines, ok, parser.Error(), parser.Kind()};
}

struct FormatCase {
  const char* name;
  std::string document;
  DocumentKind kind;
  std::vector<std::string> entries;
};

std::vector<FormatCase> FormatCases() {
  return {
      {"urlset with fields, CDATA, references and blanks",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\"\n"
       "        xmlns:image=\"http://www.google.com/schemas/sitemap-image/1.1\">\n"
       "<url><loc>\n  https://e.com/a?x=1&amp;y=2  \n</loc><lastmod>2024-05-01</lastmod>"
       "<changefreq>daily</changefreq><priority>0.8</priority></url>\n"
       "<url><loc><![CDATA[https://e.com/b?x=1&y=<2>]]></loc>"
       "<image:image><image:loc>https://e.com/picture.png</image:loc></image:image></url>\n"
       "<url><loc>https://e.com/&#x4E2D;&#25991;</loc></url>\n"
       "<url><lastmod>2024-01-01</lastmod></url>\n"
       "</urlset>",
       DocumentKind::kUrlSet,
       {"P https://e.com/a?x=1&y=2|2024-05-01|daily|0.8", "P https://e.com/b?x=1&y=<2>",
        "P https://e.com/\xE4\xB8\xAD\xE6\x96\x87"}},
      {"declared prefix",
       "<sm:urlset xmlns:sm=\"http://www.sitemaps.org/schemas/sitemap/0.9\">"
       "<sm:url><sm:loc>https://e.com/p</sm:loc><sm:priority>1.0</sm:priority></sm:url>"
       "</sm:urlset>",
       DocumentKind::kUrlSet,
       {"P https://e.com/p|||1.0"}},
      {"undeclared prefix, leading blanks and a byte-order mark",
       "\xEF\xBB\xBF \r\n\t<?xml version=\"1.0\"?><x:urlset><x:url><x:loc>https://e.com/u</x:loc>"
       "</x:url></x:urlset>",
       DocumentKind::kUrlSet,
       {"P https://e.com/u"}},
      {"sitemap index",
       "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">"
       "<sitemap><loc>https://e.com/s1.xml.gz</loc><lastmod>2024-02-02</lastmod></sitemap>"
       "<sitemap><loc>/relative.xml</loc></sitemap></sitemapindex>",
       DocumentKind::kSitemapIndex,
       {"S https://e.com/s1.xml.gz|2024-02-02||", "S /relative.xml"}},
      {"text with a byte-order mark, CR LF and blank lines",
       "\xEF\xBB\xBFhttps://e.com/1\r\n\r\n  https://e.com/2  \nHTTP://e.com/3",
       DocumentKind::kText,
       {"P https://e.com/1", "P https://e.com/2", "P HTTP://e.com/3"}},
      {"RSS 2.0",
       "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:atom=\"http://www.w3.org/2005/Atom\">"
       "<channel><title>t</title><link>https://e.com/</link>"
       "<atom:link href=\"https://e.com/feed\" rel=\"self\"/>"
       "<item><title>one</title><link>https://e.com/one</link>"
       "<pubDate>Mon, 01 Jan 2024 00:00:00 GMT</pubDate></item>"
       "<item><link>https://e.com/two</link></item></channel></rss>",
       DocumentKind::kRss,
       {"P https://e.com/one|Mon, 01 Jan 2024 00:00:00 GMT||", "P https://e.com/two"}},
      {"Atom",
       "<feed xmlns=\"http://www.w3.org/2005/Atom\"><link href=\"https://e.com/\"/>"
       "<entry><link rel=\"self\" href=\"https://e.com/self\"/>"
       "<link rel=\"alternate\" href=\"https://e.com/a1\"/><published>2023</published>"
       "<updated>2024-03-03T00:00:00Z</updated></entry>"
       "<entry><link href=\"https://e.com/a2\"/></entry></feed>",
       DocumentKind::kAtom,
       {"P https://e.com/a1|2024-03-03T00:00:00Z||", "P https://e.com/a2"}},
  };
}

TEST(DocumentParserTest, ReadsEveryFormatWholeInPiecesAndGzipped) {
  for (const FormatCase& c : FormatCases()) {
    SCOPED_TRACE(c.name);
    const std::string gzipped = Gzip(c.document);
    for (const std::string* document : {&c.document, &gzipped}) {
      for (size_t piece : {size_t{0}, size_t{1}, size_t{7}}) {
        SCOPED_TRACE(piece);
        const Outcome outcome = Parse(*document, piece);
        EXPECT_TRUE(outcome.ok) << outcome.error;
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(outcome.entries, c.entries);
      }
    }
  }
}

// Without the other fields every format still yields the same addresses.
TEST(DocumentParserTest, AddressesOnly) {
  for (const FormatCase& c : FormatCases()) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> expected;
    for (const std::string& entry : c.entries) expected.push_back(entry.substr(0, entry.find('|')));
    const Outcome outcome = Parse(c.document, 3, 1 << 30, true);
    EXPECT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.entries, expected);
  }
}

TEST(DocumentParserTest, GzipInsideGzipAndConcatenatedMembers) {
  const std::string a = "<urlset><url><loc>https://e.com/a</loc></url>";
  const std::string b = "<url><loc>https://e.com/b</loc></url></urlset>";
  Outcome outcome = Parse(Gzip(Gzip(a + b)), 5);
  EXPECT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(outcome.entries, (std::vector<std::string>{"P https://e.com/a", "P https://e.com/b"}));
  outcome = Parse(Gzip(a) + Gzip(b));
  EXPECT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(outcome.entries.size(), 2u);
  EXPECT_FALSE(Parse(Gzip(Gzip(Gzip(a + b)))).ok);
}

// A fault half-way keeps what came before it and says where it is.
TEST(DocumentParserTest, FaultsKeepTheEntriesBeforeThem) {
  struct Case {
    const char* name;
    std::string document;
    size_t entries;
    const char* error;
  };
  const std::string good = "<urlset>\n<url><loc>https://e.com/1</loc></url>\n";
  const std::string gzipped = Gzip(good + "<url><loc>https://e.com/2</loc></url></urlset>");
  const std::vector<Case> cases = {
      {"mismatched tag", good + "<url><loc>https://e.com/2</lc></url>\n</urlset>", 1,
       "XML error at line 3, column 28: mismatched tag"},
      {"cut short", good + "<url><loc>https://e.com/2</loc></url><url>", 2, "XML error at line 3"},
      {"undefined entity", good + "<url><loc>https://e.com/&nbsp;</loc></url></urlset>", 1,
       "undefined entity"},
      {"line numbers count skipped leading lines", "\n\n" + good + "</x></urlset>", 1,
       "at line 5, column 3"},
      {"not a sitemap", "<!DOCTYPE html><html><body>404</body></html>", 0,
       "root element is <html>"},
      {"text with a line that is no address", "https://e.com/1\nhttps://e.com/2\n<p>\n", 2,
       "line 3 is not an http or https address"},
      {"text naming a local file", "https://e.com/1\nfile:///etc/passwd\n", 1, "line 2"},
      {"empty", "", 0, "empty"},
      {"blanks only", " \r\n ", 0, "empty"},
      {"gzip cut short", gzipped.substr(0, gzipped.size() - 12), 2, "gzip"},
      {"gzip corrupt", "\x1F\x8B" + std::string(40, 'x'), 0, "gzip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t piece : {size_t{0}, size_t{3}}) {
      const Outcome outcome = Parse(c.document, piece);
      EXPECT_FALSE(outcome.ok);
      EXPECT_NE(outcome.error.find(c.error), std::string::npos) << outcome.error;
      EXPECT_EQ(outcome.entries.size(), c.entries);
    }
  }
}

// A small compressed document that decompresses to far more than allowed
// stops at the limit, keeping what came before it.
TEST(DocumentParserTest, SizeLimitCutsGzipBombs) {
  std::string document = "<urlset><url><loc>https://e.com/first</loc></url>";
  document.append(8 << 20, ' ');
  document += "<url><loc>https://e.com/late</loc></url></urlset>";
  const std::string bomb = Gzip(document);
  ASSERT_LT(bomb.size(), 64u * 1024);
  const Outcome cut = Parse(bomb, 4096, 1 << 20);
  EXPECT_FALSE(cut.ok);
  EXPECT_NE(cut.error.find("larger than the size limit of 1048576 bytes"), std::string::npos)
      << cut.error;
  EXPECT_EQ(cut.entries, std::vector<std::string>{"P https://e.com/first"});
  // The same limit on the plain document, and a limit the document fits in.
  EXPECT_FALSE(Parse(document, 0, 1 << 20).ok);
  EXPECT_TRUE(Parse(bomb, 4096, document.size()).ok);
}

// A line break or other control inside an address cannot start a line of
// output of its own.
TEST(DocumentParserTest, ControlsInsideAddressesAreEscaped) {
  const Outcome outcome = Parse(
      "<urlset><url><loc><![CDATA[ https://e.com/a\nhttps://evil.example/\t ]]></loc></url>"
      "<url><loc>https://e.com/b&#13;&#10;x</loc></url></urlset>");
  EXPECT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(outcome.entries, (std::vector<std::string>{"P https://e.com/a%0Ahttps://evil.example/",
                                                       "P https://e.com/b%0D%0Ax"}));
  const Outcome text = Parse("https://e.com/c\rd\n");
  EXPECT_EQ(text.entries, std::vector<std::string>{"P https://e.com/c%0Dd"});
}

// Entities that expand to far more than the document are refused.
TEST(DocumentParserTest, EntityExpansionIsBounded) {
  std::string document = "<?xml version=\"1.0\"?><!DOCTYPE urlset [<!ENTITY a0 \"lol\">";
  for (int level = 1; level <= 10; ++level) {
    document += "<!ENTITY a" + std::to_string(level) + " \"";
    for (int k = 0; k < 10; ++k) document += "&a" + std::to_string(level - 1) + ";";
    document += "\">";
  }
  for (const char* body : {"]><urlset><url><loc>https://e.com/&a10;</loc></url></urlset>",
                           "]><feed><entry><link href=\"https://e.com/&a10;\"/></entry></feed>"}) {
    const Outcome outcome = Parse(document + body);
    EXPECT_FALSE(outcome.ok) << body;
    EXPECT_TRUE(outcome.entries.empty()) << body;
  }
}

TEST(DocumentParserTest, OverlongFieldsFailInsteadOfGrowing) {
  const std::string huge(100 * 1024, 'a');
  EXPECT_FALSE(Parse("<urlset><url><loc>https://e.com/" + huge + "</loc></url></urlset>").ok);
  EXPECT_FALSE(Parse("https://e.com/" + huge + "\n").ok);
}

// The parser loads no external entity: a document naming a local file gets
// nothing of it.
TEST(DocumentParserTest, ExternalEntitiesAreNotLoaded) {
  const Outcome outcome = Parse(
      "<?xml version=\"1.0\"?><!DOCTYPE urlset [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>"
      "<urlset><url><loc>https://e.com/&x;</loc></url></urlset>");
  for (const std::string& entry : outcome.entries) EXPECT_EQ(entry, "P https://e.com/");
}

}  // namespace
}  // namespace sl
