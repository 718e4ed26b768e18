// The HTTPS side of the transport tests: a peer that serves one certificate
// of each kind on 127.0.0.1 and records what it receives. A Linux build runs
// it inside the test; a Windows build, which has no TLS server of its own,
// reaches the peer program of a Linux build (web_tls_peer) that CTest starts,
// and whose ports it finds in the file named by SL_TLS_PEER_PORTS.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sl::test {

enum class Certificate {
  kSelfSigned,  // for 127.0.0.1 and localhost, valid now
  kExpired,     // for 127.0.0.1 and localhost, valid until yesterday
  kWrongName,   // for wrong-name.invalid only, valid now
  kAllWrong,    // for wrong-name.invalid only, valid until yesterday
};

std::string_view CertificateName(Certificate certificate);

// Every server answers GET /text/... with "secure text" and
// GET /redirect/...?to=ADDRESS with a 302 to ADDRESS.
struct TlsPeer {
  int selfSigned = 0;
  int expired = 0;
  int wrongName = 0;
  int control = 0;  // plain HTTP: GET /received?prefix=P

  int Port(Certificate certificate) const;
  std::string Url(Certificate certificate, std::string_view path) const;
  // "<certificate> <method> <target>" of every request whose target starts
  // with `prefix`, in order of arrival.
  std::vector<std::string> Received(std::string_view prefix) const;
};

// The peer's ports as the peer program writes them, one "<name> <port>" a line.
std::string FormatPorts(const TlsPeer& peer);
std::optional<TlsPeer> ParsePorts(std::string_view text);

// The peer of this run, or null when there is none (the reason in `why`).
const TlsPeer* FindTlsPeer(std::string& why);

// A peer inside this process, where the build has one.
std::optional<TlsPeer> StartInProcessTlsPeer();

}  // namespace sl::test
