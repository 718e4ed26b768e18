/*
 * End-to-end tests for the command-line program. Most tests start loopback HTTP servers
 * (SiteServer) that serve crafted sitemap, text, feed or gzip bodies, or custom httplib handlers.
 * They run the program through RunProgram or RunCli and check the exit status, the lines on
 * standard output and the messages on standard error; the tests expect 0 when everything was read,
 * 1 when any document failed and 2 for a usage error. A few tests call library pieces directly:
 * RetryAfterDelay, AppendJsonString, and OutputGate with its Stream. Where a handler is held open,
 * a Gate is declared before the server so it is destroyed after it, and the program runs on
 * another thread synchronised through WaitUntil.
 */
#include "cli/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/fetch.h"
#include "cli/output_gate.h"
#include "cli/records.h"
#include "cli_harness.h"
#include "support/gzip.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace sl {
namespace {

using test::Gate;
using test::Gzip;
using test::SiteServer;
using testing_cli::Contains;
using testing_cli::Index;
using testing_cli::Lines;
using testing_cli::Result;
using testing_cli::RunProgram;
using testing_cli::Sorted;
using testing_cli::UrlSet;

// robots.txt with two Sitemap lines, an index of indexes, gzipped children
// (one named .xml), prefixed tags, CDATA and references, text, RSS and Atom.
TEST(CliTest, ReadsAWholeSiteFromItsRoot) {
  SiteServer site;
  // The second Sitemap line has a mixed-case name, no space after the colon, leading blanks, a
  // trailing '#' remark and a root-relative path. The run still reaches /more.xml and everything
  // under it, so all of these forms must be accepted.
  site.Serve("/robots.txt",
             "User-agent: *\nDisallow: /private\nSitemap: " + site.Url("/index.xml") +
                 "\n  sITEMAP:/more.xml  # feeds and text\n",
             "text/plain");
  // One child is absolute and one root-relative; the relative one is resolved against the index's
  // own address.
  site.Serve("/index.xml", Index({site.Url("/index-b.xml"), "/plain.xml"}), "application/xml");
  site.Serve("/index-b.xml",
             Index({site.Url("/named.xml"), site.Url("/child.xml.gz"), site.Url("/prefixed.xml")}),
             "application/xml");
  site.Serve("/plain.xml", UrlSet({"https://e.com/plain1", "https://e.com/plain2"}),
             "application/xml");
  // Gzip bytes behind a plain .xml name and an XML content type: named1 and named2 are in the
  // expected output, so decompression is chosen by the content, not by the name or the type.
  site.Serve("/named.xml", Gzip(UrlSet({"https://e.com/named1", "https://e.com/named2"})),
             "application/xml");
  site.Serve("/child.xml.gz", Gzip(UrlSet({"https://e.com/gz1"})), "application/x-gzip");
  // Namespace-prefixed tags. The CDATA value keeps its raw '&' and loses the blanks around it, and
  // the escaped '&amp;' decodes to '&' once the surrounding newlines and blanks are trimmed.
  site.Serve("/prefixed.xml",
             "<s:urlset xmlns:s=\"http://www.sitemaps.org/schemas/sitemap/0.9\">"
             "<s:url><s:loc><![CDATA[ https://e.com/cdata?a=1&b=2 ]]></s:loc></s:url>"
             "<s:url><s:loc>\n https://e.com/amp?a=1&amp;b=2 \n</s:loc></s:url></s:urlset>");
  // Served with Serve's default content type; this index leads to a text list, an RSS feed and an
  // Atom feed.
  site.Serve("/more.xml", Index({"/text.txt", "/feed.rss", "/feed.atom"}));
  // A text list with leading non-address bytes, CRLF line ends and an empty line: only text1 and
  // text2 come out, and no skipped-line note is expected here.
  site.Serve("/text.txt", "\xEF\xBB\xBFhttps://e.com/text1\r\n\r\nhttps://e.com/text2\r\n",
             "text/plain");
  site.Serve("/feed.rss",
             "<rss version=\"2.0\"><channel><link>https://e.com/</link>"
             "<item><link>https://e.com/rss1</link></item></channel></rss>");
  // In Atom the address comes from the href attribute of the entry's link element, not from
  // element text.
  site.Serve("/feed.atom",
             "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry>"
             "<link rel=\"alternate\" href=\"https://e.com/atom1\"/></entry></feed>");

  // With one worker the documents are read in the order they were discovered. robots.txt yields
  // index.xml and more.xml; index.xml adds index-b.xml and plain.xml; more.xml adds text, rss and
  // atom; index-b.xml adds named, child.xml.gz and prefixed last. Index documents print nothing
  // themselves, so plain, text, rss, atom, named, gz, cdata and amp follow in exactly that order.
  const std::vector<std::string> expected = {
      "https://e.com/plain1",        "https://e.com/plain2",     "https://e.com/text1",
      "https://e.com/text2",         "https://e.com/rss1",       "https://e.com/atom1",
      "https://e.com/named1",        "https://e.com/named2",     "https://e.com/gz1",
      "https://e.com/cdata?a=1&b=2", "https://e.com/amp?a=1&b=2"};
  // One at a time: documents in the order they were found.
  const Result one = RunProgram({"--concurrency", "1", site.Root()});
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(Lines(one.out), expected);
  // With the default concurrency, documents finish in any order, so only the sorted sets are
  // compared.
  const Result many = RunProgram({site.Root()});
  EXPECT_EQ(many.status, 0) << many.err;
  EXPECT_EQ(Sorted(Lines(many.out)), Sorted(expected));
}

// Documents as sites publish them: comments in text lists, relative and
// non-web addresses, feeds with guids, index entries without <loc>, gzip with
// padding. Every address is kept, what gave none is noted once a document,
// and the run succeeds.
TEST(CliTest, DocumentsFromTheWildKeepEveryAddress) {
  SiteServer site;
  // The first two <sitemap> entries carry the address as bare text, one surrounded by newlines and
  // a blank, with no <loc>. The third is a relative "feed.rss", resolved against /index.xml to
  // /feed.rss.
  site.Serve("/index.xml", "<sitemapindex><sitemap>" + site.Url("/list.txt") +
                               "</sitemap>\n<sitemap>\n " + site.Url("/dir/rel.xml") +
                               "\n</sitemap><sitemap><loc>feed.rss</loc></sitemap>"
                               "<sitemap><loc>/padded.xml.gz</loc></sitemap></sitemapindex>");
  site.Serve("/list.txt", "http://p.test/1\n# comment\nhttp://p.test/2\n", "text/plain");
  // Served under /dir: "/rel/page" resolves from the site root, "sib.html" from /dir/, and the
  // mailto entry is counted once as a non-web page address.
  site.Serve("/dir/rel.xml", UrlSet({"/rel/page", "sib.html", "mailto:a@p.test"}));
  // An item with a guid but no link: the guid is taken as the address, while the channel link is
  // again not output.
  site.Serve("/feed.rss",
             "<rss><channel><link>http://p.test/</link><item><guid>http://p.test/guid</guid></item>"
             "</channel></rss>");
  // 64 zero bytes after a complete gzip stream do not stop the document from being read.
  site.Serve("/padded.xml.gz", Gzip(UrlSet({"http://p.test/gz"})) + std::string(64, '\0'));
  const Result result = RunProgram({"--concurrency", "1", site.Url("/index.xml")});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Lines(result.out),
            (std::vector<std::string>{"http://p.test/1", "http://p.test/2", site.Url("/rel/page"),
                                      site.Url("/dir/sib.html"), "http://p.test/guid",
                                      "http://p.test/gz"}));
  // Exactly two notes on stderr, one per document that skipped something; the documents with
  // nothing skipped add no line.
  EXPECT_EQ(Lines(result.err),
            (std::vector<std::string>{
                "sitemap-links-cli: " + site.Url("/list.txt") +
                    ": skipped 1 line that is not an http or https address (the first: line 2)",
                "sitemap-links-cli: " + site.Url("/dir/rel.xml") +
                    ": skipped 1 page address that is not http or https"}));

  // A local file has no address: its relative entries are skipped and counted.
  const test::TempDir dir;
  const std::filesystem::path folder = dir.Path();
  // Without a base address, "/rel/page" cannot be resolved, so it is skipped and counted while the
  // absolute entry is kept.
  test::WriteFile((folder / "local.xml").string(), UrlSet({"/rel/page", "http://p.test/abs"}));
  const Result local = RunProgram({(folder / "local.xml").string()});
  EXPECT_EQ(local.status, 0) << local.err;
  EXPECT_EQ(local.out, "http://p.test/abs\n");
  EXPECT_TRUE(Contains(local.err, "local.xml: skipped 1 relative address")) << local.err;
}

TEST(CliTest, SiteRootsWithoutSitemapLinesFallBackToSitemapXml) {
  // Root() here and Url("") below both name a site root; each site's single address comes from
  // /sitemap.xml, the one with robots.txt and the one without.
  SiteServer named;  // a robots.txt without Sitemap lines
  named.Serve("/robots.txt", "User-agent: *\nDisallow:\n", "text/plain");
  named.Serve("/sitemap.xml", UrlSet({"https://named.example/"}));
  SiteServer bare;  // no robots.txt at all
  bare.Serve("/sitemap.xml", UrlSet({"https://bare.example/"}));
  const Result result = RunProgram({named.Root(), bare.Url("")});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Sorted(Lines(result.out)),
            (std::vector<std::string>{"https://bare.example/", "https://named.example/"}));
}

TEST(CliTest, EachDocumentIsReadOnceThroughLoopsAndRepeats) {
  SiteServer site;
  // a.xml and b.xml list each other, b.xml lists itself by a relative path, and both list
  // pages.xml. The run must still end, with each document requested once.
  site.Serve("/a.xml", Index({site.Url("/b.xml"), site.Url("/pages.xml")}));
  site.Serve("/b.xml", Index({site.Url("/a.xml"), site.Url("/pages.xml"), "/b.xml"}));
  site.Serve("/pages.xml", UrlSet({"https://e.com/1", "https://e.com/2"}));
  const Result result = RunProgram({site.Url("/a.xml")});
  EXPECT_EQ(result.status, 0) << result.err;
  // Two lines, not four: pages.xml is listed twice but read once, so each address appears once.
  EXPECT_EQ(Lines(result.out), (std::vector<std::string>{"https://e.com/1", "https://e.com/2"}));
  for (const char* path : {"/a.xml", "/b.xml", "/pages.xml"}) {
    EXPECT_EQ(site.HitsOf(path), 1) << path;
  }
  // The repeats are noted on stderr; the --quiet run below must produce no stderr at all because
  // nothing failed.
  EXPECT_TRUE(Contains(result.err, "not read again")) << result.err;
  // --quiet leaves only failures on standard error.
  EXPECT_EQ(RunProgram({"--quiet", site.Url("/a.xml")}).err, "");
}

TEST(CliTest, FailedChildrenAreReportedAndWhatTheyHeldIsKept) {
  SiteServer site;
  // Four children: one not served (a 404), one cut mid-body, one malformed and one good. Every
  // failure is reported, yet the addresses parsed before each failure are still output.
  site.Serve("/index.xml", Index({"/missing.xml", "/reset.xml", "/broken.xml", "/good.xml"}));
  std::vector<std::string> many;
  // 2000 entries make the body long enough that its first half holds complete entries (reset/0)
  // and its second half holds reset/1999.
  for (int i = 0; i < 2000; ++i) many.push_back("https://e.com/reset/" + std::to_string(i));
  const std::string whole = UrlSet(many);
  site.On("/reset.xml", [whole](const httplib::Request&, httplib::Response& response) {
    // The connection goes after half the body its length announces.
    response.set_content_provider(whole.size(), "application/octet-stream",
                                  [whole](size_t offset, size_t, httplib::DataSink& sink) {
                                    // The provider announces the full length, writes only half at
                                    // offset 0 and then returns false, so the connection closes
                                    // short of the announced size.
                                    if (offset == 0) sink.write(whole.data(), whole.size() / 2);
                                    return false;
                                  });
  });
  // The third line closes <loc> with </oops>: broken/1 (before the error) is kept, and broken/3
  // (after it) never comes out.
  site.Serve("/broken.xml",
             "<urlset>\n<url><loc>https://e.com/broken/1</loc></url>\n"
             "<url><loc>https://e.com/broken/2</oops></url>\n"
             "<url><loc>https://e.com/broken/3</loc></url>\n</urlset>\n");
  site.Serve("/good.xml", UrlSet({"https://e.com/good/1", "https://e.com/good/2"}));

  // --retries 0 makes each failure final after one attempt, so the run ends quickly with status 1.
  const Result result = RunProgram({"--retries", "0", site.Url("/index.xml")});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(Contains(result.err, site.Url("/missing.xml") + ": HTTP 404")) << result.err;
  EXPECT_TRUE(Contains(result.err, site.Url("/reset.xml") + ": connection")) << result.err;
  EXPECT_TRUE(Contains(
      result.err, site.Url("/broken.xml") + ": XML error at line 3, column 35: mismatched tag"))
      << result.err;
  // A leading newline lets every kept address, the first line included, be matched as a whole line
  // between two newlines rather than as a substring of a longer address.
  const std::string out = "\n" + result.out;
  for (const char* kept : {"https://e.com/good/1", "https://e.com/good/2", "https://e.com/broken/1",
                           "https://e.com/reset/0"}) {
    EXPECT_TRUE(Contains(out, "\n" + std::string(kept) + "\n")) << kept;
  }
  EXPECT_FALSE(Contains(out, "https://e.com/broken/3"));
  EXPECT_FALSE(Contains(out, "https://e.com/reset/1999"));
}

// Neither a redirect nor an entry can make the program read a local file,
// whatever scheme it names.
TEST(CliTest, RedirectsAndEntriesNeverReachLocalFiles) {
  const test::TempDir dir;
  const std::filesystem::path folder = dir.Path();
  const auto secret = folder / "secret.xml";
  test::WriteFile(secret.string(), UrlSet({"https://local.example/secret"}));
  const std::string fileUrl = "file:///" + secret.generic_string();
  SiteServer site;
  // A 302 to the file URL: following it would read the local secret, and the test expects a
  // failure naming the redirect target instead.
  site.On("/jump.xml", [fileUrl](const httplib::Request&, httplib::Response& response) {
    response.set_redirect(fileUrl, 302);
  });
  // A 301 to an ftp address, which must likewise fail rather than be followed.
  site.On("/ftp.xml", [](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("ftp://127.0.0.1/sitemap.xml", 301);
  });
  // Four entries: two redirecting paths, the file URL listed directly, and the bare file path,
  // which resolves against the server's address (or, with a drive letter, parses as a scheme) and
  // fails either way.
  site.Serve("/index.xml", Index({"/jump.xml", "/ftp.xml", fileUrl, secret.generic_string()}));
  const Result result = RunProgram({site.Url("/index.xml")});
  // Status 1 with empty output: none of the four entries produced the secret's address.
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(
      Contains(result.err, "redirected to " + fileUrl + ", which is not an http or https address"))
      << result.err;
  EXPECT_TRUE(Contains(result.err, "redirected to ftp://")) << result.err;
  EXPECT_TRUE(Contains(result.err, fileUrl + ": not an http or https address (listed in"))
      << result.err;
  // The plain path is a path on the server (or, with a drive letter, a scheme):
  // one failure for each of the four entries.
  EXPECT_EQ(Lines(result.err).size(), 4u) << result.err;
  // The same file named on the command line is read: the user asked for it.
  const Result local = RunProgram({secret.string()});
  // A path given as a program argument is opened as a local file; only entries and redirects are
  // held to http and https.
  EXPECT_EQ(local.status, 0) << local.err;
  EXPECT_EQ(local.out, "https://local.example/secret\n");
}

TEST(CliTest, GzipBombsAreCutAtTheSizeLimit) {
  std::string document = "<urlset><url><loc>https://e.com/first</loc></url>";
  // 32 << 20 is 33554432 blanks (32 MiB) between the two entries. Gzip shrinks them to a small
  // download, so only the decompressed size can pass the 1M limit (1048576 bytes, as the message
  // shows). "first" comes before the cut and "late" after it.
  document.append(32 << 20, ' ');
  document += "<url><loc>https://e.com/late</loc></url></urlset>";
  SiteServer site;
  site.Serve("/bomb.xml", Gzip(document));
  const Result result = RunProgram({"--max-size", "1M", site.Url("/bomb.xml")});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "https://e.com/first\n");
  EXPECT_TRUE(Contains(result.err, "larger than the size limit of 1048576 bytes")) << result.err;
}

TEST(CliTest, CsvJsonlUniqueAndCrlfFieldByField) {
  SiteServer site;
  // The first <loc> holds a comma, the second double quotes, and the third has a year-only
  // lastmod.
  site.Serve("/a.xml",
             "<urlset><url><loc>https://e.com/a,b</loc><lastmod>2024-01-01</lastmod>"
             "<changefreq>daily</changefreq><priority>0.5</priority></url>"
             "<url><loc>https://e.com/\"q\"</loc></url>"
             "<url><loc>https://e.com/x</loc><lastmod>2023</lastmod></url></urlset>");
  site.Serve("/b.xml", "https://e.com/x\nhttps://e.com/y\n", "text/plain");
  const std::string a = site.Url("/a.xml");
  const std::string b = site.Url("/b.xml");

  // The columns and keys of the extensions (record_fields_test.cpp), empty here.
  const std::string noExtensions(17, ',');
  const std::string noJsonExtensions =
      R"(,"indexes":[],"images":[],"videos":[],"news":null,"alternates":[]})";
  // One worker keeps a.xml's rows before b.xml's. That makes a header plus five rows: e.com/x
  // appears twice because it is listed in both documents, with the sitemap column telling them
  // apart.
  Result result = RunProgram({"--concurrency", "1", "--format", "csv", a, b});
  EXPECT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 6u) << result.out;
  EXPECT_TRUE(lines[0].starts_with("loc,lastmod,changefreq,priority,sitemap,")) << lines[0];
  // The CSV rules shown: a value with a comma is quoted, an embedded quote is doubled inside
  // quotes, and missing fields are empty between commas.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
            (std::vector<std::string>{
                "\"https://e.com/a,b\",2024-01-01,daily,0.5," + a + noExtensions,
                "\"https://e.com/\"\"q\"\"\",,,," + a + noExtensions,
                "https://e.com/x,2023,,," + a + noExtensions,
                "https://e.com/x,,,," + b + noExtensions,
                "https://e.com/y,,,," + b + noExtensions,
            }));

  // --unique drops b.xml's repeat of e.com/x and keeps the first one seen, the row from a.xml with
  // lastmod "2023". Absent fields become JSON null, not empty strings.
  result = RunProgram({"--concurrency", "1", "--format=jsonl", "--unique", a, b});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Lines(result.out),
            (std::vector<std::string>{
                R"({"loc":"https://e.com/a,b","lastmod":"2024-01-01","changefreq":"daily",)"
                R"("priority":"0.5","sitemap":")" +
                    a + "\"" + noJsonExtensions,
                R"({"loc":"https://e.com/\"q\"","lastmod":null,"changefreq":null,)"
                R"("priority":null,"sitemap":")" +
                    a + "\"" + noJsonExtensions,
                R"({"loc":"https://e.com/x","lastmod":"2023","changefreq":null,)"
                R"("priority":null,"sitemap":")" +
                    a + "\"" + noJsonExtensions,
                R"({"loc":"https://e.com/y","lastmod":null,"changefreq":null,)"
                R"("priority":null,"sitemap":")" +
                    b + "\"" + noJsonExtensions,
            }));

  // The same four unique addresses in plain-text format, each ended by CRLF.
  result = RunProgram({"--concurrency", "1", "--unique", "--crlf", a, b});
  EXPECT_EQ(result.out,
            "https://e.com/a,b\r\nhttps://e.com/\"q\"\r\nhttps://e.com/x\r\nhttps://e.com/y\r\n");
}

TEST(CliTest, RetriesHonourRetryAfterAndGiveUp) {
  SiteServer site;
  std::atomic<int> flakyCalls = 0;
  site.On("/flaky.xml", [&flakyCalls](const httplib::Request&, httplib::Response& response) {
    // The first two calls answer 503 with Retry-After 0, so the retries wait no time; the third
    // call succeeds. With --retries 2 that is exactly the 3 requests checked below.
    if (++flakyCalls <= 2) {
      response.status = 503;
      response.set_header("Retry-After", "0");
      return;
    }
    response.set_content(UrlSet({"https://e.com/flaky"}), "application/octet-stream");
  });
  // A 429 asking for a 100000-second wait: the program gives up after the single request,
  // reporting the requested wait, rather than sleeping.
  site.On("/throttled.xml", [](const httplib::Request&, httplib::Response& response) {
    response.status = 429;
    response.set_header("Retry-After", "100000");
  });
  // Always 500: one request plus two retries gives the 3 hits and the "after 3 attempts" message.
  site.On("/down.xml",
          [](const httplib::Request&, httplib::Response& response) { response.status = 500; });
  const Result result = RunProgram({"--retries", "2", site.Url("/flaky.xml"),
                                    site.Url("/throttled.xml"), site.Url("/down.xml")});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "https://e.com/flaky\n");
  EXPECT_EQ(site.HitsOf("/flaky.xml"), 3);
  EXPECT_EQ(site.HitsOf("/throttled.xml"), 1);
  EXPECT_EQ(site.HitsOf("/down.xml"), 3);
  EXPECT_TRUE(Contains(result.err, "/throttled.xml: HTTP 429")) << result.err;
  EXPECT_TRUE(Contains(result.err, "asks to wait 100000 s")) << result.err;
  EXPECT_TRUE(Contains(result.err, "/down.xml: HTTP 500")) << result.err;
  EXPECT_TRUE(Contains(result.err, "after 3 attempts")) << result.err;
}

// A document cut short by a lost connection or a silence is read again
// from its start; the addresses that had come out are not written twice.
TEST(CliTest, ADocumentCutShortIsReadAgainWithoutRepeats) {
  std::vector<std::string> locs;
  for (int i = 0; i < 3000; ++i) locs.push_back("https://e.com/" + std::to_string(i));
  const std::string whole = UrlSet(locs);
  std::mutex mutex;
  std::condition_variable released;
  bool done = false;
  std::atomic<int> lostCalls = 0;
  std::atomic<int> silentCalls = 0;
  SiteServer site;
  // The first answer breaks off after a third of its body (announced whole).
  site.On("/lost.xml", [&](const httplib::Request&, httplib::Response& response) {
    // Only the first request is cut; cut is captured by value, so each response's provider keeps
    // its own decision.
    const bool cut = ++lostCalls == 1;
    response.set_content_provider(whole.size(), "application/octet-stream",
                                  [&whole, cut](size_t offset, size_t, httplib::DataSink& sink) {
                                    if (!cut) {
                                      sink.write(whole.data() + offset, whole.size() - offset);
                                      return true;
                                    }
                                    // The first answer writes a third of the body and stops, while
                                    // the length header still announces the whole body.
                                    if (offset == 0) sink.write(whole.data(), whole.size() / 3);
                                    return false;
                                  });
  });
  // The first two answers fall silent half-way, until the run is over.
  site.On("/silent.xml", [&](const httplib::Request&, httplib::Response& response) {
    // The first two requests stall. After writing half the body, the provider blocks for up to 20
    // s waiting for done, so no more bytes arrive and the 0.5 s --timeout fires on the client.
    const bool stall = ++silentCalls <= 2;
    response.set_content_provider(whole.size(), "application/octet-stream",
                                  [&, stall](size_t offset, size_t, httplib::DataSink& sink) {
                                    if (!stall) {
                                      sink.write(whole.data() + offset, whole.size() - offset);
                                      return true;
                                    }
                                    if (offset == 0) {
                                      sink.write(whole.data(), whole.size() / 2);
                                      return true;
                                    }
                                    // The wait is bounded at 20 s, and done is set once both runs
                                    // have finished, so stalled handler threads always return.
                                    std::unique_lock lock(mutex);
                                    released.wait_for(lock, std::chrono::seconds(20),
                                                      [&] { return done; });
                                    return false;
                                  });
  });
  for (const char* path : {"/lost.xml", "/silent.xml"}) {
    SCOPED_TRACE(path);
    // Each run must succeed with every address exactly once, in order. The part read before a cut
    // or a silence is not written again when the document is re-read from its start.
    const Result result = RunProgram({"--timeout", "0.5", site.Url(path)});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Lines(result.out), locs);
  }
  // /lost.xml needs one cut request and one full request; /silent.xml needs two stalled requests
  // and one full request.
  EXPECT_EQ(site.HitsOf("/lost.xml"), 2);
  EXPECT_EQ(site.HitsOf("/silent.xml"), 3);
  {
    // done is set under the mutex before notify_all, so a handler entering wait_for afterwards
    // sees the predicate already true.
    std::lock_guard lock(mutex);
    done = true;
  }
  released.notify_all();
}

TEST(CliTest, RetryAfterTakesSecondsOrADate) {
  // "now" is noon of a fixed day. The date-form cases are relative to it: 12:01:30 the same day is
  // 90 s later, and a time an hour earlier gives zero, not a negative delay.
  const auto now = std::chrono::sys_days(std::chrono::year(2024) / 1 / 1) + std::chrono::hours(12);
  EXPECT_EQ(RetryAfterDelay("120", now), std::chrono::seconds(120));
  // Blanks around a number are accepted.
  EXPECT_EQ(RetryAfterDelay(" 0 ", now), std::chrono::seconds(0));
  EXPECT_EQ(RetryAfterDelay("Mon, 01 Jan 2024 12:01:30 GMT", now), std::chrono::seconds(90));
  EXPECT_EQ(RetryAfterDelay("Mon, 01 Jan 2024 11:00:00 GMT", now), std::chrono::seconds(0));
  EXPECT_EQ(RetryAfterDelay("soon", now), std::nullopt);
  // A negative number, a word and an empty value all yield nullopt rather than a delay.
  EXPECT_EQ(RetryAfterDelay("-5", now), std::nullopt);
  EXPECT_EQ(RetryAfterDelay("", now), std::nullopt);
}

TEST(CliTest, SilentServersTimeOut) {
  // Before the site, so that it outlives the site's handlers.
  Gate gate;
  SiteServer site;
  site.On("/slow.xml", [&](const httplib::Request&, httplib::Response& response) {
    // The handler blocks until the gate opens, so no byte of the answer arrives before the 0.3 s
    // time-out.
    gate.Wait();
    response.set_content(UrlSet({"https://e.com/late"}), "application/octet-stream");
  });
  const Result result = RunProgram({"--timeout", "0.3", "--retries", "0", site.Url("/slow.xml")});
  // Opened after the run returns, so the blocked handler can finish and the server can stop.
  gate.Open();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(Contains(result.err, "time-out")) << result.err;
}

TEST(CliTest, SendsItsAgentAndAcceptsGzip) {
  SiteServer site;
  site.Serve("/s.xml", UrlSet({"https://e.com/"}));
  EXPECT_EQ(RunProgram({site.Url("/s.xml")}).status, 0);
  EXPECT_EQ(RunProgram({"--user-agent", "probe/1.0", site.Url("/s.xml")}).status, 0);
  // Received() lists both requests in the order of the two runs: first the default agent string,
  // then the one given with --user-agent.
  const auto hits = site.Received();
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].Header("User-Agent"), "sitemap-links-cli/" SL_VERSION);
  EXPECT_EQ(hits[1].Header("User-Agent"), "probe/1.0");
  // Both requests, the default one and the one with a custom agent, must offer gzip in
  // Accept-Encoding.
  for (const auto& hit : hits) EXPECT_TRUE(Contains(hit.Header("Accept-Encoding"), "gzip"));
}

TEST(CliTest, MaxDepthStopsFollowingIndexes) {
  SiteServer site;
  site.Serve("/top.xml", Index({"/middle.xml"}));
  site.Serve("/middle.xml", Index({"/leaf.xml"}));
  site.Serve("/leaf.xml", UrlSet({"https://e.com/leaf"}));
  // With --max-depth 1, top.xml (depth 0) and middle.xml (depth 1) are read, but leaf.xml (depth
  // 2) is not. That skip is reported without counting as a failure, so the status stays 0 and
  // leaf.xml is never requested.
  Result result = RunProgram({"--max-depth", "1", site.Url("/top.xml")});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(Contains(result.err, "/leaf.xml: not read: deeper than --max-depth 1")) << result.err;
  EXPECT_EQ(site.HitsOf("/leaf.xml"), 0);
  // --max-depth 2 allows leaf.xml, and its one address comes out.
  result = RunProgram({"--max-depth", "2", site.Url("/top.xml")});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "https://e.com/leaf\n");
}

// Documents read at the same time still come out whole, each in its own order.
TEST(CliTest, DocumentsReadAtOnceComeOutWhole) {
  SiteServer site;
  constexpr int kDocuments = 24;
  constexpr int kAddresses = 3000;
  std::vector<std::string> children;
  for (int d = 0; d < kDocuments; ++d) {
    std::vector<std::string> locs;
    for (int i = 0; i < kAddresses; ++i) {
      locs.push_back("https://e.com/" + std::to_string(d) + "/" + std::to_string(i));
    }
    const std::string path = "/child" + std::to_string(d) + ".xml";
    // Odd-numbered children are gzipped, so plain and compressed documents are read side by side.
    site.Serve(path, d % 2 ? Gzip(UrlSet(locs)) : UrlSet(locs));
    children.push_back(path);
  }
  site.Serve("/index.xml", Index(children));
  // Eight workers over 24 documents of 3000 addresses each: the output must be 72000 lines in
  // blocks of 3000, each block one whole document in its own order.
  const Result result = RunProgram({"--concurrency", "8", site.Url("/index.xml")});
  EXPECT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), size_t{kDocuments} * kAddresses);
  std::map<std::string, int> documentsSeen;
  for (size_t at = 0; at < lines.size(); at += kAddresses) {
    const std::string prefix = lines[at].substr(0, lines[at].rfind('/') + 1);
    ++documentsSeen[prefix];
    for (int i = 0; i < kAddresses; ++i) {
      ASSERT_EQ(lines[at + i], prefix + std::to_string(i));
    }
  }
  // 24 distinct prefixes over 24 blocks: no document appears twice and none is split across
  // blocks.
  EXPECT_EQ(documentsSeen.size(), size_t{kDocuments});
}

// A document that waits for another one to finish parses on, its records
// set aside (beyond what it may hold in memory, in a temporary file), and
// comes out whole after the other one, repeats dropped across both.
TEST(CliTest, AWaitingDocumentParsesOnAndComesOutWholeAfterTheWriter) {
  std::string out;
  OutputGate gate(
      [&out](std::string_view bytes) {
        out.append(bytes);
        return true;
      },
      OutputFormat::kTxt, false, true);
  // Begin must succeed before any Stream is opened on the gate.
  ASSERT_TRUE(gate.Begin());
  const auto entry = [](std::string loc) {
    SitemapEntry e;
    e.loc = std::move(loc);
    return e;
  };
  // About 2 MB of records: four times what a document holds in memory.
  constexpr int kWaiting = 100000;
  std::string expected = "https://e.com/a/0\nhttps://e.com/a/1\n";
  for (int i = 0; i < kWaiting; ++i) expected += "https://e.com/b/" + std::to_string(i) + "\n";

  std::atomic<bool> done = false;
  {
    // Stream "a" is opened first and stays open, so stream "b", opened later on another thread,
    // has to wait behind it.
    OutputGate::Stream writer(gate, "a");
    writer.Add(entry("https://e.com/a/0"));
    std::thread waiting([&] {
      OutputGate::Stream stream(gate, "b");
      for (int i = 0; i < kWaiting; ++i) stream.Add(entry("https://e.com/b/" + std::to_string(i)));
      // A repeat of an address already written by stream "a": with these gate settings it must be
      // dropped, across the two streams.
      stream.Add(entry("https://e.com/a/0"));
      stream.Close();
      done = true;
    });
    // b's Close returns while "a" is still open. A waiting stream's Close does not block on the
    // earlier writer; it leaves its records to be written later.
    EXPECT_TRUE(test::WaitUntil([&] { return done.load(); }));
    writer.Add(entry("https://e.com/a/1"));
    // Closing "a" releases the records b set aside, which are then written after a/1.
    writer.Close();
    waiting.join();
  }
  // Comparing the sizes first gives a readable mismatch; the EXPECT_TRUE on == avoids printing two
  // multi-megabyte strings if the contents differ.
  EXPECT_EQ(out.size(), expected.size());
  EXPECT_TRUE(out == expected);
  EXPECT_FALSE(gate.WriteFailed());
  // 100000 b addresses plus a/0 and a/1; the repeated a/0 is not counted.
  EXPECT_EQ(gate.Written(), uint64_t{kWaiting} + 2);
}

// A JSON string stays JSON and loses no text around a broken sequence: each
// broken sequence (its longest start that could begin a character) is one
// U+FFFD, as the document decoder replaces it.
TEST(CliTest, JsonStringsReplaceEachBrokenSequenceOnce) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  const struct {
    std::string_view bytes;
    std::string json;
  } cases[] = {
      {"a\"b\\c\x01\x7f", R"("a\"b\\c\u0001\u007f")"},
      {"caf\xe9/", "\"caf" + r + "/\""},
      {"\xe6\x97", "\"" + r + "\""},                      // cut off at the end
      {"\xe6\x97x", "\"" + r + "x\""},                    // the ASCII after it stays
      {"\xc0\xaf", "\"" + r + r + "\""},                  // overlong
      {"\xed\xa0\x80", "\"" + r + r + r + "\""},          // a surrogate
      {"\xf4\x90\x80\x80", "\"" + r + r + r + r + "\""},  // past U+10FFFF
      {"\xe4\xb8\xad\xf0\x9f\x98\x80", "\"\xe4\xb8\xad\xf0\x9f\x98\x80\""},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendJsonString(out, c.bytes);
    EXPECT_EQ(out, c.json);
  }
}

TEST(CliTest, LocalFilesAndStandardInput) {
  const test::TempDir dir;
  const std::filesystem::path folder = dir.Path();
  test::WriteFile((folder / "local.xml.gz").string(), Gzip(UrlSet({"https://e.com/gz-file"})));
  // "-" reads standard input, which RunProgram fills with the given text. One worker keeps the
  // gzipped local file's address before the input's address.
  const Result result = RunProgram({"--concurrency", "1", (folder / "local.xml.gz").string(), "-",
                                    (folder / "missing.xml").string()},
                                   "https://e.com/from-input\n");
  // The missing third file makes the status 1 while the other two inputs are still output.
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "https://e.com/gz-file\nhttps://e.com/from-input\n");
  EXPECT_TRUE(Contains(result.err, "missing.xml: cannot open")) << result.err;
}

// The output file is replaced whole, and only once the run is complete.
TEST(CliTest, OutputFileIsReplacedOnlyWhenComplete) {
  const test::TempDir dir;
  const std::filesystem::path folder = dir.Path();
  const auto file = folder / "url.txt";
  test::WriteFile(file.string(), "old content\n");
  // Before the site, so that it outlives the site's handlers.
  Gate gate;
  SiteServer site;
  site.On("/held.xml", [&](const httplib::Request&, httplib::Response& response) {
    gate.Wait();
    response.set_content(UrlSet({"https://e.com/new"}), "application/octet-stream");
  });
  Result result;
  // The run goes on its own thread, because it cannot finish until the gate opens.
  std::thread run([&] { result = RunProgram({"-o", file.string(), site.Url("/held.xml")}); });
  // Once the handler has been reached, the run is in progress, and the old file must still be
  // untouched.
  EXPECT_TRUE(test::WaitUntil([&] { return site.HitsOf("/held.xml") == 1; }));
  EXPECT_EQ(test::ReadFile(file.string()), "old content\n");
  gate.Open();
  run.join();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  // Standard output stays empty with -o, and the file now holds only the new content.
  EXPECT_EQ(test::ReadFile(file.string()), "https://e.com/new\n");
  // Nothing but the file is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            1);

  // A file in a folder that does not exist cannot be written: status 1 with a "cannot write"
  // message.
  const Result nowhere =
      RunProgram({"-o", (folder / "no-such-folder" / "x.txt").string(), site.Url("/held.xml")});
  EXPECT_EQ(nowhere.status, 1);
  EXPECT_TRUE(Contains(nowhere.err, "cannot write")) << nowhere.err;
}

// On a terminal one progress line is rewritten in place and ends with the
// run; --quiet leaves standard error empty.
TEST(CliTest, ProgressLineOnATerminalUnlessQuiet) {
  // Before the site, so that it outlives the site's handlers.
  Gate gate;
  SiteServer site;
  site.On("/held.xml", [&](const httplib::Request&, httplib::Response& response) {
    gate.Wait();
    response.set_content(UrlSet({"https://e.com/1", "https://e.com/2"}),
                         "application/octet-stream");
  });
  site.Serve("/quick.xml", UrlSet({"https://e.com/3"}));
  std::atomic<bool> progressSeen = false;
  Result result;
  std::thread run([&] {
    CliStreams streams;
    std::mutex streamMutex;
    // Standard output is discarded; only the stderr text matters here.
    streams.out = [](std::string_view) { return true; };
    // Calls to the error sink are serialised by the mutex. The main thread polls only the atomic
    // flag and reads result.err after join.
    streams.err = [&](std::string_view bytes) {
      std::lock_guard lock(streamMutex);
      result.err.append(bytes);
      if (Contains(result.err, "1 document read, 1 to go, 1 address")) progressSeen = true;
    };
    // errIsTerminal selects the in-place progress line, redrawn with a leading carriage return.
    streams.errIsTerminal = true;
    // With one worker, quick.xml finishes first while held.xml blocks. That moment shows "1
    // document read, 1 to go, 1 address", which the main thread waits for before opening the gate.
    result.status = RunCli({"--concurrency", "1", site.Url("/quick.xml"), site.Url("/held.xml")},
                           streams, DefaultTransport());
  });
  EXPECT_TRUE(test::WaitUntil([&] { return progressSeen.load(); }));
  gate.Open();
  run.join();
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(result.err.starts_with("\rsitemap-links-cli: ")) << result.err;
  // The final state is 2 documents and 3 addresses (1 from quick.xml plus 2 from held.xml).
  EXPECT_TRUE(Contains(result.err, "\rsitemap-links-cli: 2 documents read, 0 to go, 3 addresses"))
      << result.err;
  EXPECT_TRUE(result.err.ends_with("\n")) << result.err;
  // A single newline closes the whole output: every update rewrote the same line.
  EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;

  // RunProgram is given a third argument of true here; with --quiet, stderr is expected to be
  // empty.
  const Result quiet = RunProgram({"--quiet", site.Url("/held.xml")}, "", true);
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
}

TEST(CliTest, UsageErrorsHelpAndVersion) {
  // No address at all; an unknown format; zero concurrency; a negative depth; a zero size;
  // non-numbers and negatives for times and rates; an unknown option; a value given to a flag; and
  // -o with no file after it.
  const std::vector<std::vector<std::string>> usageErrors = {
      {},
      {"--format", "xml", "https://e.com/"},
      {"--concurrency", "0", "https://e.com/"},
      {"--max-depth", "-1", "https://e.com/"},
      {"--max-size", "0", "https://e.com/"},
      {"--timeout", "soon", "https://e.com/"},
      {"--max-time", "-1", "https://e.com/"},
      {"--speed-limit", "fast", "https://e.com/"},
      {"--frobnicate", "https://e.com/"},
      {"--unique=yes", "https://e.com/"},
      {"https://e.com/", "-o"},
  };
  for (const auto& args : usageErrors) {
    CliStreams streams;
    std::string out;
    std::string err;
    streams.out = [&](std::string_view b) {
      out.append(b);
      return true;
    };
    streams.err = [&](std::string_view b) { err.append(b); };
    // Each case must return 2, point to --help on stderr and print nothing on standard output.
    EXPECT_EQ(RunCli(args, streams, DefaultTransport()), 2) << err;
    EXPECT_TRUE(Contains(err, "Try 'sitemap-links-cli --help'")) << err;
    EXPECT_EQ(out, "");
  }
  Result help = RunProgram({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: sitemap-links-cli [options] ADDRESS...\n"));
  Result version = RunProgram({"--version"});
  EXPECT_EQ(version.status, 0);
  // --version prints the name and SL_VERSION on one line; --help starts with the usage line
  // checked above.
  EXPECT_EQ(version.out, "sitemap-links-cli " SL_VERSION "\n");
}

// Hostile sites: each run ends within its limits, keeps every address that
// arrived, says why on standard error and exits with 1.

// Sends `head`, then `piece` again and again (at most `pieces` times, waiting
// `pause` before each), until the program hangs up.
void ServeEndless(SiteServer& site, const std::string& path, std::string head, std::string piece,
                  int pieces, std::chrono::milliseconds pause) {
  // A chunked answer: no length is announced, so only the program's own limits, or the piece
  // count, end it.
  site.On(path, [=](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("application/octet-stream",
                                          [=](size_t offset, httplib::DataSink& sink) {
                                            // offset counts the bytes sent so far, so offset 0 is
                                            // the first call. After the head, offset minus
                                            // head.size() is the total of pieces sent.
                                            if (offset == 0)
                                              return sink.write(head.data(), head.size());
                                            // Stops after `pieces` pieces. Each write returns
                                            // false once the client has hung up, which also ends
                                            // the provider.
                                            if (offset - head.size() >= piece.size() * pieces)
                                              return false;
                                            std::this_thread::sleep_for(pause);
                                            // Sleeps before each piece; a zero pause sends the
                                            // pieces as fast as the connection allows.
                                            return sink.write(piece.data(), piece.size());
                                          });
  });
}

TEST(HostileSiteTest, ABodyThatNeverEndsIsCutAtMaxSize) {
  SiteServer site;
  // 32 times the limit: without a limit the program would read it all.
  ServeEndless(site, "/endless.xml", "<urlset><url><loc>https://e.com/first</loc></url>",
               std::string(16 * 1024, ' '), 2048, std::chrono::milliseconds(0));
  const Result result = RunProgram({"--max-size", "1M", site.Url("/endless.xml")});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "https://e.com/first\n");
  EXPECT_TRUE(Contains(result.err, "/endless.xml: larger than the size limit of 1048576 bytes"))
      << result.err;
}

// One byte now and then is never a silence of --timeout: the lowest rate, or
// the whole time, ends it.
TEST(HostileSiteTest, ATrickleEndsAtTheLowestRateOrTheWholeTime) {
  SiteServer site;
  // One blank every 100 ms is about 10 bytes/s. The 600 pieces would last about a minute, so no
  // silence ever reaches the time-out.
  ServeEndless(site, "/trickle.xml", "<urlset><url><loc>https://e.com/early</loc></url>", " ", 600,
               std::chrono::milliseconds(100));
  struct Case {
    std::vector<std::string> options;
    const char* reason;
  };
  // With --timeout 1 alone, the lowest rate check applies: less than 1024 bytes/s over 1 s. With
  // --speed-limit 0 the rate check is off, and --max-time 1.5 ends the read.
  const Case cases[] = {
      {{"--timeout", "1"}, "too slow: less than 1024 bytes/s for 1 s"},
      {{"--timeout", "5", "--speed-limit", "0", "--max-time", "1.5"},
       "too slow: not complete after 1.5 s in all"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.push_back(site.Url("/trickle.xml"));
    const Result result = RunProgram(args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "https://e.com/early\n");
    EXPECT_TRUE(Contains(result.err, "/trickle.xml: " + std::string(c.reason))) << result.err;
  }
  // Neither is retried: the same server would trickle again.
  EXPECT_EQ(site.HitsOf("/trickle.xml"), 2);
}

TEST(HostileSiteTest, RedirectsAcrossHostsAndSchemesAreBounded) {
  SiteServer a;
  SiteServer b;
  // Back and forth between the two sites for ever, or four hops to the end.
  for (int hop = 0; hop < 12; ++hop) {
    SiteServer& from = hop % 2 ? b : a;
    SiteServer& to = hop % 2 ? a : b;
    from.On("/loop" + std::to_string(hop),
            [&to, hop](const httplib::Request&, httplib::Response& response) {
              // The servers are captured by reference; both outlive every request, being declared
              // at the start of the test.
              response.set_redirect(to.Url("/loop" + std::to_string(hop + 1)), 302);
            });
    if (hop < 4) {
      from.On("/hop" + std::to_string(hop),
              [&to, hop](const httplib::Request&, httplib::Response& response) {
                // hop3 is on b and redirects to a's /end.xml: four redirects in all, within the
                // bound, so e.com/end is output.
                response.set_redirect(
                    hop == 3 ? to.Url("/end.xml") : to.Url("/hop" + std::to_string(hop + 1)), 301);
              });
    }
  }
  a.Serve("/end.xml", UrlSet({"https://e.com/end"}));
  // https on a port that speaks plain HTTP.
  a.On("/tls", [&b](const httplib::Request&, httplib::Response& response) {
    // The scheme of b's plain-HTTP address is changed to https. The TLS handshake against a plain
    // port gets no answer, which the test expects as a failure of /tls.
    std::string https = b.Url("/end.xml");
    https.replace(0, 4, "https");
    response.set_redirect(https, 307);
  });
  const Result result =
      RunProgram({"--retries", "0", a.Url("/loop0"), a.Url("/hop0"), a.Url("/tls")});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "https://e.com/end\n");
  EXPECT_TRUE(Contains(result.err, "/loop0: more than 10 redirects")) << result.err;
  EXPECT_TRUE(Contains(result.err, "/tls: no answer")) << result.err;
  // loop0 is requested, and ten redirects reach loop10 on a. The eleventh redirect exceeds the
  // bound, so loop11 on b is never requested: 1 + 1 + 0 = 2.
  EXPECT_EQ(a.HitsOf("/loop0") + a.HitsOf("/loop10") + b.HitsOf("/loop11"), 2);
}

// Names listed again and again are fetched once each, and the failures among
// them reported; --quiet leaves the failures alone on standard error.
TEST(HostileSiteTest, RobotsWithAThousandSitemapLinesAndAnIndexOfFiftyThousand) {
  SiteServer site;
  constexpr int kDistinct = 200;
  std::string robots = "User-agent: *\n";
  std::vector<std::string> children;
  // 1000 Sitemap lines cycle through 200 distinct /r/ paths, each named five times.
  for (int i = 0; i < 1000; ++i)
    robots += "Sitemap: /r/" + std::to_string(i % kDistinct) + ".xml\n";
  // 50000 index entries cycle through 200 distinct /c/ paths, each listed 250 times.
  for (int i = 0; i < 50000; ++i)
    children.push_back("/c/" + std::to_string(i % kDistinct) + ".xml");
  std::vector<std::string> expected;
  for (int i = 0; i < kDistinct; ++i) {
    for (const char* folder : {"r", "c"}) {
      const std::string path = "/" + std::string(folder) + "/" + std::to_string(i) + ".xml";
      // i = 49, 99, 149 and 199 are not served in either folder: 4 × 2 = 8 missing documents,
      // which become the 8 failure lines expected under --quiet.
      if (i % 50 == 49) continue;  // 404
      const std::string loc = "https://e.com" + path;
      site.Serve(path, UrlSet({loc}));
      expected.push_back(loc);
    }
  }
  site.Serve("/robots.txt", robots, "text/plain");
  site.Serve("/index.xml", Index(children));
  const Result result =
      RunProgram({"--quiet", "--concurrency", "8", site.Root(), site.Url("/index.xml")});
  EXPECT_EQ(result.status, 1);
  // The 392 served documents each contribute their one address.
  EXPECT_EQ(Sorted(Lines(result.out)), Sorted(expected));
  EXPECT_EQ(Lines(result.err).size(), 8u) << result.err;
  for (int i = 0; i < kDistinct; ++i) {
    // Every distinct path is requested exactly once despite its repeats, whether it came from
    // robots.txt or from the index.
    ASSERT_EQ(site.HitsOf("/r/" + std::to_string(i) + ".xml"), 1) << i;
    ASSERT_EQ(site.HitsOf("/c/" + std::to_string(i) + ".xml"), 1) << i;
  }
}

TEST(HostileSiteTest, GzipThriceAndConnectionsClosedAfterTheHeaders) {
  const std::string document = UrlSet({"https://e.com/deep"});
  SiteServer site;
  // Three gzip layers: the expected message says more than two are refused, so this document fails
  // while fine.xml is still read.
  site.Serve("/thrice.xml.gz", Gzip(Gzip(Gzip(document))));
  site.On("/headers-only.xml", [&document](const httplib::Request&, httplib::Response& response) {
    // The headers announce the document's length, but the provider returns false before sending
    // any byte, so each attempt ends in a connection error.
    response.set_content_provider(document.size(), "application/octet-stream",
                                  [](size_t, size_t, httplib::DataSink&) { return false; });
  });
  site.Serve("/fine.xml", UrlSet({"https://e.com/fine"}));
  const Result result = RunProgram({"--retries", "2", site.Url("/thrice.xml.gz"),
                                    site.Url("/headers-only.xml"), site.Url("/fine.xml")});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "https://e.com/fine\n");
  EXPECT_TRUE(Contains(result.err, "/thrice.xml.gz: gzip: compressed more than twice"))
      << result.err;
  EXPECT_TRUE(Contains(result.err, "/headers-only.xml: connection")) << result.err;
  EXPECT_TRUE(Contains(result.err, "after 3 attempts")) << result.err;
  // One request plus two retries: the empty body is retried, unlike the trickle and the
  // thrice-compressed body.
  EXPECT_EQ(site.HitsOf("/headers-only.xml"), 3);
}

}  // namespace
}  // namespace sl
