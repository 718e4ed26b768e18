#include "cli/output_gate.h"

#include "cli/records.h"

namespace sl {

namespace {

// What one document holds in memory before it spills to a file (or waits for
// its turn), what the finished documents may hold together, and how many
// spill files they may keep open.
constexpr size_t kHeldLimit = 512 << 10;
constexpr size_t kFinishedLimit = 2 << 20;
constexpr size_t kFinishedSpills = 16;
// A document that does not hold the output asks for it now and then.
constexpr size_t kTakeEvery = 256;
constexpr size_t kWriteChunk = 64 * 1024;

}  // namespace

OutputGate::OutputGate(std::function<bool(std::string_view)> write, OutputFormat format, bool crlf,
                       bool unique, std::function<void(const std::string&)> setAsideFailed)
    : write_(std::move(write)),
      setAsideFailed_(std::move(setAsideFailed)),
      format_(format),
      crlf_(crlf),
      unique_(unique) {}

bool OutputGate::Begin() {
  std::string header = OutputHeader(format_, crlf_);
  Take();
  Write(header);
  Release();
  return !WriteFailed();
}

uint64_t OutputGate::Written() const { return written_; }

bool OutputGate::WriteFailed() const {
  std::lock_guard lock(mutex_);
  return writeFailed_;
}

bool OutputGate::TryTake() {
  std::lock_guard lock(mutex_);
  if (taken_) return false;
  taken_ = true;
  return true;
}

void OutputGate::Take() {
  std::unique_lock lock(mutex_);
  free_.wait(lock, [this] { return !taken_; });
  taken_ = true;
}

void OutputGate::Release() {
  std::string out;
  for (;;) {
    Drain(out);
    Write(out);
    std::lock_guard lock(mutex_);
    // Documents may queue up to the moment the output is free.
    if (finished_.empty()) {
      taken_ = false;
      break;
    }
  }
  free_.notify_all();
}

void OutputGate::EmitEntry(const SitemapEntry& entry, const RecordSource& source,
                           std::string& out) {
  if (unique_ && !seen_.emplace(entry.loc).second) return;
  AppendRecord(out, entry, source, format_, crlf_);
  ++written_;
  if (out.size() >= kWriteChunk) Write(out);
}

void OutputGate::EmitBatch(const RecordBatch& batch, std::string& out) {
  const std::string_view records(batch.records);
  const std::string_view locs(batch.locs);
  size_t begin = 0;
  size_t locBegin = 0;
  for (size_t k = 0; k < batch.recordEnds.size(); ++k) {
    const std::string_view record = records.substr(begin, batch.recordEnds[k] - begin);
    begin = batch.recordEnds[k];
    if (unique_) {
      const std::string_view loc = locs.substr(locBegin, batch.locEnds[k] - locBegin);
      locBegin = batch.locEnds[k];
      if (!seen_.emplace(loc).second) continue;
    }
    out.append(record);
    ++written_;
    if (out.size() >= kWriteChunk) Write(out);
  }
}

// Records that cannot be read back are lost to the output: reported as a
// failed write.
void OutputGate::EmitSpill(SpillFile& spill, std::string& out) {
  if (!spill.Replay([&](const RecordBatch& batch) { EmitBatch(batch, out); })) {
    std::lock_guard lock(mutex_);
    writeFailed_ = true;
  }
}

// Writes the documents that finished while another one held the output.
void OutputGate::Drain(std::string& out) {
  for (;;) {
    Finished next;
    {
      std::lock_guard lock(mutex_);
      if (finished_.empty()) return;
      next = std::move(finished_.front());
      finished_.pop_front();
      finishedBytes_ -= next.held.Bytes();
      if (next.spill) --finishedSpills_;
    }
    if (next.spill) EmitSpill(*next.spill, out);
    EmitBatch(next.held, out);
  }
}

void OutputGate::Write(std::string& out) {
  if (!out.empty() && !writeFailed_ && !write_(out)) {
    std::lock_guard lock(mutex_);
    writeFailed_ = true;
  }
  out.clear();
}

void OutputGate::Stream::Add(const SitemapEntry& entry) {
  if (!owner_ && held_.recordEnds.size() % kTakeEvery == 0 && gate_.TryTake()) {
    owner_ = true;
    Flush();
  }
  if (owner_) {
    gate_.EmitEntry(entry, source_, out_);
    return;
  }
  // Room for the whole allowance at once: growing by doubling would overshoot it.
  if (held_.records.capacity() < kHeldLimit) held_.records.reserve(kHeldLimit + 1024);
  AppendRecord(held_.records, entry, source_, gate_.format_, gate_.crlf_);
  held_.recordEnds.push_back(static_cast<uint32_t>(held_.records.size()));
  if (gate_.unique_) {
    held_.locs += entry.loc;
    held_.locEnds.push_back(static_cast<uint32_t>(held_.locs.size()));
  }
  if (held_.Bytes() >= kHeldLimit) {
    if (!gate_.TryTake()) {
      // Another document writes: this one parses on, its records in a file.
      if (!spill_) spill_ = std::make_unique<SpillFile>();
      if (spill_->Put(held_)) {
        held_.Clear();
        return;
      }
      if (gate_.setAsideFailed_) {
        std::call_once(gate_.setAsideFailedOnce_,
                       [this] { gate_.setAsideFailed_(spill_->Error()); });
      }
      gate_.Take();
    }
    owner_ = true;
    Flush();
  }
}

void OutputGate::Stream::Flush() {
  if (spill_) {
    gate_.EmitSpill(*spill_, out_);
    spill_.reset();
  }
  gate_.EmitBatch(held_, out_);
  held_ = RecordBatch();
}

// Another document holds the output: the records wait in the gate's queue
// when there is room, and go out when that document is done.
bool OutputGate::Stream::Queue() {
  const size_t size = held_.Bytes();
  std::lock_guard lock(gate_.mutex_);
  if (!gate_.taken_ || gate_.finishedBytes_ + size > kFinishedLimit) return false;
  if (spill_ && gate_.finishedSpills_ >= kFinishedSpills) return false;
  gate_.finishedBytes_ += size;
  if (spill_) ++gate_.finishedSpills_;
  gate_.finished_.push_back({std::move(spill_), std::move(held_)});
  held_ = RecordBatch();
  return true;
}

void OutputGate::Stream::Close() {
  if (closed_) return;
  closed_ = true;
  if (!owner_ && (!held_.recordEnds.empty() || spill_)) {
    if (gate_.TryTake()) {
      owner_ = true;
    } else if (!Queue()) {
      gate_.Take();
      owner_ = true;
    }
  }
  if (!owner_) return;
  Flush();
  gate_.Write(out_);
  gate_.Release();
  owner_ = false;
}

}  // namespace sl
