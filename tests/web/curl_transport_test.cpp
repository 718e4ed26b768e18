// The libcurl transport on its own: its proxy lists, host checks, and the
// certificate errors it can accept together.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <ostream>
#include <string>

#include "printing.h"
#include "support/loopback_server.h"
#include "support/tls_server.h"
#include "transport_exchange.h"
#include "web/transport.h"
#include "web/transport_timeouts.h"

namespace sl {
namespace {

using namespace std::chrono_literals;
using test::Certificate;
using test::MakeTlsServer;
using test::RecordingServer;
using testing_web::Exchange;

class CurlTransportTest : public testing::Test {
 protected:
  // Every test in this fixture gets a 5-second connect time-out and a 5-second stall time-out.
  ScopedTransportTimeouts timeouts_{{5s, 5s}};
  Transport& transport_ = DefaultTransport();
};

struct CertificateCase {
  uint32_t securityFlags;
  bool accepted;
};

// The flags are printed in hex so a failing case names its flags. std::dec is set again because
// the stream keeps its base for later output.
void PrintTo(const CertificateCase& c, std::ostream* os) {
  *os << "0x" << std::hex << c.securityFlags << std::dec;
}

class CurlCertificateTest : public CurlTransportTest,
                            public testing::WithParamInterface<CertificateCase> {};

// The test certificate is self-signed, expired and made out for another name:
// only all three errors accepted let the request through.
TEST_P(CurlCertificateTest, AcceptsOnlyTheNamedErrors) {
  RecordingServer server(MakeTlsServer(Certificate::kAllWrong));
  server.Routes().Get("/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("in", "text/plain");
  });
  server.Start();
  Exchange exchange(transport_, nullptr, "127.0.0.1", server.Port(), "/",
                    kFlagReload | kFlagSecure);
  // With flags 0, SetSecurityFlags is never called, so that case tests the transport's default
  // refusal.
  if (GetParam().securityFlags != 0) exchange.SetSecurityFlags(GetParam().securityFlags);

  EXPECT_EQ(exchange.Send(), GetParam().accepted);
  EXPECT_EQ(exchange.ReadAll(), GetParam().accepted ? "in" : "");
  // The server records a request only when the handshake is accepted; a rejected certificate means
  // the GET is never sent.
  EXPECT_EQ(server.Received().size(), GetParam().accepted ? 1u : 0u);
}

// 0x1F380 is accepted, and taking away any one of the name, date or unknown-authority flags makes
// the request fail. The last case shows that four named flags on their own are enough.
INSTANTIATE_TEST_SUITE_P(
    SecurityFlags, CurlCertificateTest,
    testing::Values(CertificateCase{0, false}, CertificateCase{0x1F380, true},
                    CertificateCase{0x1F380 & ~kSecurityIgnoreCertCnInvalid, false},
                    CertificateCase{0x1F380 & ~kSecurityIgnoreCertDateInvalid, false},
                    CertificateCase{0x1F380 & ~kSecurityIgnoreUnknownCa, false},
                    CertificateCase{kSecurityIgnoreUnknownCa | kSecurityIgnoreWrongUsage |
                                        kSecurityIgnoreCertDateInvalid |
                                        kSecurityIgnoreCertCnInvalid,
                                    true}));

TEST_F(CurlTransportTest, HttpOnlyProxyLeavesSecureAddressesDirect) {
  RecordingServer proxy;
  proxy.Routes().Get(".*", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("via proxy", "text/plain");
  });
  proxy.Start();
  RecordingServer secure(MakeTlsServer(Certificate::kAllWrong));
  secure.Routes().Get("/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("direct", "text/plain");
  });
  secure.Start();
  // The list names a proxy only for the http scheme, so an https request must not go through it.
  const std::string list = "http=127.0.0.1:" + std::to_string(proxy.Port());

  Exchange direct(transport_, list.c_str(), "127.0.0.1", secure.Port(), "/",
                  kFlagReload | kFlagSecure);
  // These are the same flags as the accepted certificate case, so a failure here points at proxy
  // routing, not at the certificate.
  direct.SetSecurityFlags(0x1F380);
  ASSERT_TRUE(direct.Send());
  EXPECT_EQ(direct.ReadAll(), "direct");
  EXPECT_EQ(proxy.Received().size(), 0u);

  // upstream.invalid cannot be reached directly, so a successful send proves the request went
  // through the proxy. The proxy sees the absolute URL as the target.
  Exchange proxied(transport_, list.c_str(), "upstream.invalid", 0, "/x", kFlagReload);
  ASSERT_TRUE(proxied.Send());
  EXPECT_EQ(proxied.ReadAll(), "via proxy");
  ASSERT_EQ(proxy.Received().size(), 1u);
  EXPECT_EQ(proxy.Received()[0].target, "http://upstream.invalid/x");
}

TEST_F(CurlTransportTest, RefusesHostsThatWouldNameAnotherServer) {
  const TransportHandle session = transport_.Open(nullptr, kOpenTypeDirect, nullptr, nullptr, 0);
  ASSERT_NE(session, kNullHandle);
  // Each host is either empty or contains a character that could change a URL's authority, path,
  // query or fragment, or start a new header line. Connect refuses every one of them.
  for (const char* host : {"", "evil.example@127.0.0.1", "a/b", "a b", "a?b", "a#b", "a\r\nb"}) {
    EXPECT_EQ(transport_.Connect(session, host, 80, nullptr, nullptr, kServiceHttp, 0, 0),
              kNullHandle)
        << host;
  }
  // 65536 is one above the largest TCP port.
  EXPECT_EQ(transport_.Connect(session, "h", 65536, nullptr, nullptr, kServiceHttp, 0, 0),
            kNullHandle);
  // Mixed case, digits and a hyphen make a host that is accepted, and 8080 is a valid port.
  const TransportHandle connection =
      transport_.Connect(session, "Example-1.COM", 8080, nullptr, nullptr, kServiceHttp, 0, 0);
  EXPECT_NE(connection, kNullHandle);
  // A verb containing CRLF is refused, so it cannot add lines to the request.
  EXPECT_EQ(transport_.OpenRequest(connection, "GET /x HTTP/1.1\r\nX:", "/", nullptr, nullptr,
                                   nullptr, 0, 0),
            kNullHandle);
  EXPECT_TRUE(transport_.CloseHandle(connection));
  EXPECT_TRUE(transport_.CloseHandle(session));
  // Closing a handle a second time fails, so a closed handle is not accepted again.
  EXPECT_FALSE(transport_.CloseHandle(session));
}

}  // namespace
}  // namespace sl
