// WebRequest over the platform transport against servers on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "backend_expectations.h"
#include "printing.h"
#include "support/loopback_server.h"
#include "support/tls_peer.h"
#include "support/wait.h"
#include "web/headers.h"
#include "web/transport_timeouts.h"
#include "web/web_request.h"

namespace sl {
namespace {

using namespace std::chrono_literals;
using test::Certificate;
using test::ReceivedRequest;
using test::RecordingServer;
using test::ScriptedServer;
using test::TlsPeer;

// Bytes of every value, zero among them, in no simple pattern.
std::string MixedBytes(size_t size) {
  // Every seventh byte, the first one included, is forced to zero, so any size of at least 1 holds
  // a zero; a size of 8 has zeros at indexes 0 and 7, whatever the generator gives. The fixed seed
  // makes the same size give the same bytes on every run.
  std::string bytes(size, '\0');
  uint32_t state = 12345;
  for (size_t i = 0; i < size; ++i) {
    // Unsigned arithmetic wraps modulo 2^32, so the step is well defined. Only the top byte is
    // kept because the high bits of such a generator vary far more than its low bits.
    state = state * 1103515245u + 12345u;
    bytes[i] = i % 7 == 0 ? '\0' : static_cast<char>(state >> 24);
  }
  return bytes;
}

// Collects the header lines of a raw request so that tests can compare them without depending on
// the order in which a transport sends them.
std::vector<std::string> HeaderLines(const std::string& request) {
  std::vector<std::string> lines;
  // Starts just past the first CRLF, which skips the request line.
  size_t pos = request.find("\r\n") + 2;
  // Stops at the blank line (end equal to pos) or when no CRLF is left, so the body is never read
  // as header lines.
  for (size_t end; (end = request.find("\r\n", pos)) != std::string::npos && end > pos;
       pos = end + 2) {
    lines.push_back(request.substr(pos, end - pos));
  }
  // The expected vectors in the tests are written in this sorted byte order. For example,
  // "Accept-Language" sorts before "Accept:" because '-' is below ':'.
  std::sort(lines.begin(), lines.end());
  return lines;
}

// A name no other test uses, for requests to a server that several tests share.
std::string UniqueName() {
  // The counter and the random number keep names apart between calls in one test and between runs
  // against the same peer.
  static int count = 0;
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  // For parameterized tests gtest gives names such as "Certificates/HttpsTest" and
  // "AcceptsTheCertificate/SelfSigned".
  std::string name = std::string(test->test_suite_name()) + "." + test->name() + "." +
                     std::to_string(std::random_device()()) + "." + std::to_string(++count);
  // The '/' would add path segments when the name is put into a URL path, so it is replaced with
  // '.'.
  std::replace(name.begin(), name.end(), '/', '.');
  return name;
}

// Each test gets a fresh options_. WebRequest writes its outputs back into these options
// (rawHeaders, returnedCookies, cookies), and the tests read them after the call.
class LoopbackTest : public testing::Test {
 protected:
  // Nothing in these tests may wait long; the tests that need shorter
  // time-outs set their own.
  ScopedTransportTimeouts timeouts_{{5s, 5s}};
  WebRequestOptions options_;
};

TEST_F(LoopbackTest, DefaultGetSendsThePathAsTypedAndTheDefaultLines) {
  ScriptedServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"}});
  const std::string authority = "127.0.0.1:" + std::to_string(server.Port());
  // The uppercase scheme, the dot segment and the escaped %41 check that the path and query go out
  // as typed. The Referer must repeat this exact address.
  const std::string address = "HTTP://" + authority + "/Dir/../Map.XML?Q=%41&r=a/b";
  // A method number of 0 sends GET, as the expected request line shows.
  options_.method = 0;

  const ByteBuffer body = WebRequest(address.c_str(), options_);

  EXPECT_EQ(S(body), "ok");
  ASSERT_EQ(server.Received().size(), 1u);
  const std::string request = server.Received()[0];
  // Whether "/Dir/.." is collapsed depends on the backend, so the expectation comes from
  // Expected().
  const std::string path = Expected().keepsDotSegments ? "/Dir/../Map.XML" : "/Map.XML";
  EXPECT_EQ(request.substr(0, request.find("\r\n")), "GET " + path + "?Q=%41&r=a/b HTTP/1.1");
  EXPECT_EQ(HeaderLines(request),
            (std::vector<std::string>{"Accept-Language: zh-cn", "Accept: */*", "Host: " + authority,
                                      "Referer: " + address,
                                      std::string("User-Agent: ") + kDefaultUserAgent}));
  EXPECT_TRUE(request.ends_with("\r\n\r\n"));
  // rawHeaders holds the whole status and header block with its closing blank line, and without
  // the body.
  EXPECT_EQ(S(*options_.rawHeaders),
            "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n");
}

// Only Host and the agent join the caller's lines: no Accept, Expect or
// Accept-Encoding of the transport's own.
TEST_F(LoopbackTest, IncompleteHeaderBlockGoesAsGiven) {
  ScriptedServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}});
  // The header block has no closing CRLF and ends with a line that has no value; completeHeaders =
  // false asks that it be sent without the defaults.
  options_.headers = "x-only: 1\r\nX-Empty:";
  options_.completeHeaders = false;
  WebRequest(server.Url("/").c_str(), options_);
  ASSERT_EQ(server.Received().size(), 1u);
  // The caller's "x-only" arrives as "X-Only", so the transport rewrites the case of header names.
  // How the empty-valued line comes out differs by backend.
  EXPECT_EQ(HeaderLines(server.Received()[0]),
            (std::vector<std::string>{"Host: 127.0.0.1:" + std::to_string(server.Port()),
                                      std::string("User-Agent: ") + kDefaultUserAgent,
                                      std::string(Expected().emptyValueLine), "X-Only: 1"}));
}

TEST_F(LoopbackTest, BytesARequestLineCannotCarryAreEscaped) {
  ScriptedServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}});
  // Spaces are escaped as %20 in both the path and the query.
  WebRequest(server.Url("/a b?c d").c_str(), options_);
  ASSERT_EQ(server.Received().size(), 1u);
  EXPECT_TRUE(server.Received()[0].starts_with("GET /a%20b?c%20d HTTP/1.1\r\n"));
}

// An address pasted with its line breaks would carry a header line of its
// own in the Referer line: nothing goes out. The request after it is the
// first the server sees.
TEST_F(LoopbackTest, AddressWithALineBreakSendsNothing) {
  // The server holds one reply and answers the n-th connection with the n-th reply. If the
  // rejected request had connected, the sentinel request would get no reply.
  ScriptedServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"}});
  const std::string pasted = server.Url("/doc.xml") + "\r\nX-Injected: 1\r\n";
  // A request that is refused before sending returns an empty body.
  EXPECT_EQ(BytesLength(WebRequest(pasted.c_str(), options_)), 0);

  WebRequestOptions sentinel;
  EXPECT_EQ(S(WebRequest(server.Url("/sentinel").c_str(), sentinel)), "ok");
  ASSERT_EQ(server.Received().size(), 1u);
  EXPECT_TRUE(server.Received()[0].starts_with("GET /sentinel HTTP/1.1\r\n"))
      << Shown(server.Received()[0]);
}

// Cookies handed back from a hostile server's Set-Cookie value, and a header
// line with a lone line break, do not split into lines of their own.
TEST_F(LoopbackTest, TextsWithLineBreaksAddNoHeaderLines) {
  // Two replies, one for each of the two requests below.
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
  ScriptedServer server({{ok}, {ok}});
  // The cookie text has a lone CR, and the header text below has a lone LF. Both must stay from
  // forming a line of their own.
  options_.cookies = "a=1\rX-Injected: 1";
  options_.headers = "X-Kept: 1";
  EXPECT_EQ(S(WebRequest(server.Url("/cookie").c_str(), options_)), "ok");
  WebRequestOptions lines;
  lines.headers = "X-Kept: 1\r\nX-Bad: 1\nX-Injected: 1";
  EXPECT_EQ(S(WebRequest(server.Url("/lines").c_str(), lines)), "ok");

  ASSERT_EQ(server.Received().size(), 2u);
  for (const std::string& request : server.Received()) {
    // The injected name must be absent altogether, not merely kept within another line. The valid
    // caller line must still go out on its own.
    EXPECT_EQ(request.find("X-Injected"), std::string::npos) << Shown(request);
    EXPECT_NE(request.find("\r\nX-Kept: 1\r\n"), std::string::npos) << Shown(request);
  }
}

// tlsTimeouts_ is built after the base fixture's timeouts_ and destroyed before it, so the 30 s
// scope nests inside the 5 s one for the whole test.
class HttpsTest : public LoopbackTest, public testing::WithParamInterface<Certificate> {
 protected:
  // A first TLS handshake starts the system's TLS stack (under Wine: its
  // libraries and certificate stores), seconds on a loaded machine; these
  // tests wait for answers that come, so a long wait costs nothing.
  ScopedTransportTimeouts tlsTimeouts_{{30s, 30s}};
  void SetUp() override {
    std::string why;
    // On failure `why` receives the reason, and GTEST_SKIP in SetUp keeps the test body from
    // running, so peer_ is non-null wherever a body runs.
    peer_ = test::FindTlsPeer(why);
    if (!peer_) GTEST_SKIP() << why;
  }
  const TlsPeer* peer_ = nullptr;
};

// Certificates with every error the request accepts: an unknown issuer, an
// expired date, a name that is not the server's.
TEST_P(HttpsTest, AcceptsTheCertificate) {
  // The peer is shared between tests, so a unique path lets Received(path) return only this test's
  // requests.
  const std::string path = "/text/" + UniqueName();
  EXPECT_EQ(S(WebRequest(peer_->Url(GetParam(), path).c_str(), options_)), "secure text");
  EXPECT_TRUE(S(*options_.rawHeaders).starts_with("HTTP/1.1 200 OK\r\n"));
  // The peer records each request as the certificate name, the method and the path.
  EXPECT_EQ(peer_->Received(path),
            (std::vector<std::string>{std::string(CertificateName(GetParam())) + " GET " + path}));
}

INSTANTIATE_TEST_SUITE_P(Certificates, HttpsTest,
                         testing::Values(Certificate::kSelfSigned, Certificate::kExpired,
                                         Certificate::kWrongName),
                         [](const testing::TestParamInfo<Certificate>& p) {
                           // gtest allows only letters, digits and underscores in parameter names,
                           // so the '-' in a certificate name is removed.
                           std::string name(CertificateName(p.param));
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

// RedirectTest provides routes for the redirect tests. /from answers with a redirect to /to.
// /hop/N redirects to /hop/N-1 until /hop/0 answers, so /hop/3 costs four requests. POST /status/N
// redirects to /to with status N.
class RedirectTest : public LoopbackTest {
 protected:
  void SetUp() override {
    server_.Routes().Get("/from", [](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("/to");
      response.set_content("moved", "text/plain");
    });
    server_.Routes().Get("/to", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("arrived", "text/plain");
    });
    server_.Routes().Get(R"(/hop/(\d+))",
                         [](const httplib::Request& request, httplib::Response& response) {
                           // matches[1] is the group of digits captured by the route pattern.
                           const int left = std::stoi(request.matches[1]);
                           if (left == 0) {
                             response.set_content("landed", "text/plain");
                           } else {
                             // set_redirect without a status sends 302, which the no-redirect test
                             // below sees as "302 Found".
                             response.set_redirect("/hop/" + std::to_string(left - 1));
                           }
                         });
    server_.Routes().Post(R"(/status/(\d+))",
                          [](const httplib::Request& request, httplib::Response& response) {
                            response.set_redirect("/to", std::stoi(request.matches[1]));
                          });
    server_.Routes().Post("/to", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("posted", "text/plain");
    });
    // Every hop on a connection of its own: a reused one that the server
    // closes while idle (a loaded machine) would cost a hop and the count.
    server_.OneRequestAConnection();
    server_.Start();
  }

  // Targets come in arrival order, so the order of hops can be compared directly.
  std::vector<std::string> Targets() const {
    std::vector<std::string> targets;
    for (const ReceivedRequest& request : server_.Received()) targets.push_back(request.target);
    return targets;
  }

  RecordingServer server_;
};

TEST_F(RedirectTest, IsFollowed) {
  EXPECT_EQ(S(WebRequest(server_.Url("/from").c_str(), options_)), "arrived");
  EXPECT_EQ(Targets(), (std::vector<std::string>{"/from", "/to"}));
  // After a redirect, rawHeaders are those of the final response, not those of the 302.
  EXPECT_TRUE(S(*options_.rawHeaders).starts_with("HTTP/1.1 200 OK\r\n"));
}

// A POST answered by 301, 302 or 303 goes on as a GET without its body;
// 307 and 308 repeat it.
TEST_F(RedirectTest, KeepsOrDropsThePostByStatus) {
  struct Case {
    int status;
    const char* method;
    const char* body;
  };
  for (const Case& c : {Case{301, "GET", ""}, Case{302, "GET", ""}, Case{303, "GET", ""},
                        Case{307, "POST", "a=1"}, Case{308, "POST", "a=1"}}) {
    SCOPED_TRACE(c.status);
    // The server is shared by every case in the loop, so each case counts from its own starting
    // size. Each case adds two requests: the POST and the request that follows the redirect.
    const size_t before = server_.Received().size();
    WebRequestOptions options;
    options.method = 1;
    options.postText = "a=1";
    const std::string from = "/status/" + std::to_string(c.status);
    EXPECT_EQ(S(WebRequest(server_.Url(from).c_str(), options)),
              std::string(c.method) == "GET" ? "arrived" : "posted");
    const std::vector<ReceivedRequest> received = server_.Received();
    ASSERT_EQ(received.size(), before + 2);
    EXPECT_EQ(received.back().method, c.method);
    EXPECT_EQ(received.back().target, "/to");
    EXPECT_EQ(received.back().body, c.body);
  }
}

TEST_F(RedirectTest, IsNotFollowedWhenAsked) {
  options_.noRedirect = true;
  // With noRedirect, the body of the 302 itself is returned and /to is never asked for.
  EXPECT_EQ(S(WebRequest(server_.Url("/from").c_str(), options_)), "moved");
  EXPECT_EQ(Targets(), (std::vector<std::string>{"/from"}));
  EXPECT_TRUE(S(*options_.rawHeaders).starts_with("HTTP/1.1 302 Found\r\n"));
  EXPECT_NE(S(*options_.rawHeaders).find("\r\nLocation: /to\r\n"), std::string::npos);
}

TEST_F(RedirectTest, FollowsTheBackendsNumberOfHopsAndNoMore) {
  // With the backend's limit, for example 10, /hop/10 takes ten redirects and eleven requests,
  // which is the most that can still land.
  const int most = Expected().redirectsFollowed;
  const std::string last = "/hop/" + std::to_string(most);
  EXPECT_EQ(S(WebRequest(server_.Url(last).c_str(), options_)), "landed");
  EXPECT_EQ(Targets().size(), static_cast<size_t>(most) + 1);

  WebRequestOptions more;
  // /hop/11 would need eleven redirects. The backend stops after following ten, at /hop/1, whose
  // redirect it does not follow. The result is an empty body, eleven more requests and 22 in all.
  const std::string tooFar = "/hop/" + std::to_string(most + 1);
  EXPECT_EQ(S(WebRequest(server_.Url(tooFar).c_str(), more)), "");
  EXPECT_EQ(Targets().size(), 2u * (static_cast<size_t>(most) + 1));
  EXPECT_EQ(Targets().back(), "/hop/1");
}

TEST_F(HttpsTest, RedirectsChangeSchemeBothWays) {
  const std::string secure = peer_->Url(Certificate::kSelfSigned, "/text/" + UniqueName());
  RecordingServer plain;
  // The plain server sends the client up to HTTPS. The peer's /redirect/ path is expected to send
  // it back down to the `to` address given in the query.
  plain.Routes().Get("/up", [&secure](const httplib::Request&, httplib::Response& response) {
    response.set_redirect(secure);
  });
  plain.Routes().Get("/plain", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("plain text", "text/plain");
  });
  plain.Start();

  EXPECT_EQ(S(WebRequest(plain.Url("/up").c_str(), options_)), "secure text");
  WebRequestOptions down;
  const std::string redirect = peer_->Url(Certificate::kSelfSigned, "/redirect/" + UniqueName()) +
                               "?to=" + plain.Url("/plain");
  EXPECT_EQ(S(WebRequest(redirect.c_str(), down)), "plain text");
}

TEST_F(LoopbackTest, SetCookieLinesAreCollectedAndMergedWithTheSentCookies) {
  RecordingServer server;
  server.Routes().Get("/cookies", [](const httplib::Request&, httplib::Response& response) {
    response.headers.emplace("Set-Cookie", "a=1; Path=/cookies");
    response.headers.emplace("Set-Cookie", "b=2; Path=/cookies; HttpOnly");
    response.set_content("ok", "text/plain");
  });
  server.Start();
  // Sent cookies b=0 and z=9 meet Set-Cookie values a=1 and b=2. The server's b replaces the
  // caller's, and the Path and HttpOnly attributes are dropped, which gives "a=1; b=2; z=9".
  options_.cookies = "b=0; z=9";

  WebRequest(server.Url("/cookies").c_str(), options_);

  ASSERT_EQ(server.Received().size(), 1u);
  EXPECT_EQ(server.Received()[0].Header("Cookie"), "b=0; z=9");
  EXPECT_EQ(S(*options_.returnedCookies), "a=1; b=2; z=9");
  // The merged string is written back into cookies as well as into returnedCookies.
  EXPECT_EQ(S(*options_.cookies), "a=1; b=2; z=9");
}

// A character of code page 936 that is not UTF-8 ("\xB0\xA1") and one that
// is both ("\xC2\xA9").
TEST_F(LoopbackTest, HeaderBytesOutsideUtf8GoAndComeAsTheBackendKeepsThem) {
  const std::string value = "\xB0\xA1\xC2\xA9";
  // An empty notUtf8HeaderByte means the backend passes the bytes through unchanged. Otherwise
  // each of the two bytes outside UTF-8 becomes that text, while the valid UTF-8 pair "\xC2\xA9"
  // is kept.
  const std::string byte =
      Expected().notUtf8HeaderByte.empty() ? "" : std::string(Expected().notUtf8HeaderByte);
  const std::string kept = byte.empty() ? value : byte + byte + "\xC2\xA9";
  ScriptedServer server(
      {{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nSet-Cookie: got=" + value + "\r\n\r\nok"}});
  options_.cookies = ("sent=" + value).c_str();
  // Without merging, returnedCookies holds only the server's "got=" cookie and not the "sent="
  // one.
  options_.mergeCookies = false;

  EXPECT_EQ(S(WebRequest(server.Url("/bytes").c_str(), options_)), "ok");
  ASSERT_EQ(server.Received().size(), 1u);
  EXPECT_NE(server.Received()[0].find("\r\nCookie: sent=" + kept + "\r\n"), std::string::npos)
      << Shown(server.Received()[0]);
  EXPECT_EQ(S(*options_.returnedCookies), "got=" + kept);
}

// The transport's store holds what one hop sets for the next hop and later
// requests, unless the caller manages the cookies itself.
TEST_F(LoopbackTest, TransportCookieStoreIsUsedUnlessCookiesAreGiven) {
  RecordingServer server;
  // The /jar/set route sets a cookie named by the query and then redirects to /jar/echo, which
  // shows the Cookie line it received between brackets.
  server.Routes().Get("/jar/set", [](const httplib::Request& request, httplib::Response& response) {
    response.headers.emplace("Set-Cookie", request.get_param_value("name") + "=1; Path=/jar");
    response.set_redirect("/jar/echo");
  });
  server.Routes().Get(
      "/jar/echo", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content("[" + request.get_header_value("Cookie") + "]", "text/plain");
      });
  server.Start();

  // The cookie set by the first hop reaches the redirected hop through the transport's store.
  EXPECT_EQ(S(WebRequest(server.Url("/jar/set?name=kept").c_str(), options_)), "[kept=1]");
  WebRequestOptions again;
  // A new request with default options still sends kept=1, so the store lasts beyond a single
  // WebRequest call.
  EXPECT_EQ(S(WebRequest(server.Url("/jar/echo").c_str(), again)), "[kept=1]");

  WebRequestOptions own;
  // Giving cookies, even as an empty string, makes the caller manage them. The hop sends no stored
  // cookie, and "unstored" never enters the store, as the next request shows.
  own.cookies = "";
  EXPECT_EQ(S(WebRequest(server.Url("/jar/set?name=unstored").c_str(), own)), "[]");
  WebRequestOptions after;
  EXPECT_EQ(S(WebRequest(server.Url("/jar/echo").c_str(), after)), "[kept=1]");
}

class BodyTest : public LoopbackTest {
 protected:
  void SetUp() override {
    server_.Routes().Post("/in", Echo);
    server_.Routes().Put("/in", Echo);
    server_.Routes().Get("/in", Echo);
    server_.Start();
  }
  static void Echo(const httplib::Request&, httplib::Response& response) {
    response.set_content("done", "text/plain");
  }
  // A missing request is reported by the EXPECT and yields an empty ReceivedRequest rather than an
  // index into an empty vector.
  ReceivedRequest Only() const {
    EXPECT_EQ(server_.Received().size(), 1u);
    return server_.Received().empty() ? ReceivedRequest{} : server_.Received()[0];
  }

  RecordingServer server_;
};

TEST_F(BodyTest, PostSendsThePostTextAsAForm) {
  // Method number 1 sends POST, and postText goes out as a form body with a Content-Length of 3
  // for "a=1".
  options_.method = 1;
  options_.postText = "a=1";
  EXPECT_EQ(S(WebRequest(server_.Url("/in").c_str(), options_)), "done");
  const ReceivedRequest request = Only();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.body, "a=1");
  EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(request.Header("Content-Length"), "3");
}

TEST_F(BodyTest, PutSendsTheBodyWithoutAContentType) {
  // Method number 3 sends PUT. Its body carries no Content-Type.
  options_.method = 3;
  options_.postText = "x=2";
  WebRequest(server_.Url("/in").c_str(), options_);
  const ReceivedRequest request = Only();
  EXPECT_EQ(request.method, "PUT");
  EXPECT_EQ(request.body, "x=2");
  EXPECT_FALSE(request.Has("Content-Type"));
}

TEST_F(BodyTest, GetSendsNoBody) {
  // With GET, postText is ignored: no body and no Content-Length go out.
  options_.postText = "a=1";
  WebRequest(server_.Url("/in").c_str(), options_);
  const ReceivedRequest request = Only();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.body, "");
  EXPECT_FALSE(request.Has("Content-Length"));
}

TEST_F(BodyTest, HeadGetsTheHeadersWithoutWaitingForABody) {
  // Method number 2 sends HEAD. The reply still announces 4 bytes for "done", and the request must
  // return without waiting for them.
  options_.method = 2;
  EXPECT_EQ(BytesLength(WebRequest(server_.Url("/in").c_str(), options_)), 0);
  EXPECT_EQ(Only().method, "HEAD");
  EXPECT_NE(S(*options_.rawHeaders).find("\r\nContent-Length: 4\r\n"), std::string::npos);
}

TEST_F(BodyTest, LargeBinaryPostArrivesWholeWithoutWaitingForContinue) {
  // 2 MiB plus 3 bytes, with zeros in them. The absent Expect line shows the body is sent without
  // a 100-continue exchange.
  const std::string bytes = MixedBytes(2 * 1024 * 1024 + 3);
  options_.method = 1;
  options_.postBytes = ByteBuffer(bytes.data(), bytes.size());
  WebRequest(server_.Url("/in").c_str(), options_);
  const ReceivedRequest request = Only();
  EXPECT_TRUE(request.body == bytes);
  EXPECT_FALSE(request.Has("Expect"));
}

TEST_F(LoopbackTest, ProxyGetsTheAbsoluteFormForPlainAddresses) {
  RecordingServer proxy;
  proxy.Routes().Get(".*", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("via proxy", "text/plain");
  });
  proxy.Start();
  // Plain addresses go to the proxy in absolute form, with the upstream host and port in Host. The
  // .invalid host never needs to resolve.
  options_.proxy = ("127.0.0.1:" + std::to_string(proxy.Port())).c_str();

  EXPECT_EQ(S(WebRequest("http://upstream.invalid:8080/p?q=1", options_)), "via proxy");
  ASSERT_EQ(proxy.Received().size(), 1u);
  EXPECT_EQ(proxy.Received()[0].target, "http://upstream.invalid:8080/p?q=1");
  EXPECT_EQ(proxy.Received()[0].Header("Host"), "upstream.invalid:8080");
}

TEST_F(LoopbackTest, ProxyIsAskedToTunnelSecureAddresses) {
  ScriptedServer proxy({{"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"}});
  options_.proxy = ("127.0.0.1:" + std::to_string(proxy.Port())).c_str();

  // For https the proxy gets a CONNECT with the default port 443 added. Its 403 reply ends the
  // request with an empty body.
  EXPECT_EQ(S(WebRequest("https://upstream.invalid/p", options_)), "");
  ASSERT_EQ(proxy.Received().size(), 1u);
  EXPECT_TRUE(proxy.Received()[0].starts_with("CONNECT upstream.invalid:443 HTTP/1.1\r\n"));
}

// A block of exactly `size` bytes, "\r\n\r\n" included, in lines short
// enough for every transport.
std::string HeaderBlockOf(size_t size) {
  // This opening block is 72 bytes (17 + 19 + 36). The loop pads with "X-Pad: " lines of `line`
  // bytes each: 7 bytes of name, line - 9 bytes of 'p' and 2 bytes of CRLF. The 2 held back are
  // the closing CRLF.
  std::string block =
      "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nSet-Cookie: big=1; Path=/elsewhere\r\n";
  for (size_t left = size - block.size() - 2; left > 0;) {
    // Lines are at most 999 bytes. When taking 999 would leave fewer than 9, too few for a pad
    // line, 990 is taken instead. Example: 1005 left gives 990, then 15. For a size of 4999, 4925
    // is split into 999 four times and then 929.
    const size_t line = left <= 999 ? left : left - 999 < 9 ? 990 : 999;
    block += "X-Pad: " + std::string(line - 9, 'p') + "\r\n";
    left -= line;
  }
  return block + "\r\n";
}

TEST_F(LoopbackTest, HeaderLinesKeepTheirLengthUpToTheBackendsLimit) {
  const std::string value(4200, 'v');
  ScriptedServer server(
      {{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Long: " + value + "\r\nX-After: 1\r\n\r\nok"}});
  EXPECT_EQ(S(WebRequest(server.Url("/long").c_str(), options_)), "ok");
  // A longestHeaderLine of 0 means the backend keeps the whole line. Otherwise the whole "X-Long:
  // " line is cut to the limit, so a limit of 1000 would keep 992 bytes of the value. The
  // following line must survive either way.
  const size_t kept = Expected().longestHeaderLine == 0
                          ? value.size()
                          : Expected().longestHeaderLine - std::string("X-Long: ").size();
  EXPECT_EQ(S(*options_.rawHeaders), "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Long: " +
                                         value.substr(0, kept) + "\r\nX-After: 1\r\n\r\n");
}

TEST_F(LoopbackTest, RawHeadersAreCapturedOnlyWhenTheyFitWithTheirZeroByte) {
  // 4999 fits in the 5000-byte capture together with its zero byte, while 5000 and 6000 do not.
  for (const size_t size : {4999u, 5000u, 6000u}) {
    SCOPED_TRACE(size);
    ScriptedServer server({{HeaderBlockOf(size) + "ok"}});
    WebRequestOptions options;
    EXPECT_EQ(S(WebRequest(server.Url("/h").c_str(), options)), "ok");
    if (size < 5000) {
      EXPECT_EQ(S(*options.rawHeaders), HeaderBlockOf(size));
      EXPECT_EQ(S(*options.returnedCookies), "big=1");
    } else {
      // A block that does not fit leaves rawHeaders as 5000 spaces, the same as a failed request,
      // and no cookies are taken from it.
      EXPECT_EQ(S(*options.rawHeaders), std::string(5000, ' '));
      EXPECT_EQ(S(*options.returnedCookies), "");
    }
  }
}

TEST_F(LoopbackTest, RawHeadersOfTheFinalResponseEndEveryLineWithCrLf) {
  // Both responses end their lines with a bare LF. The 301 is followed, and only the final block
  // is reported, with every line ended by CRLF.
  ScriptedServer server({{"HTTP/1.1 301 Moved\nLocation: /next\nContent-Length: 0\n\n"},
                         {"HTTP/1.1 200 OK\nContent-Length: 2\nX-Last: 1\n\nok"}});
  EXPECT_EQ(S(WebRequest(server.Url("/first").c_str(), options_)), "ok");
  EXPECT_EQ(S(*options_.rawHeaders), "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Last: 1\r\n\r\n");
}

class LargeBodyTest : public LoopbackTest, public testing::WithParamInterface<bool> {};

TEST_P(LargeBodyTest, ArrivesWholeAndByteExact) {
  const bool chunked = GetParam();
  const std::string bytes = MixedBytes(8 * 1024 * 1024 + 17);
  RecordingServer server;
  // The lambda holds references to `bytes` and `chunked`. The server is declared after them, so it
  // is destroyed first.
  server.Routes().Get("/big", [&](const httplib::Request&, httplib::Response& response) {
    if (!chunked) {
      response.set_content(bytes, "application/octet-stream");
      return;
    }
    response.set_chunked_content_provider(
        "application/octet-stream", [&bytes](size_t offset, httplib::DataSink& sink) {
          // The body is written in pieces of 100000 bytes: 8 MiB plus 17 gives 83 full chunks and
          // a last one of 88625, after which done() ends the stream.
          const size_t n = std::min<size_t>(100000, bytes.size() - offset);
          sink.write(bytes.data() + offset, n);
          if (offset + n == bytes.size()) sink.done();
          return true;
        });
  });
  server.Start();

  const ByteBuffer body = WebRequest(server.Url("/big").c_str(), options_);
  // BytesLength is 32-bit, which is enough for the 8 MiB body.
  EXPECT_EQ(BytesLength(body), static_cast<int32_t>(bytes.size()));
  EXPECT_TRUE(body.View() == bytes);
}

INSTANTIATE_TEST_SUITE_P(Framings, LargeBodyTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) {
                           return p.param ? "Chunked" : "WithLength";
                         });

TEST_F(LoopbackTest, RefusedConnectionGivesAnEmptyBody) {
  const test::UnusedPort unused;
  EXPECT_EQ(BytesLength(WebRequest(unused.Url("/x").c_str(), options_)), 0);
  // A refused connection leaves rawHeaders as 5000 spaces and returnedCookies empty.
  EXPECT_EQ(S(*options_.rawHeaders), std::string(5000, ' '));
  EXPECT_EQ(S(*options_.returnedCookies), "");
}

TEST_F(LoopbackTest, UnresolvableHostGivesAnEmptyBody) {
  EXPECT_EQ(BytesLength(WebRequest("http://no-such-host.invalid/sitemap.xml", options_)), 0);
  EXPECT_EQ(S(*options_.rawHeaders), std::string(5000, ' '));
}

class TimeoutTest : public LoopbackTest {
 protected:
  // Measures one WebRequest and keeps its body in body_ for the checks that follow.
  std::chrono::steady_clock::duration Timed(const std::string& address) {
    const auto start = std::chrono::steady_clock::now();
    body_ = WebRequest(address.c_str(), options_);
    return std::chrono::steady_clock::now() - start;
  }

  // Built after the base's 5 s scope, this narrows the time-outs to 300 ms and 1 s for every
  // TimeoutTest.
  ScopedTransportTimeouts short_{{300ms, 1s}};
  ByteBuffer body_;
};

// The servers below hold their connections for a minute; the bound only
// shows that the request did not wait for them.
TEST_F(TimeoutTest, ServerThatStopsMidBodyGivesWhatArrived) {
  const std::string part = MixedBytes(30000);
  // The reply announces 100000 bytes, sends 30000 and then holds the connection open, so the
  // request must end on its own time-out.
  ScriptedServer server(
      {{"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + part, ScriptedServer::kHold}});
  EXPECT_LT(Timed(server.Url("/slow")), 20s);
  // Only the bytes that arrived are returned, and the headers are still reported.
  EXPECT_TRUE(body_.View() == part);
  EXPECT_EQ(S(*options_.rawHeaders), "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
}

TEST_F(TimeoutTest, ServerThatNeverAnswersGivesNothing) {
  // Nothing is sent: the connection is accepted, the request is read, and then the connection is
  // held silent.
  ScriptedServer server({{"", ScriptedServer::kHold}});
  EXPECT_LT(Timed(server.Url("/silent")), 20s);
  EXPECT_EQ(BytesLength(body_), 0);
  EXPECT_EQ(S(*options_.rawHeaders), std::string(5000, ' '));
}

// A connection that is never made fails like any other: no body and no
// headers. Where the connect time-out is applied it ends the request while
// the listener still stands; where it is not (Wine), the request waits until
// the listener goes and the system's next attempt is refused, at the latest
// at its next retry of the connection, within seconds.
TEST_F(TimeoutTest, ConnectionThatIsNeverMadeGivesUp) {
  // The listener is held in an optional so that it can be destroyed early. The request runs on its
  // own thread, so the test can bound the wait and then release the listener.
  std::optional<test::UnansweredListener> listener(std::in_place);
  const std::string address = "http://127.0.0.1:" + std::to_string(listener->Port()) + "/";
  std::atomic<bool> done = false;
  std::thread request([&] {
    body_ = WebRequest(address.c_str(), options_);
    done = true;
  });
  // The limits only bound the wait for the end: far above the 300 ms time-out
  // and the system's first retries.
  if (AppliesConnectTimeout()) {
    EXPECT_TRUE(test::WaitUntil([&done] { return done.load(); }, 20s));
  } else {
    SCOPED_TRACE("Wine's WinInet applies no connect time-out");
    // Destroying the listener makes the system's next connection attempt be refused, which is what
    // ends the request here.
    listener.reset();
    EXPECT_TRUE(test::WaitUntil([&done] { return done.load(); }, 30s));
  }
  // This covers the case where the wait ran out: releasing the listener lets a request that is
  // still pending finish, so join cannot hang. Resetting an empty optional does nothing.
  listener.reset();
  request.join();
  EXPECT_EQ(BytesLength(body_), 0);
  EXPECT_EQ(S(*options_.rawHeaders), std::string(5000, ' '));
}

}  // namespace
}  // namespace sl
