// The TLS peer itself (Linux only): one HTTPS server a certificate kind and a
// plain control server, all on 127.0.0.1, running until it goes.
#pragma once

#include <httplib.h>

#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tls_peer.h"

namespace sl::test {

class TlsPeerServer {
 public:
  TlsPeerServer();
  ~TlsPeerServer();
  TlsPeerServer(const TlsPeerServer&) = delete;
  TlsPeerServer& operator=(const TlsPeerServer&) = delete;

  const TlsPeer& Ports() const { return ports_; }
  // Until GET /quit on the control server, or `limit`; true when asked to quit.
  bool WaitForQuit(std::chrono::seconds limit);

 private:
  struct Running {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
  };
  int Run(std::unique_ptr<httplib::Server> server);

  TlsPeer ports_;
  std::mutex mutex_;
  std::condition_variable quit_;
  bool quitting_ = false;
  std::vector<std::string> received_;
  std::vector<Running> servers_;
};

}  // namespace sl::test
