// A web site on 127.0.0.1 for the command-line tests: documents served by
// path, handlers for the misbehaving ones, and a record of every request.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace sl::testing_cli {

struct Hit {
  std::string path;
  std::string userAgent;
  std::string acceptEncoding;
};

// Holds a handler's response until the test opens it (20 s at the most), so
// that the test can look at the program while a request is in flight.
class Gate {
 public:
  void Wait() {
    std::unique_lock lock(mutex_);
    opened_.wait_for(lock, std::chrono::seconds(20), [&] { return open_; });
  }
  void Open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

class SiteServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  SiteServer() {
    server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      Handler handler;
      {
        std::lock_guard lock(mutex_);
        hits_.push_back({request.path, request.get_header_value("User-Agent"),
                         request.get_header_value("Accept-Encoding")});
        const auto found = handlers_.find(request.path);
        if (found != handlers_.end()) handler = found->second;
      }
      if (handler) {
        handler(request, response);
      } else {
        response.status = 404;
        response.set_content("not here", "text/plain");
      }
    });
    // One request a connection: nothing waits on an idle connection at the end.
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind the test site");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~SiteServer() {
    server_.stop();
    thread_.join();
  }
  SiteServer(const SiteServer&) = delete;
  SiteServer& operator=(const SiteServer&) = delete;

  // `body` at `path`, with a type that names no compression (the test
  // server would otherwise compress text types itself where it can).
  void Serve(const std::string& path, std::string body,
             std::string type = "application/octet-stream") {
    On(path, [body = std::move(body), type = std::move(type)](const httplib::Request&,
                                                              httplib::Response& response) {
      response.set_content(body, type.c_str());
    });
  }
  void On(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[path] = std::move(handler);
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::string Root() const { return Url("/"); }

  std::vector<Hit> Hits() const {
    std::lock_guard lock(mutex_);
    return hits_;
  }
  int HitsOf(const std::string& path) const {
    int n = 0;
    for (const Hit& hit : Hits()) n += hit.path == path;
    return n;
  }

 private:
  httplib::Server server_;
  int port_ = -1;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, Handler> handlers_;
  std::vector<Hit> hits_;
};

}  // namespace sl::testing_cli
