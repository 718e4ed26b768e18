// One request's handles on a transport, opened at once and closed in reverse
// order, for the tests of the transport's own operations.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "web/transport.h"

namespace sl::testing_web {

// Closing happens in the destructor, so a failed assertion still releases the handles.
class Exchange {
 public:
  // The constructor checks no step. If a step fails, its handle and every later one stay null and
  // are skipped on close.
  Exchange(Transport& transport, const char* proxyList, const char* host, int32_t port,
           const char* path, uint32_t flags, const char* verb = "GET")
      : transport_(transport) {
    // A proxy list selects the proxy open type with an empty bypass; without one the session
    // connects directly.
    session_ = proxyList ? transport.Open("agent", kOpenTypeProxy, proxyList, "", 0)
                         : transport.Open("agent", kOpenTypeDirect, nullptr, nullptr, 0);
    connection_ = transport.Connect(session_, host, port, nullptr, nullptr, kServiceHttp, 0, 0);
    request_ =
        transport.OpenRequest(connection_, verb, path, "HTTP/1.1", nullptr, nullptr, flags, 0);
  }
  ~Exchange() {
    // Closing the request first, then its connection, then the session closes each handle before
    // the one it was opened on.
    for (const TransportHandle handle : {request_, connection_, session_}) {
      if (handle != kNullHandle) transport_.CloseHandle(handle);
    }
  }
  // Copying is deleted because two copies would close the same handles twice.
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  TransportHandle Request() const { return request_; }

  // The value goes to the transport by address as a 4-byte option.
  bool SetOption(uint32_t option, uint32_t value) {
    return transport_.SetOption(request_, option, &value, sizeof value);
  }
  void SetSecurityFlags(uint32_t flags) { SetOption(kOptionSecurityFlags, flags); }

  bool Send() { return transport_.SendRequest(request_, nullptr, 0, nullptr, 0); }

  // Reads 1024 bytes at a time until a read returns nothing. The cap of 100000 reads only stops a
  // transport that never ends.
  std::string ReadAll() {
    std::string body;
    std::array<char, 1024> buffer{};
    for (int reads = 0; reads < 100000; ++reads) {
      uint32_t n = 0;
      transport_.ReadFile(request_, buffer.data(), buffer.size(), &n);
      if (n == 0) break;
      body.append(buffer.data(), n);
    }
    return body;
  }

 private:
  Transport& transport_;
  TransportHandle session_{};
  TransportHandle connection_{};
  TransportHandle request_{};
};

}  // namespace sl::testing_web
