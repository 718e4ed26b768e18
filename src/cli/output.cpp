/*
 * Formats sitemap entries as txt, csv or jsonl records and serialises the records of documents
 * parsed at the same time onto one output through a single token, `taken_`. A stream that holds
 * the token writes entries straight through EmitEntry. The others pack records into a Batch and
 * move full batches into a Spill file. On Close they take the token, queue into `finished_`, or
 * wait for it. Release drains `finished_` in queue order before it frees the token, so each
 * document's records stay together. `mutex_` guards the token, the queue and its counters. Begin
 * must run first so the csv header leads.
 */
#include "cli/output.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "system/console.h"

namespace sl {

namespace {

// What one document holds in memory before it spills to a file (or waits for
// its turn), what the finished documents may hold together, and how many
// spill files they may keep open.
constexpr size_t kHeldLimit = 512 << 10;
// At 2 MiB against a held limit of 512 KiB, the queue takes about four full documents' batches
// before closing streams must wait instead.
constexpr size_t kFinishedLimit = 2 << 20;
constexpr size_t kFinishedSpills = 16;
// A document that does not hold the output asks for it now and then.
constexpr size_t kTakeEvery = 256;
// The holder's buffer goes to `write_` once it reaches 64 KiB, so each call except a stream's last
// gets at least that much.
constexpr size_t kWriteChunk = 64 * 1024;

const char* LineEnd(bool crlf) { return crlf ? "\r\n" : "\n"; }

// Quotes only when the field holds a comma, quote, CR or LF, doubling inner quotes: a"b,c becomes
// "a""b,c".
void AppendCsvField(std::string& out, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.append(field);
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// `name` is written unescaped, so only literal member names may be passed; empty optional fields
// become null rather than "".
void AppendJsonField(std::string& out, const char* name, std::string_view value,
                     bool nullWhenEmpty) {
  out += '"';
  out += name;
  out += "\":";
  if (nullWhenEmpty && value.empty()) {
    out += "null";
  } else {
    AppendJsonString(out, value);
  }
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  out += '"';
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c < 0x20 || c == 0x7F) {
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    // The length of a well-formed UTF-8 sequence starting here, or 0.
    size_t length = 0;
    uint32_t lowest = 0;
    // C0 and C1 are left out because they could only start overlong two-byte forms; F4 is the
    // highest lead byte that can stay at or below U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      lowest = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      lowest = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      lowest = 0x10000;
    }
    // The lead byte gives 5, 4 or 3 payload bits; when `length` is 0 the value is unused because
    // `good` is already false.
    uint32_t code = length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
    // A sequence cut off by the end of `text` fails here before any continuation byte is read.
    bool good = length != 0 && i + length <= text.size();
    for (size_t k = 1; good && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      good = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), values past U+10FFFF (F4 90 80
    // 80 gives 0x110000) and UTF-16 surrogates (ED A0 80 gives 0xD800).
    good = good && code >= lowest && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
    if (good) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      // Only the bad byte is skipped, so the next byte is tried as a fresh start: "\xC3(" gives
      // U+FFFD then "(".
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  out += '"';
}

std::string OutputHeader(OutputFormat format, bool crlf) {
  if (format != OutputFormat::kCsv) return {};
  return std::string("loc,lastmod,changefreq,priority,sitemap") + LineEnd(crlf);
}

std::string FormatRecord(const SitemapEntry& entry, std::string_view sitemap, OutputFormat format,
                         bool crlf) {
  std::string out;
  AppendRecord(out, entry, sitemap, format, crlf);
  return out;
}

// Each format ends with the line end; csv writes the five header columns in header order.
void AppendRecord(std::string& out, const SitemapEntry& entry, std::string_view sitemap,
                  OutputFormat format, bool crlf) {
  switch (format) {
    case OutputFormat::kTxt:
      out += entry.loc;
      break;
    case OutputFormat::kCsv:
      AppendCsvField(out, entry.loc);
      out += ',';
      AppendCsvField(out, entry.lastmod);
      out += ',';
      AppendCsvField(out, entry.changefreq);
      out += ',';
      AppendCsvField(out, entry.priority);
      out += ',';
      AppendCsvField(out, sitemap);
      break;
    case OutputFormat::kJsonl:
      out += '{';
      AppendJsonField(out, "loc", entry.loc, false);
      out += ',';
      AppendJsonField(out, "lastmod", entry.lastmod, true);
      out += ',';
      AppendJsonField(out, "changefreq", entry.changefreq, true);
      out += ',';
      AppendJsonField(out, "priority", entry.priority, true);
      out += ',';
      AppendJsonField(out, "sitemap", sitemap, false);
      out += '}';
      break;
  }
  out += LineEnd(crlf);
}

// `errno` is read before anything else can change it; Put zeroes it first, so 0 means the failing
// step set none.
bool OutputGate::Spill::Fail() {
  const int error = errno;
  broken_ = true;
  error_ = error != 0 ? std::strerror(error) : "no temporary file could be made";
  return false;
}

// The file holds, per batch, four 64-bit counts, then the records, the record ends at 4 bytes
// each, the locs, and the loc ends. `broken_` stops appends after a failure, since they would land
// behind a partial batch that Replay would misread.
bool OutputGate::Spill::Put(const Batch& batch) {
  if (broken_) return false;
  errno = 0;
  if (!file_) {
    file_.reset(OpenTemporaryFile());
    if (!file_) return Fail();
  }
  const uint64_t sizes[4] = {batch.records.size(), batch.recordEnds.size(), batch.locs.size(),
                             batch.locEnds.size()};
  const auto put = [this](const void* data, size_t size) {
    return size == 0 || std::fwrite(data, 1, size, file_.get()) == size;
  };
  // Flushed at once, so that a full disk shows here, while the batch is
  // still in memory; a batch cut short is never counted.
  if (!put(sizes, sizeof sizes) || !put(batch.records.data(), batch.records.size()) ||
      !put(batch.recordEnds.data(), batch.recordEnds.size() * 4) ||
      !put(batch.locs.data(), batch.locs.size()) ||
      !put(batch.locEnds.data(), batch.locEnds.size() * 4) || std::fflush(file_.get()) != 0) {
    return Fail();
  }
  ++batches_;
  return true;
}

// With no batches `file_` may still be null, so the early return is needed. One Batch is reused so
// its buffers keep their room between batches.
bool OutputGate::Spill::Replay(const std::function<void(const Batch&)>& emit) {
  if (batches_ == 0) return true;
  std::rewind(file_.get());
  const auto get = [this](void* data, size_t size) {
    return size == 0 || std::fread(data, 1, size, file_.get()) == size;
  };
  Batch batch;
  for (size_t k = 0; k < batches_; ++k) {
    uint64_t sizes[4];
    if (!get(sizes, sizeof sizes)) return false;
    // Offsets within a batch are 32-bit: larger sizes mean a damaged file.
    if (std::any_of(std::begin(sizes), std::end(sizes),
                    [](uint64_t n) { return n > UINT32_MAX; })) {
      return false;
    }
    // The buffers are sized from the stored counts and then filled in place by the reads below.
    batch.records.resize(sizes[0]);
    batch.recordEnds.resize(sizes[1]);
    batch.locs.resize(sizes[2]);
    batch.locEnds.resize(sizes[3]);
    if (!get(batch.records.data(), batch.records.size()) ||
        !get(batch.recordEnds.data(), batch.recordEnds.size() * 4) ||
        !get(batch.locs.data(), batch.locs.size()) ||
        !get(batch.locEnds.data(), batch.locEnds.size() * 4)) {
      return false;
    }
    emit(batch);
  }
  return true;
}

OutputGate::OutputGate(std::function<bool(std::string_view)> write, OutputFormat format, bool crlf,
                       bool unique, std::function<void(const std::string&)> setAsideFailed)
    : write_(std::move(write)),
      setAsideFailed_(std::move(setAsideFailed)),
      format_(format),
      crlf_(crlf),
      unique_(unique) {}

// Takes the token even when the header is empty, so documents queued meanwhile are drained by
// Release.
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

// Blocks on `free_` until Release clears `taken_`. Streams that must keep parsing use TryTake
// instead.
void OutputGate::Take() {
  std::unique_lock lock(mutex_);
  free_.wait(lock, [this] { return !taken_; });
  taken_ = true;
}

// A stream may Queue after Drain returns but before the lock is taken here, so the loop drains
// again. `taken_` is cleared under the same lock as the empty check, so Queue either enqueues
// before the clear or sees the token free.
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

// A duplicate address under `unique` is dropped without being counted; `seen_` needs no lock
// because only the token holder reaches it.
void OutputGate::Emit(std::string_view loc, std::string_view record, std::string& out) {
  if (unique_ && !seen_.emplace(loc).second) return;
  out.append(record);
  ++written_;
  if (out.size() >= kWriteChunk) Write(out);
}

void OutputGate::EmitEntry(const SitemapEntry& entry, std::string_view sitemap, std::string& out) {
  if (unique_ && !seen_.emplace(entry.loc).second) return;
  AppendRecord(out, entry, sitemap, format_, crlf_);
  ++written_;
  if (out.size() >= kWriteChunk) Write(out);
}

// `recordEnds[k]` is the end offset of record k: ends {10, 25} give [0,10) and [10,25). `locEnds`
// is read only under `unique`, the only case in which Add fills it.
void OutputGate::EmitBatch(const Batch& batch, std::string& out) {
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
void OutputGate::EmitSpill(Spill& spill, std::string& out) {
  if (!spill.Replay([&](const Batch& batch) { EmitBatch(batch, out); })) {
    std::lock_guard lock(mutex_);
    writeFailed_ = true;
  }
}

// Writes the documents that finished while another one held the output.
void OutputGate::Drain(std::string& out) {
  // Entries leave the queue under the lock but are written without it, so other streams can Queue
  // meanwhile. A spill goes before `held` because its batches were added earlier.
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

// After a failure, later output is dropped, but the buffer is still cleared so memory stays
// bounded.
void OutputGate::Write(std::string& out) {
  if (!out.empty() && !writeFailed_ && !write_(out)) {
    std::lock_guard lock(mutex_);
    writeFailed_ = true;
  }
  out.clear();
}

// The token is tried only when the held count is a multiple of 256, including 0 after a spill, to
// limit lock traffic. Flush first writes what was held, keeping document order.
void OutputGate::Stream::Add(const SitemapEntry& entry) {
  if (!owner_ && held_.recordEnds.size() % kTakeEvery == 0 && gate_.TryTake()) {
    owner_ = true;
    Flush();
  }
  if (owner_) {
    gate_.EmitEntry(entry, sitemap_, out_);
    return;
  }
  // Room for the whole allowance at once: growing by doubling would overshoot it.
  if (held_.records.capacity() < kHeldLimit) held_.records.reserve(kHeldLimit + 1024);
  AppendRecord(held_.records, entry, sitemap_, gate_.format_, gate_.crlf_);
  held_.recordEnds.push_back(static_cast<uint32_t>(held_.records.size()));
  if (gate_.unique_) {
    held_.locs += entry.loc;
    held_.locEnds.push_back(static_cast<uint32_t>(held_.locs.size()));
  }
  // On reaching 512 KiB, the holder flushes at once. Otherwise the batch moves to the spill file;
  // if that fails, the caller reports the error once for all streams and blocks in Take with the
  // batch still in `held_`.
  if (held_.Bytes() >= kHeldLimit) {
    if (!gate_.TryTake()) {
      // Another document writes: this one parses on, its records in a file.
      if (!spill_) spill_ = std::make_unique<Spill>();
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

// Spilled batches are older than `held_`, so they go first. Assigning a new Batch frees the
// reserved 512 KiB.
void OutputGate::Stream::Flush() {
  if (spill_) {
    gate_.EmitSpill(*spill_, out_);
    spill_.reset();
  }
  gate_.EmitBatch(held_, out_);
  held_ = Batch();
}

// Another document holds the output: the records wait in the gate's queue
// when there is room, and go out when that document is done.
bool OutputGate::Stream::Queue() {
  const size_t size = held_.Bytes();
  std::lock_guard lock(gate_.mutex_);
  // Checked under the lock because the holder may have released since TryTake failed; an entry
  // queued then would never be drained, so false sends Close to Take.
  if (!gate_.taken_ || gate_.finishedBytes_ + size > kFinishedLimit) return false;
  // No more than 16 queued spill files are kept open.
  if (spill_ && gate_.finishedSpills_ >= kFinishedSpills) return false;
  gate_.finishedBytes_ += size;
  if (spill_) ++gate_.finishedSpills_;
  gate_.finished_.push_back({std::move(spill_), std::move(held_)});
  held_ = Batch();
  return true;
}

// `closed_` makes the destructor's call harmless after an explicit Close. A stream with nothing
// held or spilled never takes the token; an owner writes its rest, then Release drains the queue.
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
