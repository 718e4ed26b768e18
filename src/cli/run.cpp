/*
 * Runs the command-line program. RunCli reads the options and picks the output, either standard
 * output or a temporary file that replaces -o's FILE at the end. It then builds an OutputGate, an
 * optional SiteAudit and a Crawler, and waits while the crawl runs. The Crawler keeps one job
 * queue under a mutex. Each argument becomes a robots.txt, document or local-file job, and each
 * robots.txt or sitemap index enqueues the sitemaps it names. Worker threads pop jobs until the
 * queue is empty and no job is active, because only an active job can add more. Failures, notes
 * and a progress line, redrawn by its own thread, go to a shared Console.
 */
#include "cli/run.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>
#include <vector>

#include "cli/audit.h"
#include "cli/fetch.h"
#include "cli/filter.h"
#include "cli/options.h"
#include "cli/output_gate.h"
#include "sitemap/address.h"
#include "sitemap/document_parser.h"
#include "sitemap/gzip_stream.h"
#include "sitemap/robots.h"
#include "system/console.h"
#include "system/save.h"

namespace sl {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kProgram = "sitemap-links-cli";
// Cap on a robots.txt body, raw and decompressed: 524,288 bytes. The body callback returns false
// once the cap is reached.
constexpr size_t kRobotsLimit = 512 * 1024;
// Chunk size for each read of a local file or standard input.
constexpr size_t kFileReadSize = 64 * 1024;
// How often the progress thread redraws its line.
constexpr auto kProgressInterval = std::chrono::milliseconds(200);

// Deleter for FilePtr: the file is closed once, when the pointer is reset or destroyed.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Standard error: failures always, notes unless quiet, and on a terminal one
// progress line that messages clear before they are written.
class Console {
 public:
  Console(std::function<void(std::string_view)> err, bool progress, bool quiet)
      : err_(std::move(err)), progress_(progress), quiet_(quiet) {}

  void Failure(const std::string& address, const std::string& reason) {
    Message(std::string(kProgram) + ": " + address + ": " + reason + "\n");
  }
  void Note(const std::string& address, const std::string& text) {
    if (!quiet_) Message(std::string(kProgram) + ": " + address + ": " + text + "\n");
  }
  // Every message first wipes the progress line, so text never lands in the middle of it. The next
  // Progress call draws the line again after the message.
  void Message(const std::string& text) {
    std::lock_guard lock(mutex_);
    ClearLocked();
    err_(text);
  }
  // Redraws in place after a carriage return. The line is padded with spaces to the previous
  // width, so no tail of a longer earlier line stays: after a 50-character line, a 45-character
  // one gets 5 spaces.
  void Progress(const std::string& line) {
    if (!progress_) return;
    std::lock_guard lock(mutex_);
    std::string out = "\r" + line;
    if (line.size() < width_) out.append(width_ - line.size(), ' ');
    width_ = line.size();
    err_(out);
  }
  // The last progress line stays, ended.
  void EndProgress() {
    std::lock_guard lock(mutex_);
    // The newline is written only if a progress line is showing, so runs without one print nothing
    // here.
    if (width_ > 0) err_("\n");
    width_ = 0;
  }

 private:
  // The caller holds mutex_. Blanks the shown line and puts the cursor back at its start.
  void ClearLocked() {
    if (width_ == 0) return;
    err_("\r" + std::string(width_, ' ') + "\r");
    width_ = 0;
  }

  std::function<void(std::string_view)> err_;
  const bool progress_;
  const bool quiet_;
  std::mutex mutex_;
  // Length of the progress line now on screen, 0 when none is shown.
  size_t width_ = 0;
};

// Inserts commas from the right: for 1234567 the commas go in at 4, then at 1, giving 1,234,567.
// Numbers under 1,000 are left unchanged.
std::string Grouped(uint64_t n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
  return digits;
}

// Nouns ending in s take "es", others "s", and a count of 1 takes neither: 1 address, 2 addresses,
// 3 documents.
std::string Counted(uint64_t n, const std::string& noun) {
  return Grouped(n) + " " + noun + (n == 1 ? "" : noun.ends_with("s") ? "es" : "s");
}

// Decimal megabytes with one decimal place: 2,500,000 bytes prints 2.5 MB.
std::string Megabytes(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
  return text;
}

// One unit of work for a worker. Its kind picks the handler: Robots, Document with a download, or
// Document reading a local file.
struct Job {
  enum class Kind { kRobots, kDocument, kFile };
  Kind kind = Kind::kDocument;
  std::string address;
  // 0 for arguments and for sitemaps a robots.txt names; each index level below them adds one,
  // checked against --max-depth.
  int depth = 0;
  // The host of the web address on the command line it descends from; empty
  // for a local file.
  std::string host;
  // Stays kNoNode unless Enqueue gets a node from the audit.
  size_t node = kNoNode;  // in the audit's tree
  // The sitemap indexes above the document, the outermost first.
  std::vector<std::string> indexes{};
};

class Crawler {
 public:
  // Only references are kept, so everything passed in must outlive the crawler. The fetch settings
  // are copied from the options once, here.
  Crawler(const CliOptions& options, const PageFilter& filter, Transport& transport,
          OutputGate& gate, Console& console, const CliStreams& streams)
      : options_(options),
        filter_(filter),
        transport_(transport),
        gate_(gate),
        console_(console),
        streams_(streams) {
    settings_.userAgent = options.userAgent;
    settings_.insecure = options.insecure;
    settings_.timeout = options.timeout;
    settings_.maxTime = options.maxTime;
    settings_.lowestRate = options.speedLimit;
    settings_.retries = options.retries;
    settings_.retryWait = options.retryWait;
  }

  // An argument that is not an http(s) address is a local path. A site root has its robots.txt
  // read first. Any other address is read as a sitemap. The empty listedIn marks each as listed
  // nowhere.
  void AddTopLevel(const std::string& argument) {
    const std::optional<HttpAddress> address = ParseHttpAddress(argument);
    if (!address) {
      Enqueue({Job::Kind::kFile, argument, 0, ""}, "");
    } else if (IsSiteRoot(*address)) {
      Enqueue({Job::Kind::kRobots, address->ToString() + "robots.txt", 0, address->host}, "");
    } else {
      Enqueue({Job::Kind::kDocument, address->ToString(), 0, address->host}, "");
    }
  }

  // Blocks until every worker returns, which happens once the queue is empty and no job is active.
  // With a concurrency of 0 or less, no worker starts and nothing is read.
  void Run() {
    std::vector<std::thread> workers;
    for (int i = 0; i < options_.concurrency; ++i) workers.emplace_back([this] { Work(); });
    for (std::thread& worker : workers) worker.join();
  }

  bool Failed() const { return failed_; }

  // --tree and --check: the audit learns of every document instead of the
  // output getting its addresses.
  void Audit(SiteAudit* audit) { audit_ = audit; }

  // Atomic counters are read without the lock; the queue size, active count and done count are
  // read under it. "To go" is queued plus in progress, and the rate is bytes over the time since
  // the crawler was built.
  std::string ProgressLine() const {
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    const double bytes = static_cast<double>(bytes_.load());
    std::lock_guard lock(mutex_);
    return std::string(kProgram) + ": " + Counted(done_, "document") + " read, " +
           Grouped(queue_.size() + static_cast<size_t>(active_)) + " to go, " +
           Counted(addresses_.load(), "address") + ", " + Megabytes(bytes) + ", " +
           Megabytes(seconds > 0 ? bytes / seconds : 0) + "/s";
  }

 private:
  // Marks the run failed, so RunCli exits 1 unless --check decides the status.
  void Fail(const std::string& address, const std::string& reason) {
    failed_ = true;
    if (audit_) audit_->Failed(address, reason);
    console_.Failure(address, reason);
  }

  // Each document is read once: a repeat or a loop between indexes ends here.
  void Enqueue(Job job, const std::string& listedIn, const SitemapEntry* entry = nullptr) {
    std::string key = job.address;
    // The prefix keeps a local path apart from a web address with the same text.
    if (job.kind == Job::Kind::kFile) key = "file:" + key;
    {
      std::lock_guard lock(mutex_);
      const bool again = !seen_.insert(key).second;
      // The audit hears of each first listing and of each repeat found inside a document, so its
      // tree can show the repeat. An argument given twice on the command line is dropped without a
      // record or a note.
      if (audit_ && (!again || !listedIn.empty())) {
        job.node =
            audit_->Listed(job.address, job.kind == Job::Kind::kRobots, listedIn, entry, again);
      }
      if (again) {
        if (!listedIn.empty()) {
          console_.Note(job.address, "already read or on the way (listed again in " + listedIn +
                                         "), not read again");
        }
        return;
      }
      queue_.push_back(std::move(job));
    }
    // The lock is released before waking a worker, so the woken thread can take it at once.
    wake_.notify_one();
  }

  void Work() {
    for (;;) {
      Job job;
      {
        // Once the output is gone (a reader that left, a full disk) nothing
        // more is read: what is on the way ends, and the run with it.
        const bool outputGone = gate_.WriteFailed();
        std::unique_lock lock(mutex_);
        // Emptying the queue lets every worker return once the jobs now active end.
        if (outputGone) queue_.clear();
        // A worker waits while the queue is empty but some job is active, since that job may still
        // enqueue more. An empty queue with none active means the crawl is over.
        wake_.wait(lock, [this] { return !queue_.empty() || active_ == 0; });
        if (queue_.empty()) return;
        job = std::move(queue_.front());
        queue_.pop_front();
        ++active_;
      }
      if (gate_.WriteFailed()) {
        // Taken before the output went: left unread too.
      } else if (job.kind == Job::Kind::kRobots) {
        Robots(job);
      } else {
        Document(job);
      }
      {
        std::lock_guard lock(mutex_);
        --active_;
        ++done_;
      }
      // All waiters are woken: when the last active job ends with an empty queue, each waiting
      // worker must see it and return.
      wake_.notify_all();
    }
  }

  void CountBytes(uint64_t n) { bytes_ += n; }

  void Robots(const Job& job) {
    std::string body;
    const FetchResult result = Fetch(
        transport_, job.address, settings_,
        [&body](std::span<const uint8_t> bytes) {
          // Only the bytes that fit under kRobotsLimit are kept. Once it is full, the result
          // reports stopped and the body is read as far as it got.
          const size_t room = kRobotsLimit - body.size();
          body.append(reinterpret_cast<const char*>(bytes.data()), std::min(room, bytes.size()));
          return body.size() < kRobotsLimit;
        },
        [this](uint64_t n) { CountBytes(n); }, nullptr, [&body] { body.clear(); });
    // The audit gets the status, the raw and decompressed sizes, and the number of Sitemap lines.
    if (audit_) {
      const std::string text = Decompressed(body);
      audit_->RobotsRead(job.node, result.status, body.size(), text.size(),
                         RobotsSitemaps(text).size());
    }
    const std::optional<HttpAddress> robots = ParseHttpAddress(job.address);
    // The fallback is resolved against the robots.txt address as given, not against where
    // redirects led.
    const std::string fallback = ResolveReference(*robots, "/sitemap.xml");
    // Its Sitemap lines are read against where it was found in the end.
    const std::optional<HttpAddress> found =
        result.finalAddress.empty() ? robots : ParseHttpAddress(result.finalAddress);
    // A failed fetch not cut short by the cap has three cases. Status 0, no answer, fails with no
    // fallback. A 5xx fails yet still tries /sitemap.xml. Any other status, such as 404, quietly
    // tries /sitemap.xml.
    if (!result.ok && !result.stopped) {
      if (result.status == 0) {
        Fail(job.address, result.error);  // the site does not answer
        return;
      }
      if (result.status >= 500) Fail(job.address, result.error);
      Enqueue({Job::Kind::kDocument, fallback, 0, job.host}, "");
      return;
    }
    const std::vector<std::string> named = RobotsSitemaps(Decompressed(body));
    for (const std::string& sitemap : named) {
      const std::string address = ResolveReference(*found, sitemap);
      // A Sitemap line naming a non-http address fails that address alone; the other lines are
      // still read.
      if (!IsHttpAddress(address)) {
        Fail(address, "not an http or https address (named in " + job.address + ")");
        continue;
      }
      // Listed in the robots.txt, so a repeat is noted and recorded by the audit; the depth stays
      // 0.
      Enqueue({Job::Kind::kDocument, ParseHttpAddress(address)->ToString(), 0, job.host},
              job.address);
    }
    if (named.empty()) {
      console_.Note(job.address, "names no sitemap; reading " + fallback);
      Enqueue({Job::Kind::kDocument, fallback, 0, job.host}, "");
    }
  }

  // A robots.txt sent compressed, known by its magic bytes.
  static std::string Decompressed(const std::string& body) {
    const auto bytes = std::span(reinterpret_cast<const uint8_t*>(body.data()), body.size());
    // A body without the gzip magic is returned as it is.
    if (!StartsWithGzipMagic(bytes)) return body;
    std::string text;
    // Asks to stop once the decompressed text reaches kRobotsLimit.
    GzipStream gzip([&text](std::span<const uint8_t> out) {
      text.append(reinterpret_cast<const char*>(out.data()), std::min(out.size(), kRobotsLimit));
      return text.size() < kRobotsLimit;
    });
    gzip.Put(bytes);
    return text;
  }

  // Receives one document's entries from the parser. Pages go through the filter to the document's
  // output stream, or to the audit. Child sitemaps become new jobs. The counters let a restarted
  // download skip entries already passed on.
  class Sink final : public DocumentSink {
   public:
    Sink(Crawler& crawler, const Job& job, OutputGate::Stream& stream)
        : crawler_(crawler), job_(job), stream_(stream) {}
    void Page(const SitemapEntry& entry) override {
      // After a restart, the first passedPages_ pages were already sent. With 120 passed, pages 1
      // to 120 of the new copy are dropped and the 121st goes on.
      if (pages_++ < passedPages_) return;
      if (audited) {
        // Every entry is checked, whatever the filters keep.
        ++crawler_.addresses_;
        audited->Page(entry);
        return;
      }
      // Filters are judged against the host of the command-line address this job descends from.
      if (!crawler_.filter_.Keep(entry, job_.host)) return;
      ++crawler_.addresses_;
      stream_.Add(entry);
    }
    // The parser has resolved the entry against the document's address.
    void Sitemap(const SitemapEntry& entry) override {
      if (sitemaps_++ < passedSitemaps_) return;
      // The audit sees the child even when it is not read below.
      if (audited) audited->Sitemap(entry);
      const std::string& child = entry.loc;
      const std::optional<HttpAddress> address = ParseHttpAddress(child);
      SiteAudit* audit = crawler_.audit_;
      if (!address) {
        if (audit) audit->Unread(job_.address, entry, "not an http or https address");
        crawler_.Fail(child, "not an http or https address (listed in " + job_.address + ")");
      } else if (job_.depth + 1 > crawler_.options_.maxDepth) {
        if (audit) {
          audit->Unread(job_.address, entry,
                        "deeper than --max-depth " + std::to_string(crawler_.options_.maxDepth));
        }
        crawler_.console_.Note(child, "not read: deeper than --max-depth " +
                                          std::to_string(crawler_.options_.maxDepth) +
                                          " (listed in " + job_.address + ")");
      } else {
        Job next{Job::Kind::kDocument, address->ToString(), job_.depth + 1, job_.host};
        // The child's chain is its parent's chain plus the parent, outermost first.
        next.indexes = job_.indexes;
        next.indexes.push_back(job_.address);
        crawler_.Enqueue(std::move(next), job_.address, &entry);
      }
    }

    // The document is read again from its start: the entries that have gone
    // on already (those its copy so far held) are not passed on twice.
    void Restart() {
      // The highest count reached is kept. If a first attempt passed 120 pages and a second failed
      // after 80, the third still skips 120.
      passedPages_ = std::max(passedPages_, pages_);
      passedSitemaps_ = std::max(passedSitemaps_, sitemaps_);
      pages_ = 0;
      sitemaps_ = 0;
    }

    // Set by Document when an audit runs; while it is set, pages go to the audit and not to the
    // output.
    SiteAudit::Document* audited = nullptr;

   private:
    Crawler& crawler_;
    const Job& job_;
    OutputGate::Stream& stream_;
    // Entries seen in the current copy of the document.
    uint64_t pages_ = 0;
    uint64_t sitemaps_ = 0;
    // Entries already passed on by earlier copies.
    uint64_t passedPages_ = 0;
    uint64_t passedSitemaps_ = 0;
  };

  void Document(const Job& job) {
    // Gathers this document's records for the gate, tagged with its address and indexes.
    OutputGate::Stream stream(gate_, job.address, job.indexes);
    Sink sink(*this, job, stream);
    const std::unique_ptr<SiteAudit::Document> audited = audit_ ? audit_->Begin(job.node) : nullptr;
    sink.audited = audited.get();
    std::optional<DocumentParser> parser;
    // Builds a fresh parser over the same sink, replacing any earlier one. It runs once below,
    // again before the body with the final address, and again on each restart.
    const auto start = [&](std::optional<HttpAddress> base) {
      parser.emplace(sink, options_.maxSize,
                     options_.format == OutputFormat::kTxt && !filter_.WantsLastmod() && !audit_,
                     std::move(base));
      // Only csv and jsonl records carry a page's extensions.
      parser->SetExtensions(options_.format != OutputFormat::kTxt && !audit_);
    };
    // A local file has no base address for relative references.
    start(job.kind == Job::Kind::kFile ? std::nullopt : ParseHttpAddress(job.address));
    const auto feed = [&parser](std::span<const uint8_t> bytes) { return parser->Feed(bytes); };
    int status = 0;
    if (job.kind == Job::Kind::kFile) {
      ReadFile(job, *parser, feed);
    } else {
      const FetchResult result = Fetch(
          transport_, job.address, settings_, feed, [this](uint64_t n) { CountBytes(n); },
          // Before the body's first byte: relative addresses are read against
          // the address the body came from, after redirects.
          [&](const HttpAddress& address, std::string_view type) {
            start(address);
            parser->SetContentType(type);
          },
          [&] {
            sink.Restart();
            start(ParseHttpAddress(job.address));
          });
      // ok means the whole body was fed, so Finish checks the document's end. stopped means the
      // parser refused bytes, so its own error explains. Otherwise the transport's error is
      // reported.
      if (result.ok) {
        if (!parser->Finish()) Fail(job.address, parser->Error());
      } else if (result.stopped) {
        Fail(job.address, parser->Error());
      } else {
        Fail(job.address, result.error);
      }
      // Local files keep status 0 for the audit.
      status = result.status;
    }
    if (audit_) audit_->End(job.node, *audited, *parser, status);
    // One note a document for all it skipped, whether it was read whole or not.
    if (parser->Skipped().Any()) console_.Note(job.address, DescribeSkipped(parser->Skipped()));
    if (const std::string note = parser->EncodingNote(); !note.empty()) {
      console_.Note(job.address, note);
    }
  }

  // "-" means standard input, read through streams_.in; with no reader set, it reads as empty. A
  // zero-length read ends the loop, whether at the end or on an error, so ferror afterwards tells
  // the two apart.
  void ReadFile(const Job& job, DocumentParser& parser,
                const std::function<bool(std::span<const uint8_t>)>& feed) {
    FilePtr file;
    const bool standardInput = job.address == "-";
    if (!standardInput) {
      file.reset(OpenFileForReading(job.address));
      if (!file) {
        Fail(job.address, std::string("cannot open: ") + std::strerror(errno));
        return;
      }
    }
    std::vector<uint8_t> buffer(kFileReadSize);
    for (;;) {
      const size_t n = standardInput ? (streams_.in ? streams_.in(buffer.data(), buffer.size()) : 0)
                                     : std::fread(buffer.data(), 1, buffer.size(), file.get());
      if (n == 0) break;
      CountBytes(n);
      if (!feed(std::span<const uint8_t>(buffer.data(), n))) {
        Fail(job.address, parser.Error());
        return;
      }
    }
    if (file && std::ferror(file.get())) {
      Fail(job.address, "read error");
      return;
    }
    // Reached only when every byte was fed and no read error occurred.
    if (!parser.Finish()) Fail(job.address, parser.Error());
  }

  const CliOptions& options_;
  const PageFilter& filter_;
  Transport& transport_;
  OutputGate& gate_;
  Console& console_;
  const CliStreams& streams_;
  SiteAudit* audit_ = nullptr;
  FetchSettings settings_;
  const Clock::time_point start_ = Clock::now();

  // Guards queue_, active_, done_ and seen_. It is mutable so the const ProgressLine can lock it.
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  // Jobs taken but not finished. While it is 0 and the queue is empty, nothing can enqueue more.
  int active_ = 0;
  uint64_t done_ = 0;
  // Keys of every job ever enqueued; it never shrinks, so each document is read at most once a
  // run.
  std::unordered_set<std::string> seen_;
  std::atomic<bool> failed_ = false;
  // Pages passed on, or every page under an audit; shown in the progress line.
  std::atomic<uint64_t> addresses_ = 0;
  std::atomic<uint64_t> bytes_ = 0;
};

}  // namespace

int RunCli(const std::vector<std::string>& args, const CliStreams& streams, Transport& transport) {
  const ParsedCommandLine parsed = ParseCommandLine(args);
  const CliOptions& options = parsed.options;
  // --help and --version are honoured before any usage error is checked.
  if (options.help) {
    streams.out(HelpText());
    return kExitSuccess;
  }
  if (options.version) {
    streams.out(VersionText());
    return kExitSuccess;
  }
  std::string usageError = parsed.error;
  // The filter is built only if the command line parsed. PageFilter::Make can fill usageError
  // itself, and either kind of error exits with status 2.
  const std::optional<PageFilter> filter =
      usageError.empty() ? PageFilter::Make(options, usageError) : std::nullopt;
  if (!filter) {
    streams.err(std::string(kProgram) + ": " + usageError + "\nTry '" + kProgram +
                " --help' for more information.\n");
    return kExitUsage;
  }

  // The progress line is drawn only when standard error is a terminal and --quiet is not given.
  Console console(streams.err, streams.errIsTerminal && !options.quiet, options.quiet);
  // With -o the addresses go to a temporary file beside FILE, which replaces
  // it only once the run is over: FILE stays as it was on every failure.
  FileSave save;
  std::function<bool(std::string_view)> write = streams.out;
  if (!options.outputFile.empty()) {
    if (const FileStatus begun = save.Begin(options.outputFile); !begun) {
      console.Failure(options.outputFile, "cannot write: " + begun.Reason());
      return kExitFailure;
    }
    // From here on, writes go to the temporary file; save must live until the commit below.
    write = [&save](std::string_view bytes) { return save.Write(bytes); };
  }

  OutputGate gate(write, options.format, options.crlf, options.unique,
                  [&console](const std::string& reason) {
                    console.Note("temporary file", "records cannot be set aside (" + reason +
                                                       "): documents read at once wait for the "
                                                       "output instead");
                  });
  gate.Begin();
  Crawler crawler(options, *filter, transport, gate, console, streams);
  std::optional<SiteAudit> audit;
  // The audit writes through the same write function as the gate.
  if (options.tree || options.check) {
    audit.emplace(options.check ? SiteAudit::Mode::kCheck : SiteAudit::Mode::kTree, options.format,
                  options.crlf, write);
    crawler.Audit(&*audit);
  }
  // Every argument is queued before any worker starts; Run then drains the queue.
  for (const std::string& address : options.addresses) crawler.AddTopLevel(address);

  std::mutex progressMutex;
  std::condition_variable progressWake;
  bool finished = false;
  std::thread progress;
  if (streams.errIsTerminal && !options.quiet) {
    // Redraws every kProgressInterval. wait_for returns true as soon as finished is set and
    // notified, so the loop ends without waiting out the interval.
    progress = std::thread([&] {
      std::unique_lock lock(progressMutex);
      while (!progressWake.wait_for(lock, kProgressInterval, [&] { return finished; })) {
        console.Progress(crawler.ProgressLine());
      }
    });
  }
  crawler.Run();
  // The thread is stopped before the final redraw, so only one writer draws it. The last line
  // shows the finished totals, and EndProgress ends it with a newline.
  if (progress.joinable()) {
    {
      std::lock_guard lock(progressMutex);
      finished = true;
    }
    progressWake.notify_all();
    progress.join();
    console.Progress(crawler.ProgressLine());
    console.EndProgress();
  }

  // The tree or the findings, written once the crawl is over.
  const bool auditWritten = !audit || audit->Finish();
  if (!options.outputFile.empty()) {
    // FILE is replaced only now; if the commit fails, it keeps its old content and the exit status
    // is 1.
    if (const FileStatus committed = save.Commit(); !committed) {
      console.Failure(options.outputFile,
                      "cannot write: " + committed.Reason() + "; left unchanged");
      return kExitFailure;
    }
  } else if (gate.WriteFailed() || !auditWritten) {
    console.Failure("standard output", "cannot write");
    return kExitFailure;
  }
  // Under --check the exit status follows the findings alone, not whether fetches failed.
  if (audit && options.check) return audit->Broken() ? kExitFailure : kExitSuccess;
  return crawler.Failed() ? kExitFailure : kExitSuccess;
}

}  // namespace sl
