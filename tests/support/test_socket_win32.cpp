/*
 * Implements the test socket calls with Winsock. Winsock is started once, on the first bind or
 * connect, and waits use WSAPoll. INVALID_SOCKET maps to an empty Socket, and sockets are closed
 * with closesocket. NOMINMAX keeps the Windows min and max macros from breaking std::min.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <stdexcept>

#include "test_socket.h"

namespace sl::test {

namespace {

// Winsock stays started for the whole process.
struct Started {
  Started() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  }
};

// A function-local static, so WSAStartup runs once, on the first call from any thread.
void Start() { static const Started started; }

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<u_short>(port));
  return address;
}

SOCKET Raw(const Socket& socket) { return static_cast<SOCKET>(socket.Get()); }

Socket Wrap(SOCKET native) {
  // Failures become an empty Socket, so Valid reports them.
  return native == INVALID_SOCKET ? Socket() : Socket(static_cast<Socket::Native>(native));
}

bool ReadableWithin(const Socket& socket, std::chrono::milliseconds wait) {
  WSAPOLLFD waiting{Raw(socket), POLLRDNORM, 0};
  // POLLRDNORM covers incoming data and pending connections on a listener.
  return WSAPoll(&waiting, 1, static_cast<INT>(wait.count())) == 1;
}

}  // namespace

Socket::~Socket() {
  if (Valid()) closesocket(Raw(*this));
}

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    if (Valid()) closesocket(Raw(*this));
    native_ = other.Release();
  }
  return *this;
}

Socket BindOnLoopback(int& port) {
  Start();
  Socket bound = Wrap(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  if (!bound.Valid()) throw std::runtime_error("socket");
  sockaddr_in address = Loopback(0);
  int length = sizeof address;
  if (bind(Raw(bound), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      getsockname(Raw(bound), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("bind");
  }
  port = ntohs(address.sin_port);
  return bound;
}

Socket ListenOnLoopback(int backlog, int& port) {
  Socket listener = BindOnLoopback(port);
  if (listen(Raw(listener), backlog) != 0) throw std::runtime_error("listen");
  return listener;
}

Socket AcceptWithin(const Socket& listener, std::chrono::milliseconds wait) {
  if (!ReadableWithin(listener, wait)) return Socket();
  // No Start here: the listener could only exist after BindOnLoopback started Winsock.
  return Wrap(accept(Raw(listener), nullptr, nullptr));
}

std::optional<std::string> ReceiveWithin(const Socket& socket, std::chrono::milliseconds wait) {
  if (!ReadableWithin(socket, wait)) return std::nullopt;
  char buffer[4096];
  const int n = recv(Raw(socket), buffer, sizeof buffer, 0);
  // A close (0) and SOCKET_ERROR both come back as the empty string.
  return n <= 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
}

bool SendAll(const Socket& socket, std::string_view bytes) {
  while (!bytes.empty()) {
    // send takes an int length, so each call sends at most 1 MiB and the cast cannot overflow.
    const int chunk = static_cast<int>(std::min<size_t>(bytes.size(), 1 << 20));
    const int n = send(Raw(socket), bytes.data(), chunk, 0);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void Reset(Socket socket) {
  const linger abortive{1, 0};
  // A linger of zero makes the closesocket in the destructor, at this function's end, send a
  // reset.
  setsockopt(Raw(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive),
             sizeof abortive);
}

Socket StartConnecting(int port) {
  Start();
  Socket connection = Wrap(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  if (!connection.Valid()) return connection;
  u_long nonBlocking = 1;
  // FIONBIO makes the socket non-blocking, so connect returns at once and ConnectedWithin checks
  // its outcome.
  ioctlsocket(Raw(connection), FIONBIO, &nonBlocking);
  const sockaddr_in address = Loopback(port);
  connect(Raw(connection), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  return connection;
}

bool ConnectedWithin(const Socket& socket, std::chrono::milliseconds wait) {
  WSAPOLLFD waiting{Raw(socket), POLLWRNORM, 0};
  // Writable means the connect finished; SO_ERROR tells success from failure.
  if (WSAPoll(&waiting, 1, static_cast<INT>(wait.count())) != 1) return false;
  int error = 0;
  int length = sizeof error;
  return getsockopt(Raw(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) ==
             0 &&
         error == 0;
}

}  // namespace sl::test
