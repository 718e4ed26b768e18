/*
 * Finds the run's TLS peer once per process and keeps the result, either a peer or the reason
 * there is none, in a function-local static. With SL_TLS_PEER_PORTS unset or empty, it starts the
 * in-process peer. Otherwise it reads and parses the ports file that the peer program wrote.
 */
#include <cstdlib>

#include "temp_dir.h"
#include "tls_peer.h"

namespace sl::test {

const TlsPeer* FindTlsPeer(std::string& why) {
  struct Found {
    std::optional<TlsPeer> peer;
    std::string why;
  };
  static const Found found = []() -> Found {
    const char* file = std::getenv("SL_TLS_PEER_PORTS");
    if (!file || !*file) {
      std::optional<TlsPeer> local = StartInProcessTlsPeer();
      if (local) return {local, ""};
      return {std::nullopt,
              "no TLS peer: this build has none of its own and SL_TLS_PEER_PORTS is not set "
              "(configure with SL_NATIVE_TOOLS_DIR and run under CTest)"};
    }
    // A Unix path reaches a Windows program through drive Z: under Wine.
    std::optional<std::string> text = ReadFile(file);
    if (!text && file[0] == '/') text = ReadFile(std::string("Z:") + file);
    if (!text) return {std::nullopt, std::string("no TLS peer: cannot read ") + file};
    std::optional<TlsPeer> parsed = ParsePorts(*text);
    if (!parsed) return {std::nullopt, std::string("no TLS peer: no ports in ") + file};
    return {parsed, ""};
  }();
  // Every call gets the same cached reason, which is empty whenever a peer was found.
  why = found.why;
  return found.peer ? &*found.peer : nullptr;
}

}  // namespace sl::test
