// The filters on page addresses: --since and --require-lastmod on the
// lastmod, --include and --exclude patterns, --same-host.
#include "cli/filter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "cli_harness.h"
#include "support/loopback_server.h"

namespace sl {
namespace {

using test::SiteServer;
using testing_cli::Contains;
using testing_cli::Lines;
using testing_cli::Result;
using testing_cli::RunProgram;

// Each text is parsed to seconds since the Unix epoch in UTC, or to nullopt; the rejected texts
// include a two-digit year, unpadded fields, 29 February of a non-leap year, a time with no day,
// hour 24, a one-digit zone offset, a dot with no digits and trailing text.
TEST(CliFilterTest, W3cDatetimesAsSecondsInUtc) {
  // A missing month and day count as the first, so "2024" is 2024-01-01T00:00Z, 1704067200; a zone
  // is taken off to reach UTC: 10:30:00.250+02:00 is 08:30 UTC, 1709202600 - 7200 = 1709195400
  // with the fraction dropped, and 10:30:15-0130 is 12:00:15 UTC, 1709202600 + 5415 = 1709208015.
  const std::pair<const char*, std::optional<int64_t>> cases[] = {
      {"2024", 1704067200},
      {"2024-02", 1706745600},
      {"2024-02-29", 1709164800},
      {" 2024-02-29\t", 1709164800},
      {"2024-02-29T10:30:00Z", 1709202600},
      {"2024-02-29T10:30Z", 1709202600},
      {"2024-02-29T10:30:00.250+02:00", 1709195400},
      {"2024-02-29T10:30:15-0130", 1709208015},
      {"2024-01-01T01:00:00+03:00", 1704060000},  // the day before in UTC
      {"2024-02-29 10:30:00", 1709202600},        // a space, no zone: UTC
      {"", std::nullopt},
      {"yesterday", std::nullopt},
      {"24-02-29", std::nullopt},
      {"2024-2-9", std::nullopt},
      {"2023-02-29", std::nullopt},
      {"2024-13", std::nullopt},
      {"2024-02T10:30Z", std::nullopt},
      {"2024-02-29T10Z", std::nullopt},
      {"2024-02-29T24:00Z", std::nullopt},
      {"2024-02-29T10:30:00+2", std::nullopt},
      {"2024-02-29T10:30:00.Z", std::nullopt},
      {"2024-02-29T10:30:00Z junk", std::nullopt},
  };
  for (const auto& [text, seconds] : cases) {
    // Quoted in the message, so leading or trailing blanks show.
    EXPECT_EQ(ParseW3cDatetime(text), seconds) << '"' << text << '"';
  }
}

TEST(CliFilterTest, FiltersPickThePagesOfASite) {
  SiteServer site;
  // The server's address with an empty path; expected paths starting with '/' are appended to it.
  const std::string here = site.Url("");
  // Pages of this host and of others, with lastmods in several zones, none,
  // and one no date reader understands.
  const std::string sitemap =
      "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">"
      "<url><loc>" +
      here +
      "/blog/new</loc><lastmod>2024-03-01</lastmod></url>"
      "<url><loc>" +
      here +
      "/blog/edge</loc><lastmod>2024-02-29T00:30:00+01:00</lastmod></url>"
      "<url><loc>" +
      here +
      "/blog/old</loc><lastmod>2023-12-31</lastmod></url>"
      "<url><loc>" +
      here +
      "/News/undated</loc></url>"
      "<url><loc>" +
      here +
      "/paper.pdf</loc><lastmod>last week</lastmod></url>"
      "<url><loc>https://OTHER.example/blog/x</loc><lastmod>2025-01-01</lastmod></url>"
      "<url><loc>https://e.com/\xe4\xb8\xad\xe6\x96\x87</loc></url>"
      "</urlset>";
  site.Serve("/sitemap.xml", sitemap);
  // Running on the site's root finds the sitemap through this robots.txt line.
  site.Serve("/robots.txt", "Sitemap: " + site.Url("/sitemap.xml") + "\n", "text/plain");
  const auto folder = std::filesystem::temp_directory_path() / "sitemap-links-cli-filter-test";
  std::filesystem::create_directories(folder);
  const auto file = folder / "sitemap.xml";
  // The same bytes as a local file, written in binary so the multibyte address is unchanged.
  std::ofstream(file, std::ios::binary) << sitemap;

  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> paths;  // of the output, `here` left out
  };
  const std::string other = "https://OTHER.example/blog/x";
  const std::string chinese = "https://e.com/\xe4\xb8\xad\xe6\x96\x87";
  // --since 2024-02-29 means 2024-02-29T00:00Z, and /blog/edge at 00:30+01:00 is
  // 2024-02-28T23:30Z, so it falls out; with --since 00:00+01:00, which is 23:00Z the day before,
  // it stays. --require-lastmod drops /News/undated and /paper.pdf, whose lastmod does not parse;
  // with several --include patterns a page matching any one is kept.
  const Case cases[] = {
      {{}, {"/blog/new", "/blog/edge", "/blog/old", "/News/undated", "/paper.pdf", other, chinese}},
      // On or after the first moment of the day in UTC; undated and unreadable kept.
      {{"--since", "2024-02-29"}, {"/blog/new", "/News/undated", "/paper.pdf", other, chinese}},
      {{"--since", "2024-02-29T00:00:00+01:00"},
       {"/blog/new", "/blog/edge", "/News/undated", "/paper.pdf", other, chinese}},
      {{"--since=2024-02-29", "--require-lastmod"}, {"/blog/new", other}},
      {{"--require-lastmod"}, {"/blog/new", "/blog/edge", "/blog/old", other}},
      {{"--include", "/blog/"}, {"/blog/new", "/blog/edge", "/blog/old", other}},
      {{"--include", "(?i)/news/", "--include", "\\.pdf$"}, {"/News/undated", "/paper.pdf"}},
      {{"--include", "/blog/", "--exclude", "old|OTHER"}, {"/blog/new", "/blog/edge"}},
      {{"--include", "\xe4\xb8\xad.$"}, {chinese}},  // one character, not one byte
      {{"--same-host"}, {"/blog/new", "/blog/edge", "/blog/old", "/News/undated", "/paper.pdf"}},
      {{"--same-host", "--since", "2023-12", "--exclude", "pdf", "--require-lastmod"},
       {"/blog/new", "/blog/edge", "/blog/old"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> expected;
    // Full addresses, such as the other host's, are kept as they are.
    for (const std::string& path : c.paths) expected.push_back(path[0] == '/' ? here + path : path);
    // The site's root, through robots.txt (the host kept to is the root's);
    // then the sitemap as a file, which has no host to keep to.
    for (const std::string& address : {site.Root(), file.string()}) {
      SCOPED_TRACE(testing::PrintToString(c.args) + " " + address);
      std::vector<std::string> args = c.args;
      args.push_back(address);
      const Result result = RunProgram(args);
      EXPECT_EQ(result.status, 0) << result.err;
      // From a file --same-host has no host to compare with, so that output is left to the check
      // after the loop; the status is still checked.
      const bool sameHostFromFile =
          address == file.string() &&
          std::find(c.args.begin(), c.args.end(), "--same-host") != c.args.end();
      if (!sameHostFromFile) {
        EXPECT_EQ(Lines(result.out), expected);
      }
    }
  }
  // --same-host on a file keeps every host.
  const Result fromFile = RunProgram({"--same-host", file.string()});
  // Seven: every url in the sitemap, other hosts included.
  EXPECT_EQ(Lines(fromFile.out).size(), 7u) << fromFile.out;
  std::filesystem::remove_all(folder);
}

// Each bad option or missing address must exit with 2, name the problem on standard error and
// write nothing to standard output; 2024-02-30 fails as a date because February has no 30th.
TEST(CliFilterTest, BadPatternsAndDatesAreUsageErrors) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--include", "a(", "x.xml"}, "option --include: 'a(' is no pattern: missing closing"},
      {{"--exclude", "[z-a]", "x.xml"}, "option --exclude: '[z-a]' is no pattern"},
      {{"--since", "2024-02-30", "x.xml"}, "option --since needs a date"},
      {{"--since", "x.xml"}, "no ADDRESS given"},
      {{"--include=", "x.xml"}, "option --include needs a pattern"},
      {{"--same-host=yes", "x.xml"}, "option --same-host takes no value"},
  };
  for (const auto& [args, message] : cases) {
    const Result result = RunProgram(args);
    EXPECT_EQ(result.status, 2) << message;
    EXPECT_TRUE(Contains(result.err, message)) << result.err;
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
}  // namespace sl
