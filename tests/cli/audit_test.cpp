// --tree and --check against sites served on 127.0.0.1: the tree of an index
// of indexes with a failed child, and one small site per rule broken.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cli/audit.h"
#include "cli_harness.h"
#include "support/gzip.h"
#include "support/loopback_server.h"

namespace sl {
namespace {

using test::Gzip;
using test::SiteServer;
using testing_cli::Lines;
using testing_cli::Result;
using testing_cli::RunProgram;

// One document at a time, so that the report's order is the order found.
Result RunAudit(std::vector<std::string> args) {
  // The harness puts its own defaults first, and these follow them. Options passed by a test come
  // after both, so they win.
  args.insert(args.begin(), {"--retries", "0", "--concurrency", "1"});
  return RunProgram(args);
}

constexpr const char* kUrlSetOpen =
    "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">";
constexpr const char* kIndexOpen =
    "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">";

// A urlset of the given <url> bodies, one a line after the root's line.
std::string UrlSetOf(const std::vector<std::string>& urls) {
  std::string xml = std::string(kUrlSetOpen) + "\n";
  for (const std::string& url : urls) xml += "<url>" + url + "</url>\n";
  return xml + "</urlset>\n";
}

// Each entry sits on its own line as in UrlSetOf, but "<sitemap>" is nine characters long, so an
// entry's children start at column 10.
std::string IndexOf(const std::vector<std::string>& entries) {
  std::string xml = std::string(kIndexOpen) + "\n";
  for (const std::string& entry : entries) xml += "<sitemap>" + entry + "</sitemap>\n";
  return xml + "</sitemapindex>\n";
}

std::string Loc(const std::string& address) { return "<loc>" + address + "</loc>"; }

// robots.txt names the index, and the index lists inner.xml, a missing gone.xml and a.xml.
// inner.xml lists a.xml again and a text list. The tree shows each document under its parent,
// indented two spaces a level. The a.xml under inner.xml is shown as listed again with inner's
// lastmod, while its sizes appear under the index.
TEST(AuditTest, TreeOfAnIndexOfIndexesWithAFailedChild) {
  SiteServer site;
  const std::string robots = "Sitemap: " + site.Url("/index.xml") + "\n";
  // robots.txt is served gzipped, which is why its line reports both the compressed and the
  // decompressed size.
  site.Serve("/robots.txt", Gzip(robots));
  site.Serve("/index.xml", IndexOf({Loc(site.Url("/inner.xml")) + "<lastmod>2024-05-01</lastmod>",
                                    Loc(site.Url("/gone.xml")), Loc(site.Url("/a.xml"))}));
  const std::string inner =
      IndexOf({Loc(site.Url("/a.xml")) + "<lastmod>2024-06-01</lastmod>", Loc(site.Url("/b.txt"))});
  site.Serve("/inner.xml", Gzip(inner));
  const std::string a = UrlSetOf({Loc("https://e.com/1"), Loc("https://e.com/2")});
  site.Serve("/a.xml", a);
  // This body is 16 bytes: the 15 characters of the address plus the newline.
  site.Serve("/b.txt", "https://e.com/3\n");
  const std::string innerBytes = std::to_string(Gzip(inner).size());

  const Result tree = RunAudit({"--tree", site.Root()});
  // The 404 on gone.xml makes the status 1, even though every other document was read.
  EXPECT_EQ(tree.status, 1) << tree.err;
  const std::vector<std::string> expected = {
      site.Url("/robots.txt") + "  robots.txt (gzip), 1 sitemap, " +
          std::to_string(Gzip(robots).size()) + " bytes (" + std::to_string(robots.size()) +
          " decompressed), HTTP 200",
      "  " + site.Url("/index.xml") + "  sitemapindex, 3 sitemaps, " +
          std::to_string(IndexOf({Loc(site.Url("/inner.xml")) + "<lastmod>2024-05-01</lastmod>",
                                  Loc(site.Url("/gone.xml")), Loc(site.Url("/a.xml"))})
                             .size()) +
          " bytes, HTTP 200",
      "    " + site.Url("/inner.xml") + "  sitemapindex (gzip), 2 sitemaps, " + innerBytes +
          " bytes (" + std::to_string(inner.size()) +
          " decompressed), HTTP 200, lastmod 2024-05-01",
      "      " + site.Url("/a.xml") + "  listed again: read once, lastmod 2024-06-01",
      "      " + site.Url("/b.txt") + "  text, 1 address, 16 bytes, HTTP 200",
      "    " + site.Url("/gone.xml") + "  failed: HTTP 404 Not Found",
      "    " + site.Url("/a.xml") + "  urlset, 2 addresses, " + std::to_string(a.size()) +
          " bytes, HTTP 200",
  };
  EXPECT_EQ(Lines(tree.out), expected) << tree.out;
  // The failure is on standard error as in any run.
  EXPECT_NE(tree.err.find(site.Url("/gone.xml") + ": HTTP 404"), std::string::npos);

  // In JSON lines there is one object per tree row, in the same order. So objects[2] is inner.xml,
  // the third row, and objects[5] is gone.xml.
  const Result jsonl = RunAudit({"--tree", "--format", "jsonl", "-q", site.Root()});
  const std::vector<std::string> objects = Lines(jsonl.out);
  ASSERT_EQ(objects.size(), expected.size()) << jsonl.out;
  // The depth is the indent divided by two: inner.xml is indented four spaces, so its depth is 2.
  // An index counts its sitemaps, not addresses, so "addresses" is 0.
  EXPECT_EQ(objects[2], "{\"address\":\"" + site.Url("/inner.xml") +
                            "\",\"depth\":2,\"parent\":\"" + site.Url("/index.xml") +
                            "\",\"format\":\"sitemapindex\",\"gzip\":true,\"addresses\":0,"
                            "\"sitemaps\":2,\"bytes\":" +
                            innerBytes + ",\"decompressed\":" + std::to_string(inner.size()) +
                            ",\"status\":200,\"error\":null,\"lastmod\":\"2024-05-01\"}");
  // A failed fetch has no format, zero sizes and null lastmod, but keeps the HTTP status and the
  // error text.
  EXPECT_EQ(objects[5], "{\"address\":\"" + site.Url("/gone.xml") + "\",\"depth\":2,\"parent\":\"" +
                            site.Url("/index.xml") +
                            "\",\"format\":null,\"gzip\":false,\"addresses\":0,\"sitemaps\":0,"
                            "\"bytes\":0,\"decompressed\":0,\"status\":404,"
                            "\"error\":\"HTTP 404 Not Found\",\"lastmod\":null}");
}

// One site per rule: its documents by path, the address given, and the
// findings expected ("PATH:LINE:COLUMN: rule: value", the site's address
// before PATH), in the order found.
struct CheckCase {
  // This is the name SCOPED_TRACE shows when the case fails.
  const char* name;
  // These are the documents served, keyed by path. Bodies may use "@" and "%", and a path ending
  // in .gz is served gzipped.
  std::map<std::string, std::string> documents;
  // This is the path on the test site handed to --check.
  std::string start;
  // The expected findings, in order. A trailing "*" means only the prefix before it must match.
  std::vector<std::string> findings;
};

// This builds n entries numbered from 0; with n = 50001 the addresses run from prefix0 to
// prefix50000.
std::string Pages(size_t n, const std::string& prefix) {
  std::string xml = std::string(kUrlSetOpen) + "\n";
  for (size_t i = 0; i < n; ++i)
    xml += "<url><loc>" + prefix + std::to_string(i) + "</loc></url>\n";
  return xml + "</urlset>\n";
}

// The sitemaps sit in /d/, their pages are on the test site: "@" stands for
// its address (http://127.0.0.1:PORT), "%" for another site's.
std::vector<CheckCase> CheckCases() {
  // 2050 x characters make the address long enough to be reported as too long. The finding is then
  // matched only by its "@/d/xxx" prefix.
  const std::string longPath(2050, 'x');
  // Fifty MiB of spaces inside a comment, plus the markup, take the decompressed size just past 50
  // × 1024 × 1024 = 52,428,800 bytes. That is why the finding is matched on "52,4".
  std::string hugeComment = std::string(kUrlSetOpen) + "<!--";
  hugeComment.append(50 * 1024 * 1024, ' ');
  hugeComment += "--><url><loc>@/d/1</loc></url></urlset>";
  // The sound case accepts a year-month lastmod, fractional seconds with an offset, priority ".5",
  // and entity-escaped query text. In the robots.txt case the run starts from "/", so "@/top",
  // outside /d/, is not reported. The "declared UTF-8" case expects the bad byte shown as U+FFFD.
  return {
      {"none broken",
       {{"/d/s.xml",
         UrlSetOf({Loc("@/d/1") + "<lastmod>2024-02-29T23:59:59Z</lastmod>"
                                  "<changefreq>never</changefreq><priority>1.0</priority>",
                   Loc("@/d/2?a=1&amp;b=&apos;2&apos;") +
                       "<lastmod>1997-07-16T19:20:30.45+01:00</lastmod><priority>0</priority>",
                   Loc("@/d/3") + "<lastmod>2024-01</lastmod><priority>.5</priority>"})}},
       "/d/s.xml",
       {}},
      {"lastmod, changefreq and priority",
       {{"/d/s.xml",
         UrlSetOf({"<lastmod>2024-02-30</lastmod>" + Loc("@/d/1"),
                   "<lastmod>2024-01-01T10:00</lastmod>" + Loc("@/d/2"),
                   "<changefreq>Daily</changefreq><priority>1.1</priority>" + Loc("@/d/3"),
                   "<priority>high</priority>" + Loc("@/d/4")})}},
       "/d/s.xml",
       {"/d/s.xml:2:6: lastmod-not-w3c-datetime: 2024-02-30",
        "/d/s.xml:3:6: lastmod-not-w3c-datetime: 2024-01-01T10:00",
        "/d/s.xml:4:6: changefreq-unknown: Daily", "/d/s.xml:4:36: priority-out-of-range: 1.1",
        "/d/s.xml:5:6: priority-out-of-range: high"}},
      {"addresses: relative, not escaped, too long, another host, outside the folder",
       {{"/d/s.xml", UrlSetOf({Loc("page"), Loc("@/d/q?a='1'"), Loc("@/d/" + longPath),
                               Loc("%/d/1"), Loc("@/top"), Loc("https://127.0.0.1/d/1")})}},
       "/d/s.xml",
       {"/d/s.xml:2:6: loc-not-absolute: @/d/page",
        "/d/s.xml:3:6: loc-not-entity-escaped: @/d/q?a='1'", "/d/s.xml:4:6: loc-too-long: @/d/xxx*",
        "/d/s.xml:5:6: loc-on-other-host: %/d/1", "/d/s.xml:6:6: loc-outside-folder: @/top",
        "/d/s.xml:7:6: loc-on-other-host: https://127.0.0.1/d/1"}},
      {"named in robots.txt: the whole site may be listed",
       {{"/robots.txt", "Sitemap: @/d/s.xml\n"}, {"/d/s.xml", UrlSetOf({Loc("@/top")})}},
       "/",
       {}},
      {"namespace: another, or none",
       {{"/d/s.xml", "<urlset xmlns=\"http://www.google.com/schemas/sitemap/0.84\">" +
                         Loc("@/d/1") + "</urlset>"},
        {"/d/t.xml", "<urlset>" + Loc("@/d/2") + "</urlset>"},
        {"/d/i.xml", IndexOf({Loc("@/d/s.xml"), Loc("@/d/t.xml")})}},
       "/d/i.xml",
       {"/d/s.xml:1:1: namespace: http://www.google.com/schemas/sitemap/0.84",
        "/d/t.xml:1:1: namespace: (none declared)"}},
      {"not UTF-8",
       {{"/d/s.xml",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + UrlSetOf({Loc("@/d/caf\xE9")})}},
       "/d/s.xml",
       {"/d/s.xml: not-utf8: ISO-8859-1"}},
      {"declared UTF-8, but not",
       {{"/d/s.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" +
                         UrlSetOf({Loc("@/d/ok"), Loc("@/d/caf\xE9")})}},
       "/d/s.xml",
       {"/d/s.xml:4:6: not-utf8: @/d/caf\xEF\xBF\xBD"}},
      {"the same address in two sitemaps, and twice in one",
       {{"/d/i.xml", IndexOf({Loc("@/d/a.xml"), Loc("@/d/b.xml")})},
        {"/d/a.xml", UrlSetOf({Loc("@/d/1"), Loc("@/d/2"), Loc("@/d/2")})},
        {"/d/b.xml", UrlSetOf({Loc("@/d/1")})}},
       "/d/i.xml",
       {"/d/a.xml:4:6: loc-repeated: @/d/2",
        "/d/b.xml:2:6: loc-in-several-sitemaps: @/d/1 (also in @/d/a.xml)"}},
      {"index entries: an index, a page, another host, a bad lastmod",
       {{"/d/i.xml", IndexOf({"<lastmod>yesterday</lastmod>" + Loc("@/d/j.xml"),
                              Loc("@/d/page.html"), Loc("%/s.xml")})},
        {"/d/j.xml", IndexOf({})},
        {"/d/page.html", "<html><body>hello</body></html>"}},
       "/d/i.xml",
       {"/d/i.xml:2:10: lastmod-not-w3c-datetime: yesterday",
        "/d/i.xml:4:10: sitemap-on-other-host: %/s.xml",
        "/d/j.xml: index-entry-not-sitemap: a sitemap index",
        "/d/page.html: index-entry-not-sitemap: not a sitemap or feed: the root element is "
        "<html>*",
        "%/s.xml: unreachable: HTTP 404 Not Found"}},
      {"a text list with a line that is no address",
       {{"/d/s.txt", "@/d/1\n# comment\n@/d/2\n"}},
       "/d/s.txt",
       {"/d/s.txt:2:1: text-line-not-url: 1 line"}},
      {"more than 50,000 addresses",
       {{"/d/s.xml", Pages(50001, "@/d/")}},
       "/d/s.xml",
       {"/d/s.xml: too-many-urls: 50,001 (at most 50,000)"}},
      {"more than 50 MB once decompressed",
       {{"/d/s.xml.gz", hugeComment}},
       "/d/s.xml.gz",
       {"/d/s.xml.gz: too-large: 52,4*"}},
  };
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Each case gets two fresh servers: "@" becomes this case's site and "%" becomes the other, which
// serves nothing.
TEST(AuditTest, CheckFindsEachRuleBrokenAndNothingInASoundSite) {
  for (const CheckCase& c : CheckCases()) {
    SCOPED_TRACE(c.name);
    SiteServer site;
    SiteServer other;
    const std::string origin = site.Url("");
    const auto sites = [&](const std::string& text) {
      return Replaced(Replaced(text, "@", origin), "%", other.Url(""));
    };
    // A document named .gz is served gzipped.
    for (const auto& [path, body] : c.documents) {
      site.Serve(path, path.ends_with(".gz") ? Gzip(sites(body)) : sites(body));
    }
    const Result result = RunAudit({"--check", "--max-depth", "1", site.Url(c.start)});
    std::vector<std::string> lines = Lines(result.out);
    // The last line is the summary, so a run with no output at all stops the case here rather than
    // taking back() of an empty list.
    ASSERT_FALSE(lines.empty()) << result.err;
    const std::string summary = lines.back();
    lines.pop_back();
    std::vector<std::string> expected;
    for (const std::string& finding : c.findings) {
      std::string line = sites(finding);
      // Only findings written from a bare path get the site's address in front. A "%" finding was
      // already made absolute by sites().
      if (line.starts_with("/")) line = origin + line;
      expected.push_back(line);
    }
    ASSERT_EQ(lines.size(), expected.size()) << result.out;
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string& want = expected[i];
      // A trailing "*" turns the check into a prefix match. This covers the too-long address, the
      // HTML root message and the decompressed size.
      if (want.ends_with("*")) {
        EXPECT_TRUE(lines[i].starts_with(want.substr(0, want.size() - 1))) << lines[i];
      } else {
        EXPECT_EQ(lines[i], want);
      }
    }
    // A sound site must exit with 0 and say no rule was broken. Any finding must give 1 and a
    // summary that starts by counting what was checked.
    if (c.findings.empty()) {
      EXPECT_EQ(result.status, 0) << result.out << result.err;
      EXPECT_TRUE(summary.ends_with(": no rule broken")) << summary;
    } else {
      EXPECT_EQ(result.status, 1) << result.out;
      EXPECT_TRUE(summary.starts_with("checked ")) << summary;
    }
  }
}

// A sitemap on one site may list another's pages when that site's
// robots.txt names it.
TEST(AuditTest, CheckAcceptsCrossSubmissionThroughRobotsTxt) {
  // owner hosts the sitemap, and host and second each name it in their robots.txt.
  SiteServer owner;
  SiteServer host;
  SiteServer second;
  host.Serve("/robots.txt", "Sitemap: " + owner.Url("/maps/host.xml") + "\n");
  second.Serve("/robots.txt", "Sitemap: " + owner.Url("/maps/host.xml") + "\n");
  owner.Serve("/maps/host.xml",
              UrlSetOf({Loc(host.Url("/a")), Loc(owner.Url("/maps/b")), Loc(second.Url("/c"))}));
  // Both sites name the one sitemap: each vouches for its own pages.
  const Result vouched = RunAudit({"--check", host.Root(), second.Root()});
  // Both robots.txt files are read, so each site vouches for its own page. /maps/b sits in the
  // sitemap's own folder and needs no vouching.
  EXPECT_EQ(vouched.status, 0) << vouched.out;
  const Result one = RunAudit({"--check", host.Root()});
  EXPECT_EQ(Lines(one.out).front(),
            owner.Url("/maps/host.xml") + ":4:6: loc-on-other-host: " + second.Url("/c"));
  // Read on its own, nothing vouches for the other site's page.
  const Result alone = RunAudit({"--check", owner.Url("/maps/host.xml")});
  EXPECT_EQ(alone.status, 1);
  EXPECT_EQ(Lines(alone.out).front(),
            owner.Url("/maps/host.xml") + ":2:6: loc-on-other-host: " + host.Url("/a"));
}

// An index of more sitemaps than the protocol allows, its children not read.
TEST(AuditTest, CheckCountsTheSitemapsOfAnIndex) {
  SiteServer site;
  std::vector<std::string> entries;
  // i runs from 0 to 50000 inclusive, which gives 50,001 entries, one more than allowed.
  for (int i = 0; i <= 50000; ++i) entries.push_back(Loc(site.Url("/s" + std::to_string(i))));
  site.Serve("/index.xml", IndexOf(entries));
  // With depth 0 none of the 50,001 children are fetched, and -q leaves only the finding and the
  // summary on standard output.
  const Result result = RunAudit({"--check", "-q", "--max-depth", "0", site.Url("/index.xml")});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(Lines(result.out),
            (std::vector<std::string>{
                site.Url("/index.xml") + ": too-many-sitemaps: 50,001 (at most 50,000)",
                "checked 1 document, 0 addresses: 1 finding (too-many-sitemaps 1)"}));
}

TEST(AuditTest, CheckInJsonlAndUsageErrors) {
  SiteServer site;
  site.Serve("/s.xml", UrlSetOf({"<priority>2</priority>" + Loc(site.Url("/1"))}));
  const Result result = RunAudit({"--check", "--format=jsonl", site.Url("/s.xml")});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(
      Lines(result.out),
      (std::vector<std::string>{
          "{\"document\":\"" + site.Url("/s.xml") +
              "\",\"line\":2,\"column\":6,\"rule\":\"priority-out-of-range\",\"value\":\"2\"}",
          "{\"summary\":{\"documents\":1,\"addresses\":1,\"findings\":1,\"rules\":{"
          "\"priority-out-of-range\":1}}}"}));
  // Standard input has no address: its relative addresses are counted.
  const Result local = RunProgram({"--check", "-"},
                                  std::string(kUrlSetOpen) + "<url><loc>/rel</loc></url></urlset>");
  // A document read from standard input has no address to resolve against. Its relative addresses
  // are therefore counted in one finding with no line or column.
  EXPECT_EQ(local.status, 1);
  EXPECT_EQ(Lines(local.out).front(), "-: loc-not-absolute: 1 relative address");
  // Each of these is a usage error and must exit with 2: --check together with --tree, an unknown
  // format, and a value given to the --tree flag.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--check", "--tree", "x"},
                                               {"--check", "--format", "csv", "x"},
                                               {"--tree=yes", "x"}}) {
    EXPECT_EQ(RunAudit(args).status, 2) << args[0] << " " << args[1];
  }
}

// The valid forms are a year, a year-month, a date, or a date and time with a zone. Day numbers
// are checked against the month and leap year. A time without a zone, hour 24, a space for T, a
// bare fraction dot, an offset without a colon, and an HTTP-style date are all rejected.
TEST(AuditTest, W3cDatetimes) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"2024", true},
      {"2024-02", true},
      {"2024-02-29", true},
      {"2023-02-29", false},
      {"2024-04-31", false},
      {"2024-1-01", false},
      {"2024-01-01T10:00Z", true},
      {"2024-01-01T10:00:59.123-05:30", true},
      {"2024-01-01T10:00", false},
      {"2024-01-01T24:00Z", false},
      {"2024-01-01 10:00Z", false},
      {"2024-01-01T10:00:00.Z", false},
      {"2024-01-01T10:00+0100", false},
      {"Mon, 01 Jan 2024 10:00:00 GMT", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsW3cDatetime(c.text), c.valid) << c.text;
}

// Duplicates are found in a table of digests that grows as addresses come.
TEST(AuditTest, DigestSetRemembersWhereEachAddressWasFirst) {
  DigestSet set;
  for (size_t i = 0; i < 5000; ++i) {
    // Each address is new, so Insert returns kNoNode and remembers i % 7 as the node where the
    // address was first seen.
    EXPECT_EQ(set.Insert("https://e.com/" + std::to_string(i), i % 7), kNoNode);
  }
  for (size_t i = 0; i < 5000; i += 499) {
    // i takes 0, 499, …, 4990, eleven values. Each must return its first node, not 99; for
    // example, i = 499 gives 499 % 7 = 2.
    EXPECT_EQ(set.Insert("https://e.com/" + std::to_string(i), 99), i % 7);
  }
}

}  // namespace
}  // namespace sl
