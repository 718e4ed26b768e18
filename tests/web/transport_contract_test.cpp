// The operations of the platform transport on their own, against servers on
// 127.0.0.1: what every backend must do alike, and in the certificate table
// what each backend does where they differ.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "backend_expectations.h"
#include "printing.h"
#include "support/loopback_server.h"
#include "support/tls_peer.h"
#include "transport_exchange.h"
#include "web/transport.h"
#include "web/transport_timeouts.h"

namespace sl {
namespace {

using namespace std::chrono_literals;
using test::Certificate;
using test::RecordingServer;
using test::ScriptedServer;
using testing_web::Exchange;

// The security-flag value the certificate table treats as accepting every certificate error;
// Without clears one flag from it for the rows that test a single check.
constexpr uint32_t kAllAccepted = 0x1F380;
// A complete response with an empty body, so a scripted server can answer a request at once and
// the test can look only at what was sent.
const std::string kEmptyResponse = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";

// Each test runs with five-second transport time-outs on the platform's default transport, so a
// stalled server ends a test instead of hanging it.
class TransportContractTest : public testing::Test {
 protected:
  ScopedTransportTimeouts timeouts_{{5s, 5s}};
  Transport& transport_ = DefaultTransport();
};

// One request for a 3000-byte body: partial reads, the end of the body, and the two-step
// raw-header query.
TEST_F(TransportContractTest, ReadsNoMoreThanAskedAndQueriesOnlyWhatFits) {
  RecordingServer server;
  server.Routes().Get("/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(3000, 'x'), "text/plain");
  });
  server.Start();
  Exchange exchange(transport_, nullptr, "127.0.0.1", server.Port(), "/", kFlagReload);
  ASSERT_TRUE(exchange.Send());

  std::array<char, 100> buffer{};
  uint32_t n = 0;
  // Asking for 7 bytes returns exactly 7, and the rest of the body stays available to ReadAll.
  EXPECT_TRUE(transport_.ReadFile(exchange.Request(), buffer.data(), 7, &n));
  EXPECT_EQ(n, 7u);
  EXPECT_EQ(exchange.ReadAll(), std::string(3000 - 7, 'x'));
  // Set to a nonzero value so the check below shows that a read past the end sets the count back
  // to 0.
  n = 99;
  transport_.ReadFile(exchange.Request(), buffer.data(), buffer.size(), &n);
  EXPECT_EQ(n, 0u);

  std::string small(10, '#');
  uint32_t length = static_cast<uint32_t>(small.size());
  // A 10-byte buffer is too small for the header block, so the query fails.
  EXPECT_FALSE(transport_.QueryInfo(exchange.Request(), kQueryRawHeadersCrlf, small.data(), &length,
                                    nullptr));
  // After the failed query the buffer is still untouched and length holds the size needed.
  EXPECT_EQ(small, std::string(10, '#'));
  EXPECT_GT(length, 10u);

  // Sized exactly to the length the failed query reported, so the needed length counts the zero
  // byte.
  std::string fitting(length, '#');
  EXPECT_TRUE(transport_.QueryInfo(exchange.Request(), kQueryRawHeadersCrlf, fitting.data(),
                                   &length, nullptr));
  // On success length drops the zero byte, so the 3-byte example of a block "a\r\n" would need 4
  // and report 3; here the buffer is one byte longer than the reported length.
  EXPECT_EQ(fitting.size(), length + 1u);
  EXPECT_TRUE(fitting.starts_with("HTTP/1.1 200 OK\r\n"));
  // The last 4 characters of the block are its blank line, followed by the zero byte that fills
  // the final slot.
  EXPECT_EQ(fitting.substr(length - 4), std::string("\r\n\r\n\0", 5));
}

// The send goes to a port with no listener, yet the request handle still opens, and after the
// failed send it yields no body and no headers.
TEST_F(TransportContractTest, FailedSendLeavesNothingToReadOrQuery) {
  const test::UnusedPort unused;
  Exchange exchange(transport_, nullptr, "127.0.0.1", unused.Port(), "/", kFlagReload);
  ASSERT_NE(exchange.Request(), kNullHandle);
  EXPECT_FALSE(exchange.Send());

  std::array<char, 16> buffer{};
  // Set to a nonzero value to show that the read on the failed request clears the count.
  uint32_t n = 77;
  transport_.ReadFile(exchange.Request(), buffer.data(), buffer.size(), &n);
  EXPECT_EQ(n, 0u);
  std::string raw(100, '#');
  uint32_t length = static_cast<uint32_t>(raw.size());
  EXPECT_FALSE(
      transport_.QueryInfo(exchange.Request(), kQueryRawHeadersCrlf, raw.data(), &length, nullptr));
  // The failed query writes nothing into the caller's buffer.
  EXPECT_EQ(raw, std::string(100, '#'));
}

// Lines of the request after its request line, without Host and User-Agent.
std::vector<std::string> ExtraLines(const std::string& request) {
  // Parsing starts after the request line and stops at the first empty line, which ends the header
  // block, or when no CR LF is left.
  std::vector<std::string> lines;
  size_t pos = request.find("\r\n") + 2;
  for (size_t end; (end = request.find("\r\n", pos)) != std::string::npos && end > pos;
       pos = end + 2) {
    const std::string line = request.substr(pos, end - pos);
    if (!line.starts_with("Host:") && !line.starts_with("User-Agent:")) lines.push_back(line);
  }
  return lines;
}

// A header length of UINT32_MAX makes the transport read the block up to its zero byte. Any other
// length sends only that many characters.
TEST_F(TransportContractTest, HeaderLengthOfAllOnesReachesTheZeroByte) {
  struct Case {
    uint32_t length;
    std::vector<std::string> sent;
  };
  const char* block = "X-One: 1\r\nX-Two: 2";
  // "X-One: 1" is exactly 8 characters, so length 8 sends that line alone and drops "\r\nX-Two:
  // 2".
  for (const Case& c : {Case{UINT32_MAX, {"X-One: 1", "X-Two: 2"}}, Case{8, {"X-One: 1"}}}) {
    SCOPED_TRACE(c.length);
    ScriptedServer server({{kEmptyResponse}});
    Exchange exchange(transport_, nullptr, "127.0.0.1", server.Port(), "/", kFlagReload);
    EXPECT_TRUE(transport_.SendRequest(exchange.Request(), block, c.length, nullptr, 0));
    exchange.ReadAll();
    ASSERT_EQ(server.Received().size(), 1u);
    EXPECT_EQ(ExtraLines(server.Received()[0]), c.sent);
  }
}

// Strings holding CR or LF at each point where the caller's text reaches the request.
TEST_F(TransportContractTest, ValuesForHeaderLinesCannotAddLines) {
  ScriptedServer server({{kEmptyResponse}});
  const TransportHandle session =
      transport_.Open("agent\r\nX-Injected: 1", kOpenTypeDirect, nullptr, nullptr, 0);
  ASSERT_NE(session, kNullHandle);
  // A host name with a line break makes Connect fail and return no handle.
  EXPECT_EQ(transport_.Connect(session, "127.0.0.1\r\nX-Host: 1", server.Port(), nullptr, nullptr,
                               kServiceHttp, 0, 0),
            kNullHandle);
  const TransportHandle connection =
      transport_.Connect(session, "127.0.0.1", server.Port(), nullptr, nullptr, kServiceHttp, 0, 0);
  // A verb with a line break makes OpenRequest fail.
  EXPECT_EQ(transport_.OpenRequest(connection, "GET / HTTP/1.1\r\nX-Verb:", "/", nullptr, nullptr,
                                   nullptr, 0, 0),
            kNullHandle);
  const char* const types[] = {"text/xml\r\nX-Type: 1", nullptr};
  // These bad values still open a request. The check below expects the path to be percent-encoded
  // and the agent, referrer and accept type to be cut at their first line break.
  const TransportHandle request =
      transport_.OpenRequest(connection, "GET", "/p\r\nX-Path: 1", "HTTP/1.1",
                             "http://r/\nX-Also: 1", types, kFlagReload, 0);
  EXPECT_TRUE(transport_.SendRequest(request, nullptr, 0, nullptr, 0));
  for (const TransportHandle handle : {request, connection, session}) {
    transport_.CloseHandle(handle);
  }
  ASSERT_EQ(server.Received().size(), 1u);
  const std::string sent = server.Received()[0];
  // The CR LF and the space of the path arrive as %0D%0A and %20, so the request line stays one
  // line.
  EXPECT_TRUE(sent.starts_with("GET /p%0D%0AX-Path:%201 HTTP/1.1\r\n")) << Shown(sent);
  EXPECT_NE(sent.find("\r\nUser-Agent: agent\r\n"), std::string::npos) << Shown(sent);
  EXPECT_NE(sent.find("\r\nReferer: http://r/\r\n"), std::string::npos) << Shown(sent);
  EXPECT_NE(sent.find("\r\nAccept: text/xml\r\n"), std::string::npos) << Shown(sent);
  // No "\nX-" anywhere in the request means none of the injected header lines got through.
  EXPECT_EQ(sent.find("\nX-"), std::string::npos) << Shown(sent);
}

// A server that stalls ends the send on the time-outs of the request's
// handle: those set on it by option, or else those current when it was
// opened, whatever the process's time-outs are by the time it is sent. The
// server holds its connection for a minute; the bound only shows that the
// request did not wait for it.
TEST_F(TransportContractTest, TheRequestsOwnTimeoutsEndAStall) {
  // byOption true: the process time-outs are 60 s when the request opens and the option lowers
  // them to 300 ms. false: 300 ms is current at open and no option is set.
  for (const bool byOption : {true, false}) {
    SCOPED_TRACE(byOption ? "time-out options of the request"
                          : "the time-outs current when the request was opened");
    ScriptedServer server({{"", ScriptedServer::kHold}});
    std::optional<ScopedTransportTimeouts> whenOpened(
        std::in_place, byOption ? TransportTimeouts{60s, 60s} : TransportTimeouts{300ms, 300ms});
    Exchange exchange(transport_, nullptr, "127.0.0.1", server.Port(), "/", kFlagReload);
    if (byOption) {
      EXPECT_TRUE(exchange.SetOption(kOptionReceiveTimeout, 300));
      EXPECT_TRUE(exchange.SetOption(kOptionSendTimeout, 300));
    }
    // Both runs raise the process time-outs to 60 s before sending. The send must still end on the
    // request's 300 ms time-outs, not on these.
    whenOpened.reset();
    ScopedTransportTimeouts patient{{60s, 60s}};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(exchange.Send());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    // The stalled exchange gives no body.
    EXPECT_EQ(exchange.ReadAll(), "");
  }
}

// Threads that each run their own requests on one transport, on a session
// and a connection they share, get their own answers. Bounded: a few threads
// of a few requests each.
TEST_F(TransportContractTest, RequestsOnSeveralThreadsAtOnceKeepTheirOwnAnswers) {
  // The body echoes the number from the path, so each answer shows which request it belongs to.
  RecordingServer server;
  server.Routes().Get(
      R"(/answer/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content("answer " + request.matches[1].str() + std::string(3000, '.'),
                             "text/plain");
      });
  server.Start();
  const TransportHandle session = transport_.Open("agent", kOpenTypeDirect, nullptr, nullptr, 0);
  const TransportHandle connection =
      transport_.Connect(session, "127.0.0.1", server.Port(), nullptr, nullptr, kServiceHttp, 0, 0);
  ASSERT_NE(connection, kNullHandle);

  constexpr int kThreads = 4;
  constexpr int kRequestsEach = 6;
  std::vector<std::vector<std::string>> bodies(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread writes only bodies[t], so the vector needs no lock.
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRequestsEach; ++r) {
        // Paths are unique per thread and request: thread 2, request 3 asks for /answer/203.
        const std::string path = "/answer/" + std::to_string(t * 100 + r);
        const TransportHandle request = transport_.OpenRequest(
            connection, "GET", path.c_str(), "HTTP/1.1", nullptr, nullptr, kFlagReload, 0);
        transport_.SendRequest(request, nullptr, 0, nullptr, 0);
        std::string body;
        std::array<char, 1024> buffer{};
        // The cap of 100 reads is far above the four reads of 1024 bytes a body of about 3010
        // bytes needs, so it only stops a broken transport from looping forever.
        for (int reads = 0; reads < 100; ++reads) {
          uint32_t n = 0;
          transport_.ReadFile(request, buffer.data(), buffer.size(), &n);
          if (n == 0) break;
          body.append(buffer.data(), n);
        }
        // The header query's result is not compared. A failure only appends a marker, and that
        // makes the body check below fail.
        std::string raw(5000, '\0');
        uint32_t length = static_cast<uint32_t>(raw.size());
        if (!transport_.QueryInfo(request, kQueryRawHeadersCrlf, raw.data(), &length, nullptr)) {
          body += " (no headers)";
        }
        transport_.CloseHandle(request);
        bodies[t].push_back(body);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  transport_.CloseHandle(connection);
  transport_.CloseHandle(session);

  for (int t = 0; t < kThreads; ++t) {
    for (int r = 0; r < kRequestsEach; ++r) {
      EXPECT_EQ(bodies[t][r], "answer " + std::to_string(t * 100 + r) + std::string(3000, '.'));
    }
  }
  // 4 threads of 6 requests each must reach the server as 24 requests.
  EXPECT_EQ(server.Received().size(), static_cast<size_t>(kThreads * kRequestsEach));
}

// A closed handle names nothing, even once the handles opened after it have
// taken its place: a late call on it reaches no other request.
TEST_F(TransportContractTest, ClosedHandleNamesNothingOnceOthersAreOpened) {
  // The server has one scripted answer, and only the second request is sent.
  ScriptedServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\ntwo"}});
  const TransportHandle session = transport_.Open("agent", kOpenTypeDirect, nullptr, nullptr, 0);
  const TransportHandle connection =
      transport_.Connect(session, "127.0.0.1", server.Port(), nullptr, nullptr, kServiceHttp, 0, 0);
  const TransportHandle first =
      transport_.OpenRequest(connection, "GET", "/", "HTTP/1.1", nullptr, nullptr, kFlagReload, 0);
  ASSERT_NE(first, kNullHandle);
  // After the close, the next OpenRequest may hand out the same handle value.
  EXPECT_TRUE(transport_.CloseHandle(first));
  const TransportHandle second =
      transport_.OpenRequest(connection, "GET", "/", "HTTP/1.1", nullptr, nullptr, kFlagReload, 0);
  ASSERT_TRUE(transport_.SendRequest(second, nullptr, 0, nullptr, 0));

  std::array<char, 16> buffer{};
  uint32_t n = 99;
  // A read on the closed handle fails and clears the count; it must not read the second request's
  // body.
  EXPECT_FALSE(transport_.ReadFile(first, buffer.data(), buffer.size(), &n));
  EXPECT_EQ(n, 0u);
  // A second close of the same handle fails.
  EXPECT_FALSE(transport_.CloseHandle(first));
  std::string body;
  for (int reads = 0;
       reads < 10 && transport_.ReadFile(second, buffer.data(), buffer.size(), &n) && n > 0;
       ++reads) {
    body.append(buffer.data(), n);
  }
  EXPECT_EQ(body, "two");
  // Every handle still open closes successfully, in reverse order of opening.
  for (const TransportHandle handle : {second, connection, session}) {
    EXPECT_TRUE(transport_.CloseHandle(handle));
  }
}

// A request handle closed while another thread reads on it: the read ends
// (by the stall time-out at the latest), later calls on the handle fail, and
// nothing is used after it has gone.
TEST_F(TransportContractTest, HandleClosedWhileAnotherThreadReadsEndsCleanly) {
  // The shorter value keeps the read that is blocked on the held connection from waiting long if
  // the close does not wake it.
  ScopedTransportTimeouts quick{{5s, 1s}};
  // The server sends "first" of a promised 100000 bytes and then holds the connection, so a later
  // read blocks.
  ScriptedServer server(
      {{"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nfirst", ScriptedServer::kHold}});
  const TransportHandle session = transport_.Open("agent", kOpenTypeDirect, nullptr, nullptr, 0);
  const TransportHandle connection =
      transport_.Connect(session, "127.0.0.1", server.Port(), nullptr, nullptr, kServiceHttp, 0, 0);
  const TransportHandle request =
      transport_.OpenRequest(connection, "GET", "/", "HTTP/1.1", nullptr, nullptr, kFlagReload, 0);
  ASSERT_TRUE(transport_.SendRequest(request, nullptr, 0, nullptr, 0));

  std::promise<void> firstBytes;
  std::string body;
  uint32_t afterClose = 99;
  std::thread reader([&] {
    std::array<char, 1024> buffer{};
    for (int reads = 0; reads < 100; ++reads) {
      uint32_t n = 0;
      transport_.ReadFile(request, buffer.data(), buffer.size(), &n);
      // Signalled after the first read returns, whatever it read, so the main thread closes the
      // handle while the reader is in, or about to start, a later read.
      if (reads == 0) firstBytes.set_value();
      if (n == 0) break;
      body.append(buffer.data(), n);
    }
    // A read after the loop, once the handle may already be closed, must report 0 bytes.
    transport_.ReadFile(request, buffer.data(), buffer.size(), &afterClose);
  });
  firstBytes.get_future().wait();
  EXPECT_TRUE(transport_.CloseHandle(request));
  reader.join();
  EXPECT_EQ(body, "first");
  EXPECT_EQ(afterClose, 0u);
  std::string raw(100, '#');
  uint32_t length = static_cast<uint32_t>(raw.size());
  EXPECT_FALSE(transport_.QueryInfo(request, kQueryRawHeadersCrlf, raw.data(), &length, nullptr));
  EXPECT_FALSE(transport_.CloseHandle(request));
  EXPECT_TRUE(transport_.CloseHandle(connection));
  EXPECT_TRUE(transport_.CloseHandle(session));
}

// One row of the certificate table: a certificate kind, the security flags set on the request (0
// sets none), and whether each backend accepts the connection.
struct CertificateCase {
  Certificate certificate;
  uint32_t securityFlags;
  bool acceptedByCurl;
  // What WinInet promises on Windows.
  bool acceptedByWinInet;
  // Where Wine's WinInet parts from that promise: what it does instead.
  std::optional<bool> acceptedUnderWine = std::nullopt;

  // True only on the wininet backend, under Wine, for a row that gives its own Wine result.
  bool MeetsWine() const {
    return Expected().name == "wininet" && acceptedUnderWine && UnderWine();
  }
  // curl uses its own column. Any other backend name uses the WinInet column, unless the row has a
  // Wine result that applies.
  bool Accepted() const {
    if (Expected().name == "curl") return acceptedByCurl;
    return MeetsWine() ? *acceptedUnderWine : acceptedByWinInet;
  }
};

void PrintTo(const CertificateCase& c, std::ostream* os) {
  *os << test::CertificateName(c.certificate) << " 0x" << std::hex << c.securityFlags << std::dec;
}

class CertificateTest : public TransportContractTest,
                        public testing::WithParamInterface<CertificateCase> {
 protected:
  // Skips the test with the reason FindTlsPeer reports when no TLS peer is available.
  void SetUp() override {
    std::string why;
    peer_ = test::FindTlsPeer(why);
    if (!peer_) GTEST_SKIP() << why;
  }
  const test::TlsPeer* peer_ = nullptr;
};

TEST_P(CertificateTest, AcceptsWhatTheSecurityFlagsAllow) {
  const CertificateCase& c = GetParam();
  if (c.MeetsWine()) {
    RecordProperty("wine", "Wine's WinInet, which parts from WinInet's promise here");
  }
  SCOPED_TRACE(c.MeetsWine() ? "expecting what Wine's WinInet does, not what WinInet promises"
                             : "expecting what the backend promises");
  // A random path so that Received(path) counts only this test's request.
  const std::string path = "/text/certificate-" + std::to_string(std::random_device()());
  Exchange exchange(transport_, nullptr, "127.0.0.1", peer_->Port(c.certificate), path.c_str(),
                    kFlagReload | kFlagSecure);
  // Rows with flags 0 leave the request's security option unset.
  if (c.securityFlags != 0) exchange.SetSecurityFlags(c.securityFlags);

  EXPECT_EQ(exchange.Send(), c.Accepted());
  EXPECT_EQ(exchange.ReadAll(), c.Accepted() ? "secure text" : "");
  // A refused certificate must stop the request before the server sees it.
  EXPECT_EQ(peer_->Received(path).size(), c.Accepted() ? 1u : 0u);
}

// Clears one flag from kAllAccepted. Without(kSecurityIgnoreUnknownCa) accepts every error except
// an unknown issuer.
constexpr uint32_t Without(uint32_t flag) { return kAllAccepted & ~flag; }

// curl cannot accept an unknown issuer yet refuse an expired certificate: it
// checks the chain only when not all chain errors are accepted. WinInet
// checks the name only without the CN-invalid flag, and the self-signed
// certificate names 127.0.0.1; Wine's WinInet does not match an address
// against a certificate's IP-address name, so it finds the right name wrong
// (the row marked Wine).
INSTANTIATE_TEST_SUITE_P(
    SecurityFlags, CertificateTest,
    testing::Values(CertificateCase{Certificate::kSelfSigned, 0, false, false},
                    CertificateCase{Certificate::kExpired, 0, false, false},
                    CertificateCase{Certificate::kWrongName, 0, false, false},
                    CertificateCase{Certificate::kSelfSigned, kAllAccepted, true, true},
                    CertificateCase{Certificate::kExpired, kAllAccepted, true, true},
                    CertificateCase{Certificate::kWrongName, kAllAccepted, true, true},
                    CertificateCase{Certificate::kSelfSigned, Without(kSecurityIgnoreUnknownCa),
                                    false, false},
                    CertificateCase{Certificate::kSelfSigned, Without(kSecurityIgnoreCertCnInvalid),
                                    true, true, /*acceptedUnderWine=*/false},
                    CertificateCase{Certificate::kExpired, Without(kSecurityIgnoreCertDateInvalid),
                                    false, false},
                    CertificateCase{Certificate::kWrongName, Without(kSecurityIgnoreCertCnInvalid),
                                    false, false},
                    CertificateCase{Certificate::kWrongName,
                                    Without(kSecurityIgnoreCertDateInvalid), false, true}),
    [](const testing::TestParamInfo<CertificateCase>& p) {
      // Test names may hold only letters, digits and underscores, so the hyphens are dropped. The
      // index keeps rows with the same certificate apart, and rows with a Wine result are marked.
      std::string name;
      for (const char c : test::CertificateName(p.param.certificate)) {
        if (c != '-') name += c;
      }
      name += "_" + std::to_string(p.index);
      if (p.param.acceptedUnderWine) name += "_WineDiffers";
      return name;
    });

}  // namespace
}  // namespace sl
