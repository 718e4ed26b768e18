/*
 * Names the test certificates and gives the port and https address of each on a TLS peer. It asks
 * the peer's control port over plain HTTP for the requests it received. FormatPorts writes the
 * ports as "name port" lines and ParsePorts reads them back, so the ports can pass between
 * processes.
 */
#include "tls_peer.h"

#include <httplib.h>

#include <sstream>

namespace sl::test {

namespace {

// The certificates that have a port of their own; kAllWrong is not among them.
constexpr Certificate kServed[] = {Certificate::kSelfSigned, Certificate::kExpired,
                                   Certificate::kWrongName};

}  // namespace

std::string_view CertificateName(Certificate certificate) {
  switch (certificate) {
    case Certificate::kSelfSigned:
      return "self-signed";
    case Certificate::kExpired:
      return "expired";
    case Certificate::kWrongName:
      return "wrong-name";
    case Certificate::kAllWrong:
      return "all-wrong";
  }
  return "";
}

int TlsPeer::Port(Certificate certificate) const {
  switch (certificate) {
    case Certificate::kSelfSigned:
      return selfSigned;
    case Certificate::kExpired:
      return expired;
    case Certificate::kWrongName:
      return wrongName;
    case Certificate::kAllWrong:
      break;
  }
  // kAllWrong has no port, so it gives 0.
  return 0;
}

std::string TlsPeer::Url(Certificate certificate, std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(Port(certificate)) + std::string(path);
}

std::vector<std::string> TlsPeer::Received(std::string_view prefix) const {
  httplib::Client client("127.0.0.1", control);
  client.set_connection_timeout(5);
  client.set_read_timeout(5);
  const httplib::Result result =
      client.Get("/received", httplib::Params{{"prefix", std::string(prefix)}}, {});
  std::vector<std::string> lines;
  // A failed or non-200 answer becomes a single line saying so, which shows in a test's failing
  // expectation.
  if (!result || result->status != 200) return {"(the peer does not answer)"};
  std::istringstream text(result->body);
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

std::string FormatPorts(const TlsPeer& peer) {
  std::string text;
  for (const Certificate certificate : kServed) {
    text += std::string(CertificateName(certificate)) + " " +
            std::to_string(peer.Port(certificate)) + "\n";
  }
  return text + "control " + std::to_string(peer.control) + "\n";
}

std::optional<TlsPeer> ParsePorts(std::string_view text) {
  TlsPeer peer;
  std::istringstream lines{std::string(text)};
  std::string name;
  int port = 0;
  // Reads pairs until extraction fails; unknown names are skipped and a repeated name keeps its
  // last port.
  while (lines >> name >> port) {
    if (name == "control") peer.control = port;
    if (name == CertificateName(Certificate::kSelfSigned)) peer.selfSigned = port;
    if (name == CertificateName(Certificate::kExpired)) peer.expired = port;
    if (name == CertificateName(Certificate::kWrongName)) peer.wrongName = port;
  }
  // All four ports must be positive; "self-signed 4431", "expired 4432", "wrong-name 4433" and
  // "control 4434" as lines give a full peer.
  if (peer.selfSigned <= 0 || peer.expired <= 0 || peer.wrongName <= 0 || peer.control <= 0) {
    return std::nullopt;
  }
  return peer;
}

}  // namespace sl::test
