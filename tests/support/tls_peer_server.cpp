/*
 * Runs one HTTPS server for each certificate kind but kAllWrong, plus a plain HTTP control server,
 * each on its own thread at a free port on 127.0.0.1. Each HTTPS request is logged under the mutex
 * as "<certificate> <method> <target>" before routing. The control server reads that log back by
 * target prefix, and its /quit sets the flag that WaitForQuit waits on. The destructor stops every
 * server before joining its thread.
 */
#include "tls_peer_server.h"

#include <stdexcept>

#include "tls_server.h"
#include "wait.h"

namespace sl::test {

TlsPeerServer::TlsPeerServer() {
  for (const Certificate certificate :
       {Certificate::kSelfSigned, Certificate::kExpired, Certificate::kWrongName}) {
    std::unique_ptr<httplib::Server> server = MakeTlsServer(certificate);
    const std::string name(CertificateName(certificate));
    server->set_pre_routing_handler(
        [this, name](const httplib::Request& request, httplib::Response&) {
          std::lock_guard lock(mutex_);
          received_.push_back(name + " " + request.method + " " + request.target);
          return httplib::Server::HandlerResponse::Unhandled;
        });
    server->Get("/text/.*", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("secure text", "text/plain");
    });
    server->Get("/redirect/.*", [](const httplib::Request& request, httplib::Response& response) {
      response.set_redirect(request.get_param_value("to"));
    });
    const int port = Run(std::move(server));
    (certificate == Certificate::kSelfSigned ? ports_.selfSigned
     : certificate == Certificate::kExpired  ? ports_.expired
                                             : ports_.wrongName) = port;
  }
  auto control = std::make_unique<httplib::Server>();
  control->Get("/received", [this](const httplib::Request& request, httplib::Response& response) {
    const std::string prefix = request.get_param_value("prefix");
    std::string lines;
    std::lock_guard lock(mutex_);
    for (const std::string& line : received_) {
      // The target begins after the line's second space, the first two fields being the
      // certificate name and the method.
      const size_t target = line.find(' ', line.find(' ') + 1) + 1;
      if (line.compare(target, prefix.size(), prefix) == 0) lines += line + "\n";
    }
    response.set_content(lines, "text/plain");
  });
  control->Get("/quit", [this](const httplib::Request&, httplib::Response& response) {
    {
      std::lock_guard lock(mutex_);
      // The flag is set under the mutex so that WaitForQuit's predicate cannot miss it between
      // checking and sleeping.
      quitting_ = true;
    }
    quit_.notify_all();
    response.set_content("bye", "text/plain");
  });
  ports_.control = Run(std::move(control));
}

int TlsPeerServer::Run(std::unique_ptr<httplib::Server> server) {
  server->set_keep_alive_timeout(1);
  const int port = server->bind_to_any_port("127.0.0.1");
  if (port <= 0) throw std::runtime_error("cannot bind the TLS peer");
  httplib::Server* raw = server.get();
  servers_.push_back({std::move(server), std::thread([raw] { raw->listen_after_bind(); })});
  // stop() reaches only a running accept loop.
  if (!WaitUntil([raw] { return raw->is_running(); }, std::chrono::seconds(5))) {
    throw std::runtime_error("the TLS peer does not start");
  }
  return port;
}

bool TlsPeerServer::WaitForQuit(std::chrono::seconds limit) {
  std::unique_lock lock(mutex_);
  return quit_.wait_for(lock, limit, [this] { return quitting_; });
}

TlsPeerServer::~TlsPeerServer() {
  // Every accept loop is stopped first, so that each join below can return.
  for (Running& running : servers_) running.server->stop();
  for (Running& running : servers_) running.thread.join();
}

}  // namespace sl::test
