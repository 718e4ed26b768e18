// Records set aside in a temporary file while another document holds the
// output, read back in order when it is their turn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sl {

// Records waiting for their turn, packed: the records one after the other,
// and for `unique` their addresses.
struct RecordBatch {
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
class SpillFile {
 public:
  // False when no file takes them (none could be made, or the disk is
  // full): the batch is then still the caller's to keep.
  bool Put(const RecordBatch& batch);
  // Hands the batches back in order; false when they could not be read.
  bool Replay(const std::function<void(const RecordBatch&)>& emit);
  // Why the last Put failed.
  const std::string& Error() const { return error_; }

 private:
  bool Fail();
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_{nullptr, &std::fclose};
  size_t batches_ = 0;
  bool broken_ = false;
  std::string error_;
};

}  // namespace sl
