/*
 * Stores record batches in a temporary file and reads them back in the order they were written.
 * Put opens the file on first use. It writes each batch as four 64-bit sizes, then the records,
 * record ends, locs and loc ends. Replay rewinds and reads back exactly the batches Put counted,
 * handing each to a callback. After any failed write the file stays broken, and each later Put
 * returns false.
 */
#include "cli/spill_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "system/console.h"

namespace sl {

bool SpillFile::Fail() {
  const int error = errno;
  broken_ = true;
  // errno was zeroed in Put, so 0 here means the failure left no system error, and a fixed message
  // is used instead.
  error_ = error != 0 ? std::strerror(error) : "no temporary file could be made";
  return false;
}

bool SpillFile::Put(const RecordBatch& batch) {
  if (broken_) return false;
  // Zeroed so Fail can tell whether this call set errno.
  errno = 0;
  if (!file_) {
    file_.reset(OpenTemporaryFile());
    if (!file_) return Fail();
  }
  // These are element counts, not bytes; both end arrays take four bytes per element.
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

bool SpillFile::Replay(const std::function<void(const RecordBatch&)>& emit) {
  // With no batch written, the file may never have been opened, so it is not touched.
  if (batches_ == 0) return true;
  std::rewind(file_.get());
  const auto get = [this](void* data, size_t size) {
    return size == 0 || std::fread(data, 1, size, file_.get()) == size;
  };
  // One batch object is reused and resized for each batch read, so emit must not keep references
  // to it past its call.
  RecordBatch batch;
  for (size_t k = 0; k < batches_; ++k) {
    uint64_t sizes[4];
    if (!get(sizes, sizeof sizes)) return false;
    // Offsets within a batch are 32-bit: larger sizes mean a damaged file.
    if (std::any_of(std::begin(sizes), std::end(sizes),
                    [](uint64_t n) { return n > UINT32_MAX; })) {
      return false;
    }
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

}  // namespace sl
