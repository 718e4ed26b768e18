// Streaming gzip decompression on zlib: compressed bytes in, decompressed
// bytes out in chunks, without holding a whole member.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace sl {

// The first two bytes of every gzip member.
bool StartsWithGzipMagic(std::span<const uint8_t> bytes);

class GzipStream {
 public:
  // Receives each piece of decompressed output; returning false stops the stream.
  using Output = std::function<bool(std::span<const uint8_t>)>;

  explicit GzipStream(Output output);
  ~GzipStream();
  GzipStream(const GzipStream&) = delete;
  GzipStream& operator=(const GzipStream&) = delete;

  // False once the data is found corrupt or the output refused more; Error() says why.
  bool Put(std::span<const uint8_t> compressed);
  // The end of the compressed data: false when it stops inside a member.
  bool End();
  const std::string& Error() const { return error_; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  Output output_;
  std::string error_;
  bool failed_ = false;
};

}  // namespace sl
