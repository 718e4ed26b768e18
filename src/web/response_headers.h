// The raw header block of a response, as every caller of the transport reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "web/transport.h"

namespace sl {

// The status line and header lines of the response to `request`, each ended
// by "\r\n", then the empty line: the block up to the zero byte the transport
// wrote. Nothing when the query fails or when the block with its zero byte
// needs more than `capacity` bytes. A block longer than the first buffer
// (the smaller of `capacity` and 16 KiB) is asked for again at the length
// the transport reports.
std::optional<std::string> ReadRawHeaders(Transport& transport, TransportHandle request,
                                          uint32_t capacity);

}  // namespace sl
