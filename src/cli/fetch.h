// Downloads one document over the platform transport for the command-line
// program: GET with gzip accepted, status codes checked, redirects followed
// here (http and https only, a bounded number), retries with back-off, and
// the body handed on in large pieces as it arrives.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sitemap/address.h"
#include "web/transport.h"

namespace sl {

struct FetchSettings {
  std::string userAgent;
  bool insecure = false;  // accept certificate errors
  std::chrono::milliseconds timeout{30000};
  // The longest one attempt at a document may take in all; 0: no limit.
  std::chrono::milliseconds maxTime{0};
  // The body's lowest rate in bytes a second, measured over each `timeout`;
  // 0: none. A server that trickles a byte now and then is never silent
  // long enough for `timeout` alone.
  uint64_t lowestRate = 1024;
  int retries = 3;
  std::chrono::milliseconds retryWait{1000};
  // A Retry-After longer than this fails the document instead of waiting.
  std::chrono::milliseconds longestRetryAfter{120000};
};

// Takes each piece of the final response's body; false stops the download
// (the receiver has had enough or found the document broken).
using BodyReceiver = std::function<bool(std::span<const uint8_t>)>;
using ResponseReceiver =
    std::function<void(const HttpAddress& address, std::string_view contentType)>;

struct FetchResult {
  bool ok = false;           // the whole body went to the receiver
  bool stopped = false;      // the receiver stopped it
  std::string error;         // why not, when neither
  std::string finalAddress;  // after redirects
  int status = 0;            // of the last response, 0 when none came
  uint64_t bytes = 0;
};

// `onBytes` learns of every piece received (for progress); `onResponse` of
// the address (after redirects) and the Content-Type of the response whose
// body follows, against which the body's relative addresses are read. Either
// may be empty.
// A connection lost or silent after part of the body is retried from the
// start when there is a `restart`, called first so that the receiver starts
// over; without one such a failure is final.
FetchResult Fetch(Transport& transport, const std::string& address, const FetchSettings& settings,
                  const BodyReceiver& receiver,
                  const std::function<void(uint64_t)>& onBytes = nullptr,
                  const ResponseReceiver& onResponse = nullptr,
                  const std::function<void()>& restart = nullptr);

// The wait a Retry-After value asks for: delay seconds or an HTTP date
// against `now`; nothing when it is neither.
std::optional<std::chrono::seconds> RetryAfterDelay(std::string_view value,
                                                    std::chrono::system_clock::time_point now);

}  // namespace sl
