// The program's output: records formatted as txt, csv or jsonl, and the gate
// through which the documents read at the same time write them, each
// document's records together and in document order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "cli/options.h"
#include "sitemap/entry.h"

namespace sl {

// A JSON string, quoted; bytes that are not UTF-8 become U+FFFD.
void AppendJsonString(std::string& out, std::string_view text);

// The first line of the output (csv's column names), or empty.
std::string OutputHeader(OutputFormat format, bool crlf);
// One record: the entry's fields and the sitemap it came from.
std::string FormatRecord(const SitemapEntry& entry, std::string_view sitemap, OutputFormat format,
                         bool crlf);
void AppendRecord(std::string& out, const SitemapEntry& entry, std::string_view sitemap,
                  OutputFormat format, bool crlf);

// Serialises the documents' records onto one output. One document at a time
// writes straight through; the others hold their records until it is done:
// in memory up to a bound, beyond it in a temporary file, so that they parse
// on meanwhile (without a temporary file they wait). Memory stays bounded by
// the number of documents read at once, apart from the addresses kept for
// `unique`.
class OutputGate {
 public:
  // `write` takes bytes for the output; false when they could not be written.
  // `setAsideFailed` learns, once, why records could not be set aside in a
  // temporary file (documents then wait for the output instead).
  OutputGate(std::function<bool(std::string_view)> write, OutputFormat format, bool crlf,
             bool unique, std::function<void(const std::string&)> setAsideFailed = nullptr);

  // Records waiting for their turn, packed: the records one after the other,
  // and for `unique` their addresses.
  struct Batch {
    std::string records;
    std::vector<uint32_t> recordEnds;
    std::string locs;
    std::vector<uint32_t> locEnds;
    size_t Bytes() const {
      return records.size() + locs.size() + (recordEnds.size() + locEnds.size()) * 4;
    }
    // Empty, keeping the room it has.
    void Clear() {
      records.clear();
      recordEnds.clear();
      locs.clear();
      locEnds.clear();
    }
  };

  // Batches of one document kept in a temporary file until its turn.
  class Spill {
   public:
    // False when no file takes them (none could be made, or the disk is
    // full): the batch is then still the caller's to keep.
    bool Put(const Batch& batch);
    // Hands the batches back in order; false when they could not be read.
    bool Replay(const std::function<void(const Batch&)>& emit);
    // Why the last Put failed.
    const std::string& Error() const { return error_; }

   private:
    bool Fail();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_{nullptr, &std::fclose};
    size_t batches_ = 0;
    bool broken_ = false;
    std::string error_;
  };

  // The records of one document, written when it is their turn.
  class Stream {
   public:
    Stream(OutputGate& gate, std::string sitemap) : gate_(gate), sitemap_(std::move(sitemap)) {}
    ~Stream() { Close(); }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    void Add(const SitemapEntry& entry);
    // Everything added goes out (or waits in the gate's queue of finished documents).
    void Close();

   private:
    void Flush();
    bool Queue();
    OutputGate& gate_;
    std::string sitemap_;
    bool owner_ = false;
    bool closed_ = false;
    Batch held_;
    // What did not fit in `held_`, before it.
    std::unique_ptr<Spill> spill_;
    std::string out_;
  };

  // Writes the header (if any) first; call once before any stream.
  bool Begin();
  // Records written so far, and whether every write succeeded.
  uint64_t Written() const;
  bool WriteFailed() const;

 private:
  friend class Stream;
  bool TryTake();
  void Take();
  void Release();
  // The token holder's path to the output: `unique` applies here.
  void Emit(std::string_view loc, std::string_view record, std::string& out);
  void EmitEntry(const SitemapEntry& entry, std::string_view sitemap, std::string& out);
  void EmitBatch(const Batch& batch, std::string& out);
  void EmitSpill(Spill& spill, std::string& out);
  void Drain(std::string& out);
  void Write(std::string& out);

  std::function<bool(std::string_view)> write_;
  std::function<void(const std::string&)> setAsideFailed_;
  std::once_flag setAsideFailedOnce_;
  const OutputFormat format_;
  const bool crlf_;
  const bool unique_;
  mutable std::mutex mutex_;
  std::condition_variable free_;
  bool taken_ = false;
  // Documents done while another one writes: their spilled batches first.
  struct Finished {
    std::unique_ptr<Spill> spill;
    Batch held;
  };
  std::deque<Finished> finished_;
  size_t finishedBytes_ = 0;
  size_t finishedSpills_ = 0;
  // Touched only by the holder of the token.
  std::unordered_set<std::string> seen_;
  std::atomic<uint64_t> written_ = 0;
  bool writeFailed_ = false;
};

}  // namespace sl
