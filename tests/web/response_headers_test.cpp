#include "web/response_headers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fake_transport.h"

namespace sl {
namespace {

std::string Block(size_t size) {
  const std::string head = "HTTP/1.1 200 OK\r\nX-Pad: ";
  return head + std::string(size - head.size() - 4, 'p') + "\r\n\r\n";
}

// The block is read whole when it fits the capacity with its zero byte,
// asked for again at its length when it outgrows the first buffer, and not
// at all when it is larger or the query fails.
TEST(ReadRawHeadersTest, ReadsWhatFitsTheCapacity) {
  struct Case {
    const char* name;
    std::optional<std::string> block;
    uint32_t capacity;
    std::optional<std::string> expected;
    uint32_t lastBufferLength;
  };
  const Case cases[] = {
      {"small", Block(100), 5000, Block(100), 5000},
      {"exactly fits", Block(4999), 5000, Block(4999), 5000},
      {"one byte over", Block(5000), 5000, std::nullopt, 5000},
      {"beyond the first buffer", Block(100000), 1 << 20, Block(100000), 100002},
      {"beyond the capacity", Block(100000), 65536, std::nullopt, 16384},
      {"query fails", std::nullopt, 5000, std::nullopt, 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTransport transport;
    transport.rawHeaders = c.block;
    EXPECT_EQ(ReadRawHeaders(transport, FakeTransport::kRequest, c.capacity), c.expected);
    EXPECT_EQ(transport.query.bufferLength, c.lastBufferLength);
    EXPECT_EQ(transport.query.infoLevel, kQueryRawHeadersCrlf);
  }
}

}  // namespace
}  // namespace sl
