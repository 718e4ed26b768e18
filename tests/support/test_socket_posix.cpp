/*
 * Implements the test socket calls with POSIX sockets. Each socket is close-on-exec, waits poll a
 * single descriptor, and Socket closes its descriptor when destroyed or assigned over.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "test_socket.h"

namespace sl::test {

namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

int Fd(const Socket& socket) { return static_cast<int>(socket.Get()); }

bool ReadableWithin(const Socket& socket, std::chrono::milliseconds wait) {
  pollfd waiting{Fd(socket), POLLIN, 0};
  // 1 means an event came within wait; a hangup or error also counts, so the recv that follows
  // sees the close.
  return poll(&waiting, 1, static_cast<int>(wait.count())) == 1;
}

}  // namespace

Socket::~Socket() {
  if (Valid()) close(Fd(*this));
}

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    if (Valid()) close(Fd(*this));
    native_ = other.Release();
  }
  return *this;
}

Socket BindOnLoopback(int& port) {
  Socket bound(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!bound.Valid()) throw std::runtime_error("socket");
  // Port 0 lets the kernel pick a free port, and getsockname reads it back.
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  if (bind(Fd(bound), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      getsockname(Fd(bound), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("bind");
  }
  port = ntohs(address.sin_port);
  return bound;
}

Socket ListenOnLoopback(int backlog, int& port) {
  Socket listener = BindOnLoopback(port);
  if (listen(Fd(listener), backlog) != 0) throw std::runtime_error("listen");
  return listener;
}

Socket AcceptWithin(const Socket& listener, std::chrono::milliseconds wait) {
  if (!ReadableWithin(listener, wait)) return Socket();
  // A failing accept4 gives -1, which is Socket's empty value.
  return Socket(accept4(Fd(listener), nullptr, nullptr, SOCK_CLOEXEC));
}

std::optional<std::string> ReceiveWithin(const Socket& socket, std::chrono::milliseconds wait) {
  if (!ReadableWithin(socket, wait)) return std::nullopt;
  char buffer[4096];
  const ssize_t n = recv(Fd(socket), buffer, sizeof buffer, 0);
  // A close (0) and an error (-1) both come back as the empty string.
  return n <= 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
}

bool SendAll(const Socket& socket, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a send on a closed connection into an error return instead of SIGPIPE.
    const ssize_t n = send(Fd(socket), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void Reset(Socket socket) {
  const linger abortive{1, 0};
  // A linger of zero makes the close in the destructor, at this function's end, send a reset and
  // drop unsent data.
  setsockopt(Fd(socket), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
}

Socket StartConnecting(int port) {
  Socket connection(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!connection.Valid()) return connection;
  const sockaddr_in address = Loopback(port);
  // The socket is non-blocking, so connect returns at once and its result is left to
  // ConnectedWithin.
  connect(Fd(connection), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  return connection;
}

bool ConnectedWithin(const Socket& socket, std::chrono::milliseconds wait) {
  pollfd waiting{Fd(socket), POLLOUT, 0};
  // Writable means the connect finished either way; SO_ERROR tells success from failure.
  if (poll(&waiting, 1, static_cast<int>(wait.count())) != 1) return false;
  int error = 0;
  socklen_t length = sizeof error;
  return getsockopt(Fd(socket), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

}  // namespace sl::test
