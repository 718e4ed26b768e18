// What the command-line program's read-me promises about fetching and
// writing, each held by a test that fails when the promise is broken: how
// many documents are fetched at once, output while documents still arrive,
// the waits between retries, its own redirect following, the temporary file
// that documents set their records aside in, and JSON lines that stay JSON.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <stdlib.h>
#else
#include <signal.h>
#include <sys/resource.h>
#endif

#include "cli_harness.h"
#include "support/loopback_server.h"

namespace sl {
namespace {

using namespace std::chrono_literals;
using test::SiteServer;
using testing_cli::Capture;
using testing_cli::Contains;
using testing_cli::Index;
using testing_cli::Lines;
using testing_cli::Numbered;
using testing_cli::Result;
using testing_cli::RunProgram;
using testing_cli::Sorted;
using testing_cli::UrlSet;
using Clock = std::chrono::steady_clock;

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// A body sent in two parts: the second only once `ready` says so (20 s at
// the most); `waited` tells whether it did.
void ServeInTwoParts(SiteServer& site, const std::string& path, std::string first,
                     std::string second, std::function<bool()> ready, bool& waited) {
  site.On(path, [=, &waited](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("application/octet-stream",
                                          [=, &waited](size_t, httplib::DataSink& sink) {
                                            sink.write(first.data(), first.size());
                                            waited = ready();
                                            sink.write(second.data(), second.size());
                                            sink.done();
                                            return true;
                                          });
  });
}

// Requests in flight at the server, and the most there ever were.
class InFlight {
 public:
  // Holds a request until `limit` are in flight, or until all `total` have
  // come; then a little longer, time for a request beyond the limit to
  // arrive if the program sends one.
  void Hold(int limit, int total) {
    std::unique_lock lock(mutex_);
    ++now_;
    ++started_;
    peak_ = std::max(peak_, now_);
    changed_.notify_all();
    changed_.wait_for(lock, 10s, [&] { return now_ >= limit || started_ == total; });
    lock.unlock();
    std::this_thread::sleep_for(100ms);
    lock.lock();
    --now_;
  }
  int Peak() const {
    std::lock_guard lock(mutex_);
    return peak_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int now_ = 0;
  int started_ = 0;
  int peak_ = 0;
};

TEST(CliPromiseTest, DocumentsAreFetchedConcurrencyAtATime) {
  struct Case {
    std::vector<std::string> args;
    int limit;
  };
  const Case cases[] = {{{"--concurrency", "1"}, 1}, {{}, 4}, {{"--concurrency=6"}, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    InFlight inFlight;  // before the site, so that it outlives the handlers
    SiteServer site;
    const int total = 2 * c.limit + 1;
    std::vector<std::string> children;
    std::vector<std::string> expected;
    for (int d = 0; d < total; ++d) {
      const std::string path = "/child" + std::to_string(d) + ".xml";
      const std::string loc = "https://e.com/" + std::to_string(d);
      site.On(path, [&inFlight, &c, total, loc](const httplib::Request&, httplib::Response& r) {
        inFlight.Hold(c.limit, total);
        r.set_content(UrlSet({loc}), "application/octet-stream");
      });
      children.push_back(path);
      expected.push_back(loc);
    }
    site.Serve("/index.xml", Index(children));
    std::vector<std::string> args = c.args;
    args.push_back(site.Url("/index.xml"));
    const Result result = RunProgram(args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Sorted(Lines(result.out)), Sorted(expected));
    EXPECT_EQ(inFlight.Peak(), c.limit);
  }
}

// The first addresses are on the output while the rest of their document,
// or a later document, is still held back by the server.
TEST(CliPromiseTest, AddressesAreWrittenAsDocumentsStreamIn) {
  Capture capture;  // before the site, so that it outlives the handlers
  bool waitedInDocument = false;
  bool waitedForDocument = false;
  SiteServer site;
  // More than the program gathers before a write.
  const std::vector<std::string> head = Numbered("one", 5000);
  const std::vector<std::string> tail = Numbered("one-tail", 10);
  std::string first = UrlSet(head);
  first.resize(first.rfind("</urlset>"));
  std::string second;
  for (const std::string& loc : tail) second += "<url><loc>" + loc + "</loc></url>\n";
  ServeInTwoParts(
      site, "/one.xml", first, second + "</urlset>\n",
      [&] { return capture.WaitForOut(head.front() + "\n"); }, waitedInDocument);
  site.Serve("/first.xml", UrlSet({"https://e.com/first"}));
  site.On("/last.xml", [&](const httplib::Request&, httplib::Response& response) {
    waitedForDocument = capture.WaitForOut("https://e.com/first\n");
    response.set_content(UrlSet({"https://e.com/last"}), "application/octet-stream");
  });
  site.Serve("/index.xml", Index({"/first.xml", "/last.xml"}));

  const int status = RunCli({"--concurrency", "1", site.Url("/one.xml"), site.Url("/index.xml")},
                            capture.Streams(), DefaultTransport());
  EXPECT_EQ(status, 0) << capture.Err();
  EXPECT_TRUE(waitedInDocument);
  EXPECT_TRUE(waitedForDocument);
  std::vector<std::string> expected = head;
  expected.insert(expected.end(), tail.begin(), tail.end());
  expected.insert(expected.end(), {"https://e.com/first", "https://e.com/last"});
  EXPECT_TRUE(capture.Out() == Joined(expected));
}

// The gaps between the attempts at a document, as the server saw them, are
// at least the waits promised: doubling from --retry-wait, or what a
// Retry-After header asks when it asks for more.
TEST(CliPromiseTest, RetriesWaitLongerEachTimeAndRetryAfterRules) {
  struct Case {
    const char* name;
    int status;
    std::string retryAfter;  // "date+3": an HTTP date three seconds ahead
    std::vector<std::string> args;
    std::vector<std::chrono::milliseconds> gaps;  // each at least
  };
  const Case cases[] = {
      {"doubling", 503, "", {"--retry-wait", "0.1", "--retries", "3"}, {100ms, 200ms, 400ms}},
      {"seconds", 429, "1", {"--retry-wait", "0.05"}, {1000ms}},
      {"date", 503, "date+3", {"--retry-wait", "0.05"}, {1000ms}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mutex mutex;
    std::vector<Clock::time_point> arrivals;
    SiteServer site;
    site.On("/s.xml", [&](const httplib::Request&, httplib::Response& response) {
      size_t attempt = 0;
      {
        std::lock_guard lock(mutex);
        arrivals.push_back(Clock::now());
        attempt = arrivals.size();
      }
      if (attempt > c.gaps.size()) {
        response.set_content(UrlSet({"https://e.com/at-last"}), "application/octet-stream");
        return;
      }
      response.status = c.status;
      if (c.retryAfter == "date+3") {
        const std::time_t when = std::time(nullptr) + 3;
        char date[64];
        std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", std::gmtime(&when));
        response.set_header("Retry-After", date);
      } else if (!c.retryAfter.empty()) {
        response.set_header("Retry-After", c.retryAfter);
      }
    });
    std::vector<std::string> args = c.args;
    args.push_back(site.Url("/s.xml"));
    // The arguments come after the harness's own short wait, and so rule.
    const Result result = RunProgram(args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "https://e.com/at-last\n");
    std::lock_guard lock(mutex);
    ASSERT_EQ(arrivals.size(), c.gaps.size() + 1);
    for (size_t k = 0; k < c.gaps.size(); ++k) {
      EXPECT_GE(arrivals[k + 1] - arrivals[k], c.gaps[k]) << "before attempt " << k + 2;
    }
  }
}

// The program follows redirects itself: every kind of relative Location
// against the address that gave it, ten hops and not one more; a moved
// document's own relative addresses read against where it moved.
TEST(CliPromiseTest, RedirectsAreFollowedRelativelyUpToTenHops) {
  SiteServer site;
  const auto redirect = [&site](const std::string& path, const std::string& location, int code) {
    site.On(path, [location, code](const httplib::Request&, httplib::Response& response) {
      response.status = code;
      response.set_header("Location", location);
    });
  };
  // Each hop relative to the one before: up a folder, from the root, without
  // a scheme, within the folder.
  redirect("/a/b/start.xml", "../c/next.xml", 301);
  redirect("/a/c/next.xml", "/d/then.xml", 307);
  redirect("/d/then.xml", site.Url("/e/f/last.xml").substr(std::size("http:") - 1), 308);
  redirect("/e/f/last.xml", "final.xml", 303);
  site.Serve("/e/f/final.xml", UrlSet({"https://e.com/after-four"}));
  // /hops/N sends to "N-1", /hops/0 is the sitemap.
  for (int n = 1; n <= 11; ++n) redirect("/hops/" + std::to_string(n), std::to_string(n - 1), 302);
  site.Serve("/hops/0", UrlSet({"https://e.com/after-ten"}));
  redirect("/loop/a", "b", 302);
  redirect("/loop/b", "a", 302);
  redirect("/nowhere.xml", "", 302);
  // What a moved document names relatively is read against where it moved.
  redirect("/old/index.xml", "/new/index.xml", 301);
  site.Serve("/new/index.xml", Index({"child.xml"}));
  site.Serve("/new/child.xml", UrlSet({"https://e.com/moved-child"}));
  redirect("/robots.txt", "/moved/robots.txt", 302);
  site.Serve("/moved/robots.txt", "Sitemap: sitemap.xml\n", "text/plain");
  site.Serve("/moved/sitemap.xml", UrlSet({"https://e.com/moved-robots"}));

  struct Case {
    std::string start;
    int status;
    std::string out;
    std::string err;
    std::vector<std::pair<std::string, int>> hits;
  };
  const Case cases[] = {
      {"/a/b/start.xml",
       0,
       "https://e.com/after-four\n",
       "",
       {{"/a/b/start.xml", 1},
        {"/a/c/next.xml", 1},
        {"/d/then.xml", 1},
        {"/e/f/last.xml", 1},
        {"/e/f/final.xml", 1}}},
      {"/hops/10", 0, "https://e.com/after-ten\n", "", {{"/hops/10", 1}, {"/hops/0", 1}}},
      {"/hops/11", 1, "", "/hops/11: more than 10 redirects", {{"/hops/1", 1}, {"/hops/0", 0}}},
      {"/loop/a", 1, "", "/loop/a: more than 10 redirects", {{"/loop/a", 6}, {"/loop/b", 5}}},
      {"/nowhere.xml", 1, "", "/nowhere.xml: HTTP 302", {{"/nowhere.xml", 1}}},
      {"/old/index.xml",
       0,
       "https://e.com/moved-child\n",
       "",
       {{"/new/child.xml", 1}, {"/old/child.xml", 0}}},
      {"/",
       0,
       "https://e.com/moved-robots\n",
       "",
       {{"/moved/sitemap.xml", 1}, {"/sitemap.xml", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    const auto before = site.Received().size();
    const Result result = RunProgram({site.Url(c.start)});
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(result.out, c.out);
    if (c.err.empty()) {
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_TRUE(Contains(result.err, c.err)) << result.err;
    }
    const auto hits = site.Received();
    for (const auto& [path, count] : c.hits) {
      EXPECT_EQ(std::count_if(hits.begin() + static_cast<std::ptrdiff_t>(before), hits.end(),
                              [&](const test::ReceivedRequest& hit) { return hit.path == path; }),
                count)
          << path;
    }
  }
}

// Sets an environment variable for the length of a scope.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, const std::string& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    Set(value);
  }
  ~ScopedEnvironment() { Set(old_); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  void Set(const std::string& value) {
#ifdef _WIN32
    _putenv_s(name_.c_str(), value.c_str());
#else
    if (value.empty()) {
      unsetenv(name_.c_str());
    } else {
      setenv(name_.c_str(), value.c_str(), 1);
    }
#endif
  }
  std::string name_;
  std::string old_;
};

// Files this process writes fail beyond `bytes`, as on a full disk.
class ScopedFileSizeCap {
 public:
  explicit ScopedFileSizeCap(uint64_t bytes) {
    if (bytes == 0) return;
#ifndef _WIN32
    signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit cap = old_;
    cap.rlim_cur = bytes;
    capped_ = setrlimit(RLIMIT_FSIZE, &cap) == 0;
#else
    (void)bytes;
#endif
  }
  ~ScopedFileSizeCap() {
#ifndef _WIN32
    if (capped_) setrlimit(RLIMIT_FSIZE, &old_);
#endif
  }
  ScopedFileSizeCap(const ScopedFileSizeCap&) = delete;
  ScopedFileSizeCap& operator=(const ScopedFileSizeCap&) = delete;
  bool Capped() const { return capped_; }

 private:
  bool capped_ = false;
#ifndef _WIN32
  rlimit old_{};
#endif
};

// A document that waits for the output while another one writes sets its
// records aside in a temporary file. When that file cannot be made, or the
// disk fills while it writes, the program says so and the document waits
// instead: every address comes out once, in order.
TEST(CliPromiseTest, TemporaryFileFailuresAreReportedAndLoseNothing) {
  const auto missing = std::filesystem::temp_directory_path() / "sitemap-links-cli-no-such-folder";
  std::filesystem::remove_all(missing);
  const std::vector<std::string> writer = Numbered("writer", 3000);
  const std::vector<std::string> waiting = Numbered("waiting", 40000);
  std::vector<std::string> expected = writer;
  expected.push_back("https://e.com/writer-end");
  expected.insert(expected.end(), waiting.begin(), waiting.end());

  for (const bool full : {false, true}) {
    SCOPED_TRACE(full ? "disk full" : "no temporary folder");
#ifdef _WIN32
    // Windows caps no file size for a process: a full disk is checked on Linux only.
    if (full) continue;
    ScopedEnvironment tmp("TMP", missing.string());
    ScopedEnvironment temp("TEMP", missing.string());
#else
    ScopedEnvironment tmp("TMPDIR", full ? "" : missing.string());
#endif
    // Room for the first 512 KB set aside, not for the second.
    ScopedFileSizeCap cap(full ? 700 << 10 : 0);
    if (full) {
      ASSERT_TRUE(cap.Capped());
    }

    Capture capture;  // before the site, so that it outlives the handlers
    bool writerWaited = false;
    bool waitingWaited = false;
    SiteServer site;
    std::string first = UrlSet(writer);
    first.resize(first.rfind("</urlset>"));
    ServeInTwoParts(
        site, "/writer.xml", first, "<url><loc>https://e.com/writer-end</loc></url></urlset>",
        [&] { return capture.WaitForErr("temporary file"); }, writerWaited);
    site.On("/waiting.xml", [&](const httplib::Request&, httplib::Response& response) {
      waitingWaited = capture.WaitForOut(writer.front() + "\n");
      response.set_content(UrlSet(waiting), "application/octet-stream");
    });
    site.Serve("/index.xml", Index({"/writer.xml", "/waiting.xml"}));
    const int status = RunCli({"--concurrency", "2", site.Url("/index.xml")}, capture.Streams(),
                              DefaultTransport());
    EXPECT_EQ(status, 0) << capture.Err();
    EXPECT_TRUE(waitingWaited);
    EXPECT_TRUE(writerWaited) << capture.Err();
    if (full) {
      EXPECT_TRUE(Contains(capture.Err(), "File too large")) << capture.Err();
    }
    const std::string out = capture.Out();
    EXPECT_EQ(Lines(out).size(), expected.size());
    EXPECT_TRUE(out == Joined(expected));
  }
}

// Each line of jsonl is one JSON object, whatever bytes a document, its
// fields or its name hold: control bytes escaped, bytes that are not UTF-8
// replaced (or decoded from the document's code page first).
TEST(CliPromiseTest, JsonLinesStayJsonWhateverBytesTheAddressesHold) {
  const auto folder = std::filesystem::temp_directory_path() / "sitemap-links-cli-jsonl-test";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  struct Record {
    std::string loc;      // what a JSON reader finds there; empty: anything
    std::string sitemap;  // the same
  };
  std::vector<std::string> args = {"--format", "jsonl", "--concurrency", "1"};
  std::vector<Record> expected;
  SiteServer site;

  // UTF-8 with control bytes, quote and backslash in the addresses, and
  // tabs and line breaks in the fields of XML.
  site.Serve("/list.txt",
             "https://e.com/\x01\x1f\nhttps://e.com/\x7f\nhttps://e.com/\xe4\xb8\xad\"\\\n",
             "text/plain");
  site.Serve("/fields.xml",
             "<urlset><url><loc>https://e.com/x</loc><lastmod>2024-01-01</lastmod>"
             "<changefreq>dai&#9;ly</changefreq><priority>0&#10;5</priority></url></urlset>");
  args.insert(args.end(), {site.Url("/list.txt"), site.Url("/fields.xml")});
  for (const char* loc : {"https://e.com/%01%1F", "https://e.com/%7F",
                          "https://e.com/\xe4\xb8\xad\"\\", "https://e.com/x"}) {
    expected.push_back({loc, ""});
  }
  // A document that is not UTF-8: Latin-1, a lead byte without its tail, an
  // overlong form, a surrogate, a code point past U+10FFFF, a sequence cut
  // off at the end.
  const char* broken[] = {"caf\xe9",      "\xc3\x28",         "\xc0\xaf",
                          "\xed\xa0\x80", "\xf4\x90\x80\x80", "end\xe6\x97"};
  std::string text;
  for (const char* bytes : broken) {
    text += "https://e.com/" + std::string(bytes) + "\n";
    expected.push_back({"", ""});
  }
  site.Serve("/broken.txt", text, "text/plain");
  args.push_back(site.Url("/broken.txt"));
#ifndef _WIN32
  // A file name is bytes on Linux, and comes out as the record's sitemap.
  // (Windows names are characters: nothing to break there.)
  const auto named = folder / "list-\x01\xff.txt";
  std::ofstream(named, std::ios::binary) << "https://e.com/from-file\n";
  args.push_back(named.string());
  expected.push_back({"https://e.com/from-file", (folder / "list-\x01\xef\xbf\xbd.txt").string()});
#endif

  const Result result = RunProgram(args);
  EXPECT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), expected.size()) << result.out;
  for (size_t k = 0; k < lines.size(); ++k) {
    SCOPED_TRACE(lines[k]);
    nlohmann::json record;
    ASSERT_NO_THROW(record = nlohmann::json::parse(lines[k]));
    ASSERT_TRUE(record.is_object());
    ASSERT_TRUE(record["loc"].is_string());
    EXPECT_TRUE(record["loc"].get<std::string>().starts_with("https://e.com/"));
    if (!expected[k].loc.empty()) {
      EXPECT_EQ(record["loc"], expected[k].loc);
    }
    if (!expected[k].sitemap.empty()) {
      EXPECT_EQ(record["sitemap"], expected[k].sitemap);
    }
    if (record["loc"] == "https://e.com/x") {
      EXPECT_EQ(record["changefreq"], "dai\tly");
      EXPECT_EQ(record["priority"], "0\n5");
    }
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace sl
