// Servers on 127.0.0.1 for the tests: an HTTP server that records every
// request it receives and serves documents and handlers by path, a scripted
// server that answers with exact bytes, and listeners that refuse or never
// complete a connection.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "test_socket.h"

namespace sl::test {

struct ReceivedRequest {
  std::string method;
  std::string target;  // as the request line has it
  std::string path;    // the target without its query, decoded
  std::string version;
  httplib::Headers headers;
  std::string body;

  bool Has(const std::string& name) const { return headers.count(name) > 0; }
  std::string Header(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
  }
};

// Holds a handler's response until the test opens it (20 s at the most), so
// that the test can look at a client while its request is in flight.
class Gate {
 public:
  void Wait();
  void Open();

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// Plain HTTP, or over TLS with a server made by MakeTlsServer (tls_server.h,
// where the build has TLS). Routes of the test's own go on Routes() before
// Start(); documents and handlers by path (Serve, On) may be added at any
// time and answer GET where no route does. Other GET requests get a 404.
class RecordingServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  RecordingServer();
  explicit RecordingServer(std::unique_ptr<httplib::Server> tlsServer);
  ~RecordingServer();
  RecordingServer(const RecordingServer&) = delete;
  RecordingServer& operator=(const RecordingServer&) = delete;

  httplib::Server& Routes() { return *server_; }
  // `body` at `path`, by default with a type that names no compression (the
  // server would otherwise compress text types for a client that accepts it).
  void Serve(const std::string& path, std::string body,
             std::string type = "application/octet-stream");
  void On(const std::string& path, Handler handler);
  // One request a connection, asked for before Start(): a client that keeps
  // its connection for later (WinInet does) would otherwise hold the server's
  // end for the keep-alive time when the server goes.
  void OneRequestAConnection();
  // Runs the accept loop and returns once it runs: stop() reaches only a
  // running loop, so a server that goes before then would never end.
  void Start();

  int Port() const { return port_; }
  // The address of `path` on this server, and of its root.
  std::string Url(std::string_view path) const;
  std::string Root() const { return Url("/"); }
  std::vector<ReceivedRequest> Received() const;
  // How many requests asked for `path`.
  int HitsOf(std::string_view path) const;

 private:
  void Answer(const httplib::Request& request, httplib::Response& response);

  bool tls_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = -1;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<ReceivedRequest> received_;
  std::map<std::string, Handler, std::less<>> handlers_;
};

// A web site on 127.0.0.1 of documents and handlers by path: a recording
// server running from construction, one request a connection.
class SiteServer : public RecordingServer {
 public:
  SiteServer() {
    OneRequestAConnection();
    Start();
  }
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

}  // namespace sl::test
