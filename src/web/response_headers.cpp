#include "web/response_headers.h"

#include <algorithm>

namespace sl {

namespace {

constexpr uint32_t kFirstBuffer = 16 * 1024;
// The block may grow between two queries only as far as `capacity` allows;
// a transport that keeps asking for more is given up on.
constexpr int kMostQueries = 3;

}  // namespace

std::optional<std::string> ReadRawHeaders(Transport& transport, TransportHandle request,
                                          uint32_t capacity) {
  std::string buffer(std::min(capacity, kFirstBuffer), '\0');
  for (int query = 0; query < kMostQueries && !buffer.empty(); ++query) {
    uint32_t length = static_cast<uint32_t>(buffer.size());
    if (transport.QueryInfo(request, kQueryRawHeadersCrlf, buffer.data(), &length, nullptr)) {
      buffer.resize(std::min(buffer.find('\0'), buffer.size()));
      return buffer;
    }
    // A failed query reports the length the block needs; one byte more in
    // case that length leaves out the zero byte.
    if (length <= buffer.size() || length > capacity) break;
    buffer.assign(std::min(length + 1, capacity), '\0');
  }
  return std::nullopt;
}

}  // namespace sl
