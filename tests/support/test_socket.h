// The few TCP socket calls of the tests' raw servers, on 127.0.0.1 only,
// with one file a platform beside this one.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sl::test {

// A socket, closed with its owner.
class Socket {
 public:
  using Native = std::intptr_t;
  Socket() = default;
  explicit Socket(Native native) : native_(native) {}
  ~Socket();
  Socket(Socket&& other) noexcept : native_(other.Release()) {}
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  bool Valid() const { return native_ != kNone; }
  Native Get() const { return native_; }
  Native Release() {
    const Native native = native_;
    native_ = kNone;
    return native;
  }

 private:
  static constexpr Native kNone = -1;
  Native native_ = kNone;
};

// A socket bound to a free port of 127.0.0.1, not listening: while it lives
// no one else can take the port, and connections to it are refused. Throws
// when none can be made.
Socket BindOnLoopback(int& port);

// A listener on a free port of 127.0.0.1; throws when none can be made.
Socket ListenOnLoopback(int backlog, int& port);

// The next connection on `listener` if one comes within `wait`.
Socket AcceptWithin(const Socket& listener, std::chrono::milliseconds wait);

// What arrives within `wait`: std::nullopt when nothing did, the empty string
// when the peer has closed or the socket failed.
std::optional<std::string> ReceiveWithin(const Socket& socket, std::chrono::milliseconds wait);

// Sends all of `bytes`; false when the connection failed first.
bool SendAll(const Socket& socket, std::string_view bytes);

// Ends the connection with a reset instead of an orderly close.
void Reset(Socket socket);

// A connection to `port` on 127.0.0.1, started and not waited for.
Socket StartConnecting(int port);

// True once a connection from StartConnecting stands, within `wait`.
bool ConnectedWithin(const Socket& socket, std::chrono::milliseconds wait);

}  // namespace sl::test
