// How long the platform transport waits before it gives up: the starting
// values of the time-out options of every handle it opens (transport.h). The
// defaults are the Windows Internet functions' own: 60 s to make a
// connection, and 30 s without a byte going out or coming in during a
// transfer, after which the transfer ends with what it has read.
// Process-wide; tests shorten them.
#pragma once

#include <chrono>
#include <cstdint>

namespace sl {

struct TransportTimeouts {
  std::chrono::milliseconds connect{60000};
  // Both the receive and the send time-out.
  std::chrono::milliseconds stall{30000};
};

// Values below 1 ms count as 1 ms, values above 2^31 - 1 ms as that.
void SetTransportTimeouts(const TransportTimeouts& timeouts);
TransportTimeouts CurrentTransportTimeouts();

// A time-out as the 32-bit millisecond value of the time-out options.
uint32_t TimeoutOptionValue(std::chrono::milliseconds timeout);

// Sets the time-outs for its own lifetime and restores the previous ones.
class ScopedTransportTimeouts {
 public:
  explicit ScopedTransportTimeouts(const TransportTimeouts& timeouts)
      : previous_(CurrentTransportTimeouts()) {
    SetTransportTimeouts(timeouts);
  }
  ~ScopedTransportTimeouts() { SetTransportTimeouts(previous_); }
  ScopedTransportTimeouts(const ScopedTransportTimeouts&) = delete;
  ScopedTransportTimeouts& operator=(const ScopedTransportTimeouts&) = delete;

 private:
  TransportTimeouts previous_;
};

}  // namespace sl
