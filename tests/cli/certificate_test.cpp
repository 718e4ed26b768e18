// Certificates are checked unless --insecure: HTTPS servers with a
// self-signed, expired or wrong-name certificate redirect to a sitemap on a
// plain loopback server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/run.h"
#include "support/loopback_server.h"
#include "support/tls_peer.h"

namespace sl {
namespace {

using test::Certificate;

// Retries are off and the timeout is 20 is put in front of the test's arguments. Standard error is
// collected but thrown away, and only standard output reaches the caller.
int RunProgram(std::vector<std::string> args, std::string& out) {
  CliStreams streams;
  std::string err;
  streams.out = [&](std::string_view b) {
    out.append(b);
    return true;
  };
  streams.err = [&](std::string_view b) { err.append(b); };
  args.insert(args.begin(), {"--retries", "0", "--timeout", "20"});
  return RunCli(args, streams, DefaultTransport());
}

// The test is skipped when no TLS peer can be found. For each bad certificate, the HTTPS address
// redirects to a plain-text sitemap: without --insecure the run exits with 1 and prints nothing;
// with it, the run exits with 0 and prints the one address.
TEST(CliCertificateTest, RefusedUnlessInsecure) {
  std::string why;
  const test::TlsPeer* peer = test::FindTlsPeer(why);
  if (!peer) GTEST_SKIP() << why;
  test::SiteServer site;
  site.Serve("/s.xml", "https://e.com/behind-tls\n", "text/plain");
  for (Certificate certificate :
       {Certificate::kSelfSigned, Certificate::kExpired, Certificate::kWrongName}) {
    SCOPED_TRACE(std::string(test::CertificateName(certificate)));
    const std::string address = peer->Url(certificate, "/redirect/cli?to=" + site.Url("/s.xml"));
    std::string out;
    EXPECT_EQ(RunProgram({address}, out), 1);
    EXPECT_EQ(out, "");
    // out is cleared so the second run's output is compared on its own.
    out.clear();
    EXPECT_EQ(RunProgram({"--insecure", address}, out), 0);
    EXPECT_EQ(out, "https://e.com/behind-tls\n");
  }
}

}  // namespace
}  // namespace sl
