// The gate through which the documents read at the same time write their
// records to the one output, each document's records together and in
// document order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "cli/options.h"
#include "cli/records.h"
#include "cli/spill_file.h"
#include "sitemap/entry.h"

namespace sl {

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

  // The records of one document, written when it is their turn.
  class Stream {
   public:
    Stream(OutputGate& gate, std::string sitemap, std::vector<std::string> indexes = {})
        : gate_(gate), source_{std::move(sitemap), std::move(indexes)} {}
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
    RecordSource source_;
    bool owner_ = false;
    bool closed_ = false;
    RecordBatch held_;
    // What did not fit in `held_`, before it.
    std::unique_ptr<SpillFile> spill_;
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
  void EmitEntry(const SitemapEntry& entry, const RecordSource& source, std::string& out);
  void EmitBatch(const RecordBatch& batch, std::string& out);
  void EmitSpill(SpillFile& spill, std::string& out);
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
    std::unique_ptr<SpillFile> spill;
    RecordBatch held;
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
