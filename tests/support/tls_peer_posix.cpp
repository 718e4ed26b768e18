// A Linux test runs the TLS peer itself, once for the whole process.
#include "tls_peer.h"
#include "tls_peer_server.h"

namespace sl::test {

std::optional<TlsPeer> StartInProcessTlsPeer() {
  static TlsPeerServer peer;
  return peer.Ports();
}

}  // namespace sl::test
