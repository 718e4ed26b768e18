/*
 * Runs the loopback servers of the tests. RecordingServer wraps an httplib server. A pre-routing
 * hook notes each request and a post-routing hook adds its body; the answer then comes from the
 * test's routes, from a catch-all GET over a path-to-handler map, or is a 404. ScriptedServer's
 * own thread accepts one connection for each reply, in order, reads the request and sends the
 * reply's raw bytes. UnansweredListener fills a listen queue. Each object's mutex guards its
 * shared lists, which are handed out as copies.
 */
#include "loopback_server.h"

#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include "wait.h"

namespace sl::test {

namespace {

using namespace std::chrono_literals;

// Finds a request head's Content-Length whatever its case, or 0 when there is none. The head must
// keep the CRLF that ends its last header line. For "GET / HTTP/1.1\r\nContent-Length: 12\r\n" the
// match is at 14; strtoul starts 17 bytes on, skips the space and reads 12.
size_t ContentLength(std::string_view head) {
  std::string lower(head);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const size_t at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) return 0;
  return std::strtoul(lower.c_str() + at + 17, nullptr, 10);
}

}  // namespace

void Gate::Wait() {
  std::unique_lock lock(mutex_);
  // Returns after 20 s even without Open, so a gate left shut delays the answer instead of hanging
  // it; the predicate also covers an Open that came first.
  opened_.wait_for(lock, 20s, [&] { return open_; });
}

void Gate::Open() {
  {
    std::lock_guard lock(mutex_);
    open_ = true;
  }
  // Notifies after the lock is released; open_ stays true, so every later Wait returns at once.
  opened_.notify_all();
}

RecordingServer::RecordingServer() : RecordingServer(nullptr) {}

RecordingServer::RecordingServer(std::unique_ptr<httplib::Server> tlsServer)
    : tls_(tlsServer != nullptr),
      server_(tlsServer ? std::move(tlsServer) : std::make_unique<httplib::Server>()) {
  // Recorded before routing, so that a request is on record before its answer
  // goes out; the body, read only for the handler, is added after it.
  static thread_local size_t current = 0;
  // current is static and thread_local, shared by all instances: it links the two hooks of the
  // request that this httplib worker thread is handling. Returning Unhandled lets routing go on.
  server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
    std::lock_guard lock(mutex_);
    current = received_.size();
    received_.push_back(
        {request.method, request.target, request.path, request.version, request.headers, {}});
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server_->set_post_routing_handler([this](const httplib::Request& request, httplib::Response&) {
    std::lock_guard lock(mutex_);
    // The body is only read by routing, so it is written here into the entry this thread added.
    if (current < received_.size()) received_[current].body = request.body;
  });
  server_->set_keep_alive_timeout(1);
  port_ = server_->bind_to_any_port("127.0.0.1");
  // The port is known from here, before Start, so Url works at once.
  if (port_ <= 0) throw std::runtime_error("cannot bind the test server");
}

void RecordingServer::Serve(const std::string& path, std::string body, std::string type) {
  On(path, [body = std::move(body), type = std::move(type)](const httplib::Request&,
                                                            httplib::Response& response) {
    response.set_content(body, type.c_str());
  });
}

void RecordingServer::On(const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  // Replaces any earlier handler of the same path; the match is exact, against the decoded path
  // without its query.
  handlers_[path] = std::move(handler);
}

void RecordingServer::OneRequestAConnection() { server_->set_keep_alive_max_count(1); }

void RecordingServer::Answer(const httplib::Request& request, httplib::Response& response) {
  // The handler is copied under the lock and run outside it, so one that blocks, as on a Gate,
  // holds up neither recording nor On.
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    const auto found = handlers_.find(request.path);
    if (found != handlers_.end()) handler = found->second;
  }
  if (handler) {
    handler(request, response);
  } else {
    response.status = 404;
    response.set_content("not here", "text/plain");
  }
}

void RecordingServer::Start() {
  // A second Start does nothing, so the catch-all route is added once.
  if (thread_.joinable()) return;
  // After the test's own routes, so that theirs come first.
  server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    Answer(request, response);
  });
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // On failure thread_ is already joinable, so the destructor still stops and joins it.
  if (!WaitUntil([this] { return server_->is_running(); }, 5s)) {
    throw std::runtime_error("the test server does not start");
  }
}

RecordingServer::~RecordingServer() {
  // Without Start, thread_ is not joinable and only stop runs.
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string RecordingServer::Url(std::string_view path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
         std::string(path);
}

std::vector<ReceivedRequest> RecordingServer::Received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

int RecordingServer::HitsOf(std::string_view path) const {
  std::lock_guard lock(mutex_);
  int hits = 0;
  // Requests differing only in their query count together; each match adds 1.
  for (const ReceivedRequest& request : received_) hits += request.path == path;
  return hits;
}

ScriptedServer::ScriptedServer(std::vector<Reply> replies)
    : replies_(std::move(replies)), listener_(ListenOnLoopback(8, port_)) {
  thread_ = std::thread([this] { Serve(); });
}

ScriptedServer::~ScriptedServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // Wakes a reply held with kHold so that the join can finish.
  stop_.notify_all();
  thread_.join();
}

std::string ScriptedServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<std::string> ScriptedServer::Received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

bool ScriptedServer::Stopping() const {
  std::lock_guard lock(mutex_);
  return stopping_;
}

void ScriptedServer::Serve() {
  // One deadline covers waiting for all connections; once the replies run out the thread ends and
  // later connections stay unanswered in the backlog.
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  for (const Reply& reply : replies_) {
    Socket connection;
    while (!connection.Valid()) {
      if (Stopping() || std::chrono::steady_clock::now() > deadline) return;
      // Short accept waits let a stop be noticed within about 20 ms.
      connection = AcceptWithin(listener_, 20ms);
    }
    Answer(std::move(connection), reply);
  }
}

void ScriptedServer::Answer(Socket connection, const Reply& reply) {
  std::string request;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  // Unbounded until the head is complete; with atFirstBytes it is 1, so the first chunk ends the
  // read.
  size_t wanted = reply.atFirstBytes ? 1 : std::string::npos;
  while (request.size() < std::min(wanted, kMostRequestBytes) &&
         std::chrono::steady_clock::now() < deadline) {
    const std::optional<std::string> bytes = ReceiveWithin(connection, 20ms);
    if (!bytes) continue;
    // Empty means the peer closed or the socket failed; the bytes so far are kept.
    if (bytes->empty()) break;
    request += *bytes;
    if (const size_t end = request.find("\r\n\r\n"); end != std::string::npos) {
      // With the blank line at 40 and Content-Length 5, wanted is 40 + 4 + 5 = 49.
      wanted = end + 4 + ContentLength(std::string_view(request).substr(0, end + 2));
    }
  }
  {
    std::lock_guard lock(mutex_);
    // Recorded before the reply goes out, whatever the send does.
    received_.push_back(request);
  }
  SendAll(connection, reply.bytes);
  switch (reply.end) {
    case End::kClose:
      break;
    case End::kReset:
      // Reset takes the socket, so it is closed inside Reset with a zero linger.
      Reset(std::move(connection));
      break;
    case End::kHold: {
      std::unique_lock lock(mutex_);
      // The socket stays open until stopping_ is set or 60 s pass.
      stop_.wait_for(lock, 60s, [this] { return stopping_; });
      break;
    }
  }
}

std::string UnusedPort::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

// A backlog of 0 queues one connection that is never accepted; once it
// stands the queue is full, and later connections get no answer. Two more
// are started to be sure.
UnansweredListener::UnansweredListener() : listener_(ListenOnLoopback(0, port_)) {
  // The first connection must stand before more are started, so that it takes the one queued slot.
  Socket first = StartConnecting(port_);
  if (!ConnectedWithin(first, 5s)) throw std::runtime_error("the queue does not fill");
  fillers_.push_back(std::move(first));
  for (int i = 0; i < 2; ++i) {
    Socket filler = StartConnecting(port_);
    // Fillers are kept so their connections keep the queue full for the object's life.
    if (filler.Valid()) fillers_.push_back(std::move(filler));
  }
}

}  // namespace sl::test
