#include "sitemap/gzip_stream.h"

#include <zlib.h>

#include <algorithm>
#include <array>

namespace sl {

namespace {

constexpr size_t kOutputChunk = 64 * 1024;
// zlib's window bits, plus 16: a gzip header and trailer, not a zlib one.
constexpr int kGzipWindow = 15 + 16;

}  // namespace

bool StartsWithGzipMagic(std::span<const uint8_t> bytes) {
  return bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B;
}

struct GzipStream::State {
  z_stream z{};
  bool ready = false;
  // Input has been taken since the last member ended.
  bool inMember = false;
  // A member has ended; zero bytes after it are padding.
  bool memberEnded = false;
  bool padding = false;
  std::array<uint8_t, kOutputChunk> out{};

  State() { ready = inflateInit2(&z, kGzipWindow) == Z_OK; }
  ~State() {
    if (ready) inflateEnd(&z);
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
};

GzipStream::GzipStream(Output output)
    : state_(std::make_unique<State>()), output_(std::move(output)) {
  if (!state_->ready) {
    failed_ = true;
    error_ = "gzip: cannot start decompression";
  }
}

GzipStream::~GzipStream() = default;

bool GzipStream::Put(std::span<const uint8_t> compressed) {
  if (failed_) return false;
  z_stream& z = state_->z;
  // zlib takes a non-const pointer but does not write through it.
  z.next_in = const_cast<Bytef*>(compressed.data());
  z.avail_in = static_cast<uInt>(compressed.size());
  for (;;) {
    if (!state_->inMember && state_->memberEnded && z.avail_in > 0 &&
        (state_->padding || z.next_in[0] == 0)) {
      // Zero bytes after a whole member (padding some servers and tools add)
      // are ignored, as gzip itself does; anything after them is garbage.
      const Bytef* begin = z.next_in;
      const Bytef* end = begin + z.avail_in;
      if (std::find_if(begin, end, [](Bytef b) { return b != 0; }) != end) {
        failed_ = true;
        error_ = "gzip: trailing garbage after the zero padding";
        return false;
      }
      state_->padding = true;
      z.avail_in = 0;
      break;
    }
    if (z.avail_in > 0) state_->inMember = true;
    z.next_out = state_->out.data();
    z.avail_out = static_cast<uInt>(state_->out.size());
    const int result = inflate(&z, Z_NO_FLUSH);
    const size_t produced = state_->out.size() - z.avail_out;
    if (produced > 0 && !output_(std::span<const uint8_t>(state_->out.data(), produced))) {
      failed_ = true;
      return false;
    }
    if (result == Z_STREAM_END) {
      // Concatenated members make one stream, as gzip itself reads them.
      inflateReset(&z);
      state_->inMember = false;
      state_->memberEnded = true;
      continue;
    }
    if (result != Z_OK && result != Z_BUF_ERROR) {
      failed_ = true;
      error_ = std::string("gzip: ") + (z.msg ? z.msg : "corrupt data");
      return false;
    }
    // Done when no progress is possible (zlib's Z_BUF_ERROR), or when the
    // input is used up and zlib kept back no output for lack of room.
    if (result == Z_BUF_ERROR) break;
    if (z.avail_in == 0 && z.avail_out > 0) break;
  }
  return true;
}

bool GzipStream::End() {
  if (failed_) return false;
  if (state_->inMember) {
    failed_ = true;
    error_ = "gzip: the compressed data ends early";
    return false;
  }
  return true;
}

}  // namespace sl
