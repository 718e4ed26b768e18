// Web addresses as the sitemap documents and the command line give them:
// only absolute http and https addresses count, relative references are
// resolved against the document they appear in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sl {

struct HttpAddress {
  bool secure = false;
  std::string host;          // lower case; an IPv6 literal keeps its brackets
  int port = 0;              // 0: the scheme's default
  std::string target = "/";  // path and query, never empty; no fragment

  // scheme://host[:port]/target
  std::string ToString() const;
  // The same without the default port, host in lower case: the one name of a document.
  std::string Key() const { return ToString(); }
};

// True for "http://" or "https://" (any letter case) followed by a host.
bool IsHttpAddress(std::string_view text);

// The parts of an absolute http or https address; nothing for anything else
// (another scheme, no host, a user name, a port out of range).
std::optional<HttpAddress> ParseHttpAddress(std::string_view text);

// True when the reference names a scheme of its own ("mailto:", "file:", "http:" ...).
bool HasScheme(std::string_view reference);

// `reference` read against `base`: an absolute address as it is, "//host..."
// with the base's scheme, "/path", "?query" and relative paths within the
// base's site. The result may be of another scheme than http or https.
std::string ResolveReference(const HttpAddress& base, std::string_view reference);

// A site's root ("https://example.com" or "https://example.com/"), whose
// sitemaps are looked up through its robots.txt.
bool IsSiteRoot(const HttpAddress& address);

}  // namespace sl
