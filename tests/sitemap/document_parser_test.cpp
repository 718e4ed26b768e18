/*
 * Runs DocumentParser over sitemaps, sitemap indexes, text lists, RSS and Atom, plain and gzipped,
 * fed whole or in small pieces. The parser reports entries to a DocumentSink. Recorder and
 * ExtensionRecorder flatten those entries into strings, so one vector comparison checks a whole
 * result. Parse and ParseExtensions build the parser with a size limit, an addresses-only flag and
 * the document's own address, or none for a local file. They call Feed per piece until one returns
 * false, then Finish, and afterwards read Error, Kind and the description of Skipped. Errors are
 * expected to keep the entries reported before them.
 */
#include "sitemap/document_parser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/gzip.h"
#include "support/temp_dir.h"

namespace sl {
namespace {

using test::Gzip;

// Entries as "P loc|lastmod|changefreq|priority" (pages) or "S ..." (sitemaps).
class Recorder final : public DocumentSink {
 public:
  // The "P" and "S" prefixes show which callback the parser chose for an entry.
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

// The whole result of one parse; note is built by DescribeSkipped, and the cases expect an empty
// note when nothing was skipped.
struct Outcome {
  std::vector<std::string> entries;
  bool ok = false;
  std::string error;
  DocumentKind kind = DocumentKind::kUnknown;
  std::string note;  // what was skipped
};

// Feeds the document in pieces of `piece` bytes (0: at once).
Outcome Parse(std::string_view document, size_t piece = 0, uint64_t maxSize = 1 << 30,
              bool addressesOnly = false, const char* address = nullptr) {
  Recorder recorder;
  DocumentParser parser(recorder, maxSize, addressesOnly,
                        address ? ParseHttpAddress(address) : std::nullopt);
  bool ok = true;
  // A piece of 0 means one Feed with the whole document; the max with 1 keeps the step nonzero,
  // and an empty document gets no Feed at all and goes straight to Finish.
  const size_t step = piece == 0 ? std::max<size_t>(document.size(), 1) : piece;
  for (size_t at = 0; ok && at < document.size(); at += step) {
    const std::string_view part = document.substr(at, step);
    // Feeding stops at the first false from Feed, and Finish is called only if every Feed
    // succeeded; Error is read in either case.
    ok = parser.Feed(std::span(reinterpret_cast<const uint8_t*>(part.data()), part.size()));
  }
  ok = ok && parser.Finish();
  return {recorder.lines, ok, parser.Error(), parser.Kind(), DescribeSkipped(parser.Skipped())};
}

struct FormatCase {
  const char* name;
  std::string document;
  DocumentKind kind;
  std::vector<std::string> entries;
};

// In the first case, the url with only a lastmod gives no entry and image:loc is not taken for a
// page. An entity reference and CDATA both reach loc as their characters, and the blanks and
// newlines around the first loc are trimmed.
std::vector<FormatCase> FormatCases() {
  // In the feeds only items and entries give pages. The channel's link and the rel=self atom:link
  // are not entries. An Atom entry's self link is passed over for its alternate link, and updated,
  // not published, fills lastmod. RSS pubDate fills lastmod as written.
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
    // The gzipped form is recognised from its bytes alone: Parse gives the parser no file name or
    // content type.
    for (const std::string* document : {&c.document, &gzipped}) {
      // Pieces of 1 and 7 bytes split tags, references, the byte-order mark and the gzip header
      // across Feed calls, so each result checks that partial input is carried from one call to
      // the next.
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
    // The expected address is the entry up to its first "|"; find gives npos when there is none,
    // and substr then keeps the whole entry.
    for (const std::string& entry : c.entries) expected.push_back(entry.substr(0, entry.find('|')));
    const Outcome outcome = Parse(c.document, 3, 1 << 30, true);
    EXPECT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.entries, expected);
  }
}

// A gzip stream inside a gzip stream is unpacked twice, and two concatenated members are read as
// one stream, here with the urlset split between them; three layers are an error.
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
      {"text in which no line is an address", "# not found\nsorry\n", 0,
       "not a list of addresses: no line is an http or https address"},
      {"empty", "", 0, "empty"},
      {"blanks only", " \r\n ", 0, "empty"},
      {"gzip cut short", gzipped.substr(0, gzipped.size() - 12), 2, "gzip"},
      {"gzip corrupt", "\x1F\x8B" + std::string(40, 'x'), 0, "gzip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case also runs in 3-byte pieces, so the message and the entry count must not depend on
    // where the pieces end.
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
  // 8 << 20 is 8 MiB of blanks between the entries. They compress to under 64 KiB, as asserted
  // next. The limit below is 1 << 20, 1048576 bytes, so the cut falls inside the blanks, after the
  // first entry and before the late one.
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
  // A small document whose gzip form is larger than itself fits a limit of
  // its own size, whatever pieces it comes in.
  const std::string small = "https://e.com/s\n";
  for (size_t piece : {size_t{0}, size_t{1}}) {
    const Outcome fits = Parse(Gzip(small), piece, small.size());
    EXPECT_TRUE(fits.ok) << fits.error;
  }
  // Padding that never ends is cut although it decompresses to nothing.
  const Outcome padded = Parse(Gzip(small) + std::string(300 * 1024, '\0'), 4096, 64 * 1024);
  EXPECT_FALSE(padded.ok);
  EXPECT_EQ(padded.entries, std::vector<std::string>{"P https://e.com/s"});
  EXPECT_NE(padded.error.find("larger than the size limit"), std::string::npos) << padded.error;
}

// A line break or other control inside an address cannot start a line of
// output of its own.
TEST(DocumentParserTest, ControlsInsideAddressesAreEscaped) {
  // The CDATA newline and the &#13;&#10; references become %0A and %0D%0A, and the blank and tab
  // at the ends are trimmed. In a text list a lone CR does not end the line and is encoded as %0D.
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
  // a0 is "lol" and each of a1 to a10 holds ten references to the level below, so &a10; would
  // expand to 10^10 copies, 3 * 10^10 bytes.
  std::string document = "<?xml version=\"1.0\"?><!DOCTYPE urlset [<!ENTITY a0 \"lol\">";
  for (int level = 1; level <= 10; ++level) {
    document += "<!ENTITY a" + std::to_string(level) + " \"";
    for (int k = 0; k < 10; ++k) document += "&a" + std::to_string(level - 1) + ";";
    document += "\">";
  }
  // The reference is tried once in element text and once in an attribute value, and in neither
  // place may an entry appear.
  for (const char* body : {"]><urlset><url><loc>https://e.com/&a10;</loc></url></urlset>",
                           "]><feed><entry><link href=\"https://e.com/&a10;\"/></entry></feed>"}) {
    const Outcome outcome = Parse(document + body);
    EXPECT_FALSE(outcome.ok) << body;
    EXPECT_TRUE(outcome.entries.empty()) << body;
  }
}

// Entries and lines that give no page address are skipped, counted and
// described in one note; the rest of the document is read.
TEST(DocumentParserTest, WhatGivesNoPageIsSkippedAndCounted) {
  struct Case {
    const char* name;
    std::string document;
    const char* address;  // the document's own, or none (a local file)
    std::vector<std::string> entries;
    const char* note;
    const char* addressesOnlyNote = nullptr;  // when it differs: fields not read are not measured
  };
  // 100 KiB of 'a', over the 65536-byte field limit named in the notes.
  const std::string huge(100 * 1024, 'a');
  // The first case skips "# comment", "<p>", the file URL and "/rel", 4 lines with the blank one
  // not counted. In the over-long loc and lastmod case, entry 2 is kept without its lastmod. With
  // addressesOnly set lastmod is not read, so its note counts 1 field instead of 2. A sitemap or
  // url whose own text is the address reads it like a loc, but a loc beside such text wins. A guid
  // marked isPermaLink="false" gives no page, and a link is preferred over a guid.
  const std::vector<Case> cases = {
      {"text with comments, junk and a local file",
       "https://p.test/1\n# comment\nhttps://p.test/2\n\n<p>\nfile:///etc/passwd\n/rel\n",
       nullptr,
       {"P https://p.test/1", "P https://p.test/2"},
       "skipped 4 lines that are not http or https addresses (the first: line 2)"},
      {"an over-long text line",
       "https://e.com/1\nhttps://e.com/" + huge + "\nhttps://e.com/3\n",
       nullptr,
       {"P https://e.com/1", "P https://e.com/3"},
       "skipped 1 field longer than 65536 bytes (the first: line 2, column 1)"},
      {"an over-long loc and lastmod",
       "<urlset>\n<url><loc>https://e.com/" + huge +
           "</loc></url>\n<url><loc>https://e.com/2</loc>"
           "<lastmod>" +
           huge + "</lastmod></url>\n<url><loc>https://e.com/3</loc></url></urlset>",
       nullptr,
       {"P https://e.com/2", "P https://e.com/3"},
       "skipped 2 fields longer than 65536 bytes (the first: line 2, column 6)",
       "skipped 1 field longer than 65536 bytes (the first: line 2, column 6)"},
      {"relative page addresses resolved against the document",
       "<urlset><url><loc>/rel/page</loc></url><url><loc> sib.html</loc></url>"
       "<url><loc>../up?q=1#top</loc></url><url><loc>//other.test/x</loc></url>"
       "<url><loc>https://abs.test/</loc></url></urlset>",
       "https://e.com/dir/sitemap.xml",
       {"P https://e.com/rel/page", "P https://e.com/dir/sib.html", "P https://e.com/up?q=1",
        "P https://other.test/x", "P https://abs.test/"},
       ""},
      {"relative page addresses in a local file",
       "<urlset><url><loc>/rel/page</loc></url><url><loc>sib.html</loc></url>"
       "<url><loc>https://abs.test/</loc></url></urlset>",
       nullptr,
       {"P https://abs.test/"},
       "skipped 2 relative addresses (a local document has no address to resolve them against)"},
      {"page addresses of other schemes",
       "<urlset><url><loc>javascript:void(0)</loc></url><url><loc>mailto:a@e.com</loc></url>"
       "<url><loc>ftp://e.com/f</loc></url><url><loc>data:text/html,x</loc></url>"
       "<url><loc>https://e.com/ok</loc></url></urlset>",
       "https://e.com/sitemap.xml",
       {"P https://e.com/ok"},
       "skipped 4 page addresses that are not http or https"},
      {"Unicode spaces around addresses",
       "<urlset><url><loc>\xC2\xA0https://e.com/nbsp\xE3\x80\x80</loc></url>"
       "<url><loc>&#x2003;&#xFEFF;https://e.com/em&#x200B;&#xA0;</loc>"
       "<lastmod>\xE2\x80\x89"
       "2024-01-01\xC2\xA0</lastmod></url></urlset>",
       nullptr,
       {"P https://e.com/nbsp", "P https://e.com/em|2024-01-01||"},
       ""},
      {"Unicode spaces around text lines",
       "https://e.com/1\xC2\xA0\n\xE2\x80\x8Bhttps://e.com/2\xEF\xBB\xBF\n\xE3\x80\x80\n",
       nullptr,
       {"P https://e.com/1", "P https://e.com/2"},
       ""},
      {"index and urlset entries that hold the address as their own text",
       "<sitemapindex>\n<sitemap>https://e.com/s1.xml</sitemap>\n"
       "<sitemap>\n  https://e.com/s2.xml\n  <lastmod>2024</lastmod>\n</sitemap>\n"
       "<sitemap>not an address</sitemap><sitemap/></sitemapindex>",
       nullptr,
       {"S https://e.com/s1.xml", "S https://e.com/s2.xml|2024||"},
       "skipped 2 entries without an address"},
      {"urlset entries without loc",
       "<urlset><url> https://e.com/own </url><url><lastmod>2024</lastmod></url>"
       "<url><loc>https://e.com/loc</loc>https://e.com/ignored</url></urlset>",
       nullptr,
       {"P https://e.com/own", "P https://e.com/loc"},
       "skipped 1 entry without an address"},
      {"RSS items with a guid",
       "<rss version=\"2.0\"><channel><link>https://e.com/</link>"
       "<item><guid>https://e.com/guid</guid></item>"
       "<item><guid isPermaLink=\"true\">/relative-guid</guid></item>"
       "<item><guid isPermaLink=\"false\">1234</guid></item>"
       "<item><guid>https://e.com/not-this</guid><link>https://e.com/link</link></item>"
       "<item><title>nothing</title></item></channel></rss>",
       "https://e.com/feed.rss",
       {"P https://e.com/guid", "P https://e.com/relative-guid", "P https://e.com/link"},
       "skipped 2 entries without an address"},
      {"Atom with xml:base at every level",
       "<feed xmlns=\"http://www.w3.org/2005/Atom\" xml:base=\"https://blog.test/en/\">"
       "<entry xml:base=\"posts/\"><link href=\"one.html\"/></entry>"
       "<entry><link href=\"/two\"/></entry>"
       "<entry><link xml:base=\"https://other.test/a/\" href=\"three\"/></entry>"
       "<entry><link href=\"four\" xml:base=\"file:///tmp/\"/></entry>"
       "<entry><link rel=\"self\" href=\"https://e.com/self\"/></entry></feed>",
       "https://e.com/feed.atom",
       {"P https://blog.test/en/posts/one.html", "P https://blog.test/two",
        "P https://other.test/a/three"},
       "skipped 1 relative address (a local document has no address to resolve them against); "
       "1 entry without an address"},
      {"RSS and Atom links resolved against the document",
       "<rss><channel><item><link>item.html</link></item></channel></rss>",
       "https://e.com/news/feed.xml",
       {"P https://e.com/news/item.html"},
       ""},
  };
  // In the Atom case xml:base nests, with the entry's "posts/" resolved against the feed's base,
  // and it applies even when written after href. The fourth link, based on a file URL, and the
  // self-only entry account for the note's two counts.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t piece : {size_t{0}, size_t{5}}) {
      for (bool addressesOnly : {false, true}) {
        // Every case runs whole and in 5-byte pieces, each with and without addressesOnly; the
        // modes differ only in the fields after the first "|" and, where addressesOnlyNote is set,
        // the note.
        const Outcome outcome = Parse(c.document, piece, 1 << 30, addressesOnly, c.address);
        EXPECT_TRUE(outcome.ok) << outcome.error;
        std::vector<std::string> expected = c.entries;
        if (addressesOnly) {
          for (std::string& e : expected) e = e.substr(0, e.find('|'));
        }
        EXPECT_EQ(outcome.entries, expected);
        // addressesOnlyNote is used only when set; otherwise both modes must give the same note.
        EXPECT_EQ(outcome.note,
                  addressesOnly && c.addressesOnlyNote ? c.addressesOnlyNote : c.note);
      }
    }
  }
}

// Zero bytes after a whole gzip member (padding) are ignored; anything else
// after it is an error.
TEST(DocumentParserTest, GzipZeroPaddingIsIgnoredOtherTrailingBytesAreNot) {
  const std::string document = "<urlset><url><loc>https://e.com/a</loc></url></urlset>";
  struct Case {
    std::string bytes;
    const char* error;  // null: read whole
  };
  // In the second row the inner member is followed by 7 zero bytes inside the outer stream and the
  // outer member by 3, so padding is ignored at both levels. Zeros followed by a whole second
  // member count as trailing garbage, while bytes straight after a member fail the header check of
  // a next member.
  const Case cases[] = {
      {Gzip(document) + std::string(1000, '\0'), nullptr},
      {Gzip(Gzip(document) + std::string(7, '\0')) + std::string(3, '\0'), nullptr},
      {Gzip(document) + std::string(10, '\0') + "x", "gzip: trailing garbage"},
      {Gzip(document) + std::string(10, '\0') + Gzip(document), "gzip: trailing garbage"},
      {Gzip(document) + "garbage", "gzip: incorrect header check"},
  };
  for (const Case& c : cases) {
    for (size_t piece : {size_t{0}, size_t{1}, size_t{6}}) {
      SCOPED_TRACE(c.bytes.size());
      const Outcome outcome = Parse(c.bytes, piece);
      // Every row, good or bad, yields the one entry, since the whole urlset precedes any trailing
      // bytes.
      EXPECT_EQ(outcome.entries, std::vector<std::string>{"P https://e.com/a"});
      EXPECT_EQ(outcome.ok, c.error == nullptr) << outcome.error;
      if (c.error) {
        EXPECT_NE(outcome.error.find(c.error), std::string::npos) << outcome.error;
      }
    }
  }
}

// The parser loads nothing a document names: no external entity, parameter
// entity or document type of a local file reaches an entry, an error or a
// note. The file holds a declaration of an entity with a known secret, so
// that loading it in any of these ways would show.
TEST(DocumentParserTest, LocalFilesNamedByTheDocumentAreNotLoaded) {
  const test::TempDir dir;
  ASSERT_FALSE(dir.Path().empty());
  // A random number keeps the secret text from appearing anywhere but the file, so finding it in
  // an output would mean the file was read.
  const std::string secret = "local-secret-" + std::to_string(std::random_device()());
  const std::string file = dir.File("entities.dtd");
  std::ofstream(file, std::ios::binary) << "<!ENTITY secret \"" << secret << "\">\n";
  // Reading the file back first proves the secret is on disk, so the absence checks below mean
  // something.
  ASSERT_NE(test::ReadFile(file).value_or("").find(secret), std::string::npos);
  std::string uri = std::filesystem::path(file).generic_string();
  uri = "file://" + std::string(uri.starts_with("/") ? "" : "/") + uri;

  // The file as an external entity in an address, and as a parameter entity
  // or the external document type, each of which would declare `secret`.
  const auto urls = [](const std::string& reference) {
    return "<urlset><url><loc>https://e.com/" + reference +
           "</loc></url><url><loc>https://e.com/after</loc></url></urlset>";
  };
  const std::string documents[] = {
      "<!DOCTYPE urlset [<!ENTITY x SYSTEM \"" + uri + "\">]>" + urls("&x;"),
      "<!DOCTYPE urlset [<!ENTITY % p SYSTEM \"" + uri + "\"> %p;]>" + urls("&secret;"),
      "<!DOCTYPE urlset SYSTEM \"" + uri + "\">" + urls("&secret;"),
  };
  for (const std::string& document : documents) {
    SCOPED_TRACE(document);
    // The XML declaration is prepended so that each DOCTYPE follows it.
    const Outcome outcome = Parse("<?xml version=\"1.0\"?>" + document);
    EXPECT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.entries,
              (std::vector<std::string>{"P https://e.com/", "P https://e.com/after"}));
    for (const std::string& said : outcome.entries) EXPECT_EQ(said.find(secret), std::string::npos);
    EXPECT_EQ(outcome.error.find(secret), std::string::npos);
    EXPECT_EQ(outcome.note.find(secret), std::string::npos);
  }
}

// A page and its extensions, one line each: "P loc", then "I loc|title|caption",
// "V content|player|thumbnail|title|description|duration|date",
// "N name|language|date|title", "A hreflang=href".
class ExtensionRecorder final : public DocumentSink {
 public:
  // A page's lines come in a fixed order, whatever the document's order: the page, its images,
  // videos, news if any, then alternates.
  void Page(const SitemapEntry& e) override {
    lines.push_back("P " + e.loc);
    for (const PageImage& i : e.images)
      lines.push_back("I " + i.loc + "|" + i.title + "|" + i.caption);
    for (const PageVideo& v : e.videos) {
      lines.push_back("V " + v.contentLoc + "|" + v.playerLoc + "|" + v.thumbnailLoc + "|" +
                      v.title + "|" + v.description + "|" + v.duration + "|" + v.publicationDate);
    }
    if (!e.news.Empty()) {
      lines.push_back("N " + e.news.publicationName + "|" + e.news.publicationLanguage + "|" +
                      e.news.publicationDate + "|" + e.news.title);
    }
    for (const PageAlternate& a : e.alternates) lines.push_back("A " + a.hreflang + "=" + a.href);
  }
  void Sitemap(const SitemapEntry& e) override {
    lines.push_back("S " + e.loc);
    // The check runs inside the callback for every index entry, so an extension attached to a
    // sitemap entry fails the test directly.
    EXPECT_TRUE(e.images.empty() && e.videos.empty() && e.alternates.empty());
  }
  std::vector<std::string> lines;
};

std::vector<std::string> ParseExtensions(std::string_view document, size_t piece,
                                         std::string* note = nullptr, bool addressesOnly = false,
                                         bool extensions = true) {
  ExtensionRecorder recorder;
  DocumentParser parser(recorder, 1 << 30, addressesOnly,
                        ParseHttpAddress("https://e.com/dir/sitemap.xml"));
  parser.SetExtensions(extensions);
  const size_t step = piece == 0 ? document.size() : piece;
  bool ok = true;
  for (size_t at = 0; ok && at < document.size(); at += step) {
    const std::string_view part = document.substr(at, step);
    ok = parser.Feed(std::span(reinterpret_cast<const uint8_t*>(part.data()), part.size()));
  }
  EXPECT_TRUE(ok && parser.Finish()) << parser.Error();
  if (note) *note = DescribeSkipped(parser.Skipped());
  return recorder.lines;
}

// Extensions are known by their namespace, whatever prefix is bound to it (or
// none, as the default namespace), and only then.
TEST(DocumentParserTest, PageExtensionsAreKnownByNamespace) {
  struct Case {
    const char* name;
    std::string document;
    std::vector<std::string> lines;
    const char* note;
  };
  // The image, video, news and XHTML namespaces are bound to the prefixes pic, v, n and h, so the
  // results show extensions are matched by namespace and not by prefix.
  const std::string urlset =
      "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\""
      " xmlns:pic=\"http://www.google.com/schemas/sitemap-image/1.1\""
      " xmlns:v=\"http://www.google.com/schemas/sitemap-video/1.1\""
      " xmlns:n=\"http://www.google.com/schemas/sitemap-news/0.9\""
      " xmlns:h=\"http://www.w3.org/1999/xhtml\">\n";
  const std::vector<Case> cases = {
      {"every extension, several images and alternates, other prefixes",
       urlset + "<url><loc>https://e.com/a</loc>"
                "<h:link rel=\"alternate\" hreflang=\"de\" href=\"https://e.com/de/a\"/>"
                "<pic:image><pic:loc> https://e.com/1.png </pic:loc><pic:title>One</pic:title>"
                "<pic:caption><![CDATA[A, \"quoted\" caption]]></pic:caption></pic:image>"
                "<pic:image><pic:loc>/img/2.png</pic:loc><pic:geo_location>x</pic:geo_location>"
                "</pic:image>"
                "<v:video><v:thumbnail_loc>https://e.com/t.jpg</v:thumbnail_loc>"
                "<v:title>Clip</v:title><v:description>Line 1\nLine 2</v:description>"
                "<v:content_loc>https://e.com/c.mp4</v:content_loc>"
                "<v:player_loc allow_embed=\"yes\">https://e.com/p?id=1&amp;x=2</v:player_loc>"
                "<v:duration>600</v:duration><v:publication_date>2024-01-02</v:publication_date>"
                "<v:tag>ignored</v:tag></v:video>"
                "<n:news><n:publication><n:name>The Paper</n:name><n:language>en</n:language>"
                "</n:publication><n:publication_date>2024-05-06</n:publication_date>"
                "<n:title>Headline &amp; more</n:title></n:news>"
                "<h:link rel=\"Alternate\" hreflang=\"x-default\" href=\"https://e.com/a\"/>"
                "<h:link rel=\"canonical\" href=\"https://e.com/c\"/>"
                "</url>\n<url><loc>https://e.com/b</loc></url></urlset>",
       {"P https://e.com/a", "I https://e.com/1.png|One|A, \"quoted\" caption",
        "I https://e.com/img/2.png||",
        "V https://e.com/c.mp4|https://e.com/p?id=1&x=2|https://e.com/t.jpg|Clip|Line 1\nLine "
        "2|600|2024-01-02",
        "N The Paper|en|2024-05-06|Headline & more", "A de=https://e.com/de/a",
        "A x-default=https://e.com/a", "P https://e.com/b"},
       ""},
      {"the default namespace on the extension itself",
       "<urlset><url><loc>https://e.com/a</loc>"
       "<image xmlns=\"http://www.google.com/schemas/sitemap-image/1.1\"><loc>https://e.com/"
       "i.png</loc><caption>c</caption></image>"
       "<link xmlns=\"http://www.w3.org/1999/xhtml\" rel=\"alternate\" hreflang=\"fr\" "
       "href=\"https://e.com/fr\"/></url></urlset>",
       {"P https://e.com/a", "I https://e.com/i.png||c", "A fr=https://e.com/fr"},
       ""},
      {"the usual prefixes bound to other namespaces, or to none",
       "<urlset xmlns:image=\"http://example.com/not-images\" xmlns:xhtml=\"urn:x\">"
       "<url><loc>https://e.com/a</loc><image:image><image:loc>https://e.com/no.png</image:loc>"
       "</image:image><video:video><video:content_loc>https://e.com/no.mp4</video:content_loc>"
       "</video:video><xhtml:link rel=\"alternate\" hreflang=\"de\" href=\"https://e.com/no\"/>"
       "</url></urlset>",
       {"P https://e.com/a"},
       ""},
      {"a binding in force only inside its element",
       urlset + "<url xmlns:pic=\"urn:other\"><loc>https://e.com/a</loc>"
                "<pic:image><pic:loc>https://e.com/no.png</pic:loc></pic:image></url>"
                "<url><loc>https://e.com/b</loc>"
                "<pic:image><pic:loc>https://e.com/yes.png</pic:loc></pic:image></url></urlset>",
       {"P https://e.com/a", "P https://e.com/b", "I https://e.com/yes.png||"},
       ""},
      {"an image without loc, a video without address, alternates without language or href",
       urlset + "<url><loc>https://e.com/a</loc>\n<pic:image><pic:title>t</pic:title></pic:image>"
                "<v:video><v:title>t</v:title></v:video>"
                "<h:link rel=\"alternate\" href=\"https://e.com/x\"/>"
                "<h:link rel=\"alternate\" hreflang=\"de\"/>"
                "<pic:image><pic:loc>https://e.com/ok.png</pic:loc></pic:image></url></urlset>",
       {"P https://e.com/a", "I https://e.com/ok.png||"},
       "skipped 4 images, videos or alternate links without an address or language (the "
       "first: line 3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Pieces of 1 and 9 bytes split namespace declarations and prefixed names, so bindings must
    // hold across Feed boundaries.
    for (size_t piece : {size_t{0}, size_t{1}, size_t{9}}) {
      std::string note;
      EXPECT_EQ(ParseExtensions(c.document, piece, &note), c.lines) << piece;
      EXPECT_EQ(note, c.note);
    }
    // A plain list reads none of them, nor does a reader told not to.
    std::vector<std::string> pages;
    // The expected pages are the "P " lines in their order; with extensions turned off the note
    // stays empty, even for the case that otherwise skips four items.
    for (const std::string& line : c.lines) {
      if (line.starts_with("P ")) pages.push_back(line);
    }
    EXPECT_EQ(ParseExtensions(c.document, 0, nullptr, true), pages);
    std::string note;
    EXPECT_EQ(ParseExtensions(c.document, 0, &note, false, false), pages);
    EXPECT_EQ(note, "");
  }
}

// One page keeps at most a bounded amount of extensions; the next page has
// its own allowance. Over-long fields are left out as elsewhere.
TEST(DocumentParserTest, PageExtensionsAreBounded) {
  // Each caption is 60 KiB, under the field limit, so none is over-long. 17 captions take 1044480
  // bytes, which fits in 1048576, but an 18th would bring 1105920. So 3 of the 20 captioned images
  // are dropped.
  const std::string caption(60 * 1024, 'c');
  std::string document =
      "<urlset xmlns:image=\"http://www.google.com/schemas/sitemap-image/1.1\"><url>"
      "<loc>https://e.com/a</loc>";
  for (int i = 0; i < 20; ++i) {
    document += "<image:image><image:loc>https://e.com/" + std::to_string(i) +
                "</image:loc><image:caption>" + caption + "</image:caption></image:image>";
  }
  // The 21st image's 70 KiB loc is over the field limit, so it is the one over-long field in the
  // note, not a fourth image beyond the allowance.
  document += "<image:image><image:loc>https://e.com/" + std::string(70 * 1024, 'x') +
              "</image:loc></image:image>"
              "</url>\n<url><loc>https://e.com/b</loc><image:image><image:loc>https://e.com/"
              "b.png</image:loc></image:image></url></urlset>";
  std::string note;
  const std::vector<std::string> lines = ParseExtensions(document, 0, &note);
  // 17 captions fit in the allowance, the other 3 are counted.
  ASSERT_EQ(lines.size(), 1u + 17u + 2u);
  EXPECT_EQ(lines[1], "I https://e.com/0||" + caption);
  EXPECT_EQ(lines[18], "P https://e.com/b");
  EXPECT_EQ(lines[19], "I https://e.com/b.png||");
  EXPECT_NE(note.find("skipped 1 field longer than 65536 bytes"), std::string::npos) << note;
  EXPECT_NE(note.find("3 images, videos, news or alternate links beyond the 1048576 bytes one "
                      "page may carry (the first: line 1)"),
            std::string::npos)
      << note;
}

}  // namespace
}  // namespace sl
