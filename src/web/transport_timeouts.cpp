/*
 * Keeps the process-wide starting time-outs in two atomics, seeded from the struct's defaults, and
 * clamps each value on the way in and on the way out as an option value.
 */
#include "web/transport_timeouts.h"

#include <algorithm>
#include <atomic>

namespace sl {

namespace {

constexpr int64_t kLongest = 0x7FFFFFFF;

std::atomic<int64_t> connectMs{TransportTimeouts{}.connect.count()};
std::atomic<int64_t> stallMs{TransportTimeouts{}.stall.count()};

// Example: 0 ms or -5 ms gives 1, and 3,000,000,000 ms gives 2147483647.
int64_t Clamped(std::chrono::milliseconds timeout) {
  return std::clamp<int64_t>(timeout.count(), 1, kLongest);
}

}  // namespace

void SetTransportTimeouts(const TransportTimeouts& timeouts) {
  connectMs = Clamped(timeouts.connect);
  stallMs = Clamped(timeouts.stall);
}

// The two loads are separate, so a read racing a set may pair the old connect value with the new
// stall value.
TransportTimeouts CurrentTransportTimeouts() {
  return {std::chrono::milliseconds(connectMs.load()), std::chrono::milliseconds(stallMs.load())};
}

uint32_t TimeoutOptionValue(std::chrono::milliseconds timeout) {
  return static_cast<uint32_t>(Clamped(timeout));
}

}  // namespace sl
