// A Windows build has no TLS server library: its tests reach the peer
// program of a Linux build instead.
#include "tls_peer.h"

namespace sl::test {

std::optional<TlsPeer> StartInProcessTlsPeer() { return std::nullopt; }

}  // namespace sl::test
