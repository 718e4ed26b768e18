// Servers on 127.0.0.1 for the transport tests: an HTTP server that records
// every request it receives, a scripted server that answers with exact bytes,
// and listeners that refuse or never complete a connection.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "test_socket.h"

namespace sl::testing_web {

struct ReceivedRequest {
  std::string method;
  std::string target;
  std::string version;
  httplib::Headers headers;
  std::string body;

  bool Has(const std::string& name) const { return headers.count(name) > 0; }
  std::string Header(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
  }
};

// Register routes on Routes(), then Start(). Plain HTTP, or over TLS with a
// server made by MakeTlsServer (tls_server.h, where the build has TLS).
class RecordingServer {
 public:
  RecordingServer();
  explicit RecordingServer(std::unique_ptr<httplib::Server> tlsServer);
  ~RecordingServer();
  RecordingServer(const RecordingServer&) = delete;
  RecordingServer& operator=(const RecordingServer&) = delete;

  httplib::Server& Routes() { return *server_; }
  void Start();
  int Port() const { return port_; }
  // The address of `path` on this server.
  std::string Url(std::string_view path) const;
  std::vector<ReceivedRequest> Received() const;

 private:
  bool tls_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = -1;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<ReceivedRequest> received_;
};

// Answers the n-th connection with the n-th reply, byte for byte, after
// reading its request, then ends the connection as the reply says: the
// misbehaving server of the hostile-server tests. Bounded: it reads at most
// kMostRequestBytes of a request for at most 5 s, waits at most 2 minutes
// for its connections, and a held connection is let go when the server goes.
class ScriptedServer {
 public:
  enum class End {
    kClose,  // an orderly close
    kReset,  // a reset
    kHold,   // open and silent until the server goes
  };
  static constexpr End kClose = End::kClose;
  static constexpr End kReset = End::kReset;
  static constexpr End kHold = End::kHold;
  static constexpr size_t kMostRequestBytes = 1 << 20;

  struct Reply {
    std::string bytes;
    End end = End::kClose;
    // Answer once the first bytes of the request are in, not a whole request
    // (for a client that speaks something else than HTTP).
    bool atFirstBytes = false;
  };
  explicit ScriptedServer(std::vector<Reply> replies);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  int Port() const { return port_; }
  std::string Url(std::string_view path) const;
  // The request bytes of each connection served so far.
  std::vector<std::string> Received() const;

 private:
  void Serve();
  void Answer(Socket connection, const Reply& reply);
  bool Stopping() const;

  std::vector<Reply> replies_;
  int port_ = -1;
  Socket listener_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::vector<std::string> received_;
};

// A port on 127.0.0.1 that refuses connections for the object's life: it is
// bound, and nothing listens on it.
class UnusedPort {
 public:
  UnusedPort() : bound_(BindOnLoopback(port_)) {}
  int Port() const { return port_; }
  std::string Url(std::string_view path) const;

 private:
  int port_ = -1;
  Socket bound_;
};

// A listener whose queue is full, so that a new connection is never completed.
class UnansweredListener {
 public:
  UnansweredListener();
  int Port() const { return port_; }

 private:
  int port_ = -1;
  Socket listener_;
  std::vector<Socket> fillers_;
};

// Until `done` holds or `limit` passes; true when it held.
template <typename Done>
bool WaitFor(Done done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace sl::testing_web
