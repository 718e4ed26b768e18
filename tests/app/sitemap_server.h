// The window tests' document server: the tests' web site, documents typed as XML.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/loopback_server.h"
#include "support/sitemaps.h"

namespace sl::test {

class SitemapServer {
 public:
  void Serve(const std::string& path, std::string body) {
    server_.Serve(path, std::move(body), "application/xml");
  }
  std::string Url(const std::string& path) const { return server_.Url(path); }
  // "METHOD path" of every request so far.
  std::vector<std::string> Requests() const {
    std::vector<std::string> requests;
    for (const ReceivedRequest& request : server_.Received()) {
      requests.push_back(request.method + " " + request.path);
    }
    return requests;
  }

 private:
  SiteServer server_;
};

}  // namespace sl::test
