/*
 * Tests WebRequest and ReadResponseBody against FakeTransport, which records every call with its
 * arguments and answers with scripted body chunks and a scripted raw header block. Each test sets
 * WebRequestOptions, runs one request, then checks the order of transport calls, the arguments
 * taken from the address and options, and what WebRequest writes back into the options: the header
 * block as sent, the raw response headers, the collected cookies, the merged cookies and the post
 * bytes. Parameterised suites cover every method number and a failure at each opening step, and
 * the last test covers the body size limit.
 */
#include "web/web_request.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "fake_transport.h"
#include "web/headers.h"
#include "web/response_body.h"

#include "printing.h"

namespace sl {
namespace {

using Calls = std::vector<std::string>;

// The request flags every request carries; the tests add one bit for the scheme and further bits
// for options.
constexpr uint32_t kBaseFlags = 0x80000000 | 0x10;

// Two Set-Cookie lines whose name=value parts become the returned cookies "b=3; c=4".
constexpr const char* kRaw =
    "HTTP/1.1 200 OK\r\nSet-Cookie: b=3; path=/\r\nSet-Cookie: c=4\r\nContent-Length: 5\r\n\r\n";

// The lines WebRequest adds when the caller gives no headers; the Referer is the address exactly
// as typed.
std::string DefaultBlock(const std::string& address) {
  return "Accept: */*\r\nReferer: " + address + "\r\nAccept-Language: zh-cn";
}

class WebRequestTest : public testing::Test {
 protected:
  void SetUp() override {
    transport.bodyChunks = {"hello"};
    transport.rawHeaders = kRaw;
  }
  // The fixture's options object is reused, so a second call in the same test starts from what the
  // first call wrote back.
  ByteBuffer Request(const char* address) { return WebRequest(address, options, transport); }

  FakeTransport transport;
  WebRequestOptions options;
};

TEST_F(WebRequestTest, DefaultsForASecureAddress) {
  const ByteBuffer body = Request("https://x1.x2.x3/p");

  EXPECT_EQ(S(body), "hello");
  // The one SetOption call between opening the request and sending it is checked below by option
  // number, value and length.
  EXPECT_EQ(transport.calls,
            (Calls{"Open", "Connect", "OpenRequest", "SetOption", "SendRequest", "ReadFile",
                   "QueryInfo", "CloseHandle", "CloseHandle", "CloseHandle"}));
  EXPECT_EQ(transport.open.agent, kDefaultUserAgent);
  EXPECT_EQ(transport.open.accessType, 1u);
  EXPECT_EQ(transport.open.proxyName, std::nullopt);
  EXPECT_EQ(transport.open.proxyBypass, std::nullopt);
  EXPECT_EQ(transport.open.flags, 0u);

  EXPECT_EQ(transport.connect.session, FakeTransport::kSession);
  EXPECT_EQ(transport.connect.serverName, "x1.x2.x3");
  EXPECT_EQ(transport.connect.port, 443);
  EXPECT_EQ(transport.connect.userName, std::nullopt);
  EXPECT_EQ(transport.connect.password, std::nullopt);
  EXPECT_EQ(transport.connect.service, 3u);
  EXPECT_EQ(transport.connect.flags, 0u);
  EXPECT_EQ(transport.connect.context, 0u);

  EXPECT_EQ(transport.request.connection, FakeTransport::kConnection);
  EXPECT_EQ(transport.request.verb, "GET");
  EXPECT_EQ(transport.request.objectName, "/p");
  EXPECT_EQ(transport.request.version, "HTTP/1.1");
  EXPECT_EQ(transport.request.referrer, std::nullopt);
  EXPECT_TRUE(transport.request.acceptTypesNull);
  EXPECT_EQ(transport.request.flags, kBaseFlags | 0x800000);
  EXPECT_EQ(transport.request.context, 0u);

  EXPECT_EQ(transport.option.option, 31u);
  EXPECT_EQ(transport.option.value, 0x1F380u);
  EXPECT_EQ(transport.option.length, 4u);

  const std::string block = DefaultBlock("https://x1.x2.x3/p");
  EXPECT_EQ(transport.send.headers, block);
  EXPECT_EQ(transport.send.headersLength, block.size());
  EXPECT_EQ(transport.send.body, std::nullopt);
  EXPECT_EQ(transport.send.bodyLength, 0u);

  // Two reads of 1024 bytes: the first returns "hello" and the second returns nothing, which ends
  // the body.
  EXPECT_EQ(transport.readSizes, (std::vector<uint32_t>{1024, 1024}));
  EXPECT_EQ(transport.query.infoLevel, 22u);
  EXPECT_EQ(transport.query.bufferLength, 5000u);
  EXPECT_TRUE(transport.query.indexNull);
  EXPECT_EQ(transport.closed,
            (std::vector<TransportHandle>{FakeTransport::kRequest, FakeTransport::kConnection,
                                          FakeTransport::kSession}));

  // The block actually sent is written back into options.headers.
  EXPECT_EQ(S(*options.headers), block);
  EXPECT_EQ(S(*options.rawHeaders), kRaw);
  EXPECT_EQ(S(*options.returnedCookies), "b=3; c=4");
  EXPECT_FALSE(options.cookies.has_value());
  EXPECT_FALSE(options.postBytes.has_value());
}

TEST_F(WebRequestTest, PlainAddressUsesPort80AndAllowsRedirectsToHttps) {
  Request("http://x1.x2.x3/p");
  EXPECT_EQ(transport.connect.port, 80);
  EXPECT_EQ(transport.request.flags, kBaseFlags | 0x4000);
  EXPECT_EQ(transport.send.headers, DefaultBlock("http://x1.x2.x3/p"));
}

TEST_F(WebRequestTest, HostPortAndPathComeFromTheAddressAsTyped) {
  // The host is lowercased and the port is parsed, while the path keeps its case, query and
  // fragment. The Referer keeps the whole address as typed.
  Request("HTTP://WWW.Example.COM:8080/Dir/Map.XML?Q=1#f");
  EXPECT_EQ(transport.connect.serverName, "www.example.com");
  EXPECT_EQ(transport.connect.port, 8080);
  EXPECT_EQ(transport.request.objectName, "/Dir/Map.XML?Q=1#f");
  EXPECT_EQ(transport.send.headers, DefaultBlock("HTTP://WWW.Example.COM:8080/Dir/Map.XML?Q=1#f"));
}

struct MethodCase {
  int32_t method;
  const char* name;
};

void PrintTo(const MethodCase& c, std::ostream* os) { *os << c.method << " " << c.name; }

class WebRequestMethodTest : public testing::TestWithParam<MethodCase> {};

TEST_P(WebRequestMethodTest, SendsTheMethodName) {
  FakeTransport transport;
  WebRequestOptions options;
  options.method = GetParam().method;
  WebRequest("http://h/", options, transport);
  EXPECT_EQ(transport.request.verb, GetParam().name);
}

// Numbers 0 to 7 pick a method name. Any number outside that range, including 8, 9, -1 and
// INT32_MIN, falls back to GET.
INSTANTIATE_TEST_SUITE_P(Methods, WebRequestMethodTest,
                         testing::Values(MethodCase{0, "GET"}, MethodCase{1, "POST"},
                                         MethodCase{2, "HEAD"}, MethodCase{3, "PUT"},
                                         MethodCase{4, "OPTIONS"}, MethodCase{5, "DELETE"},
                                         MethodCase{6, "TRACE"}, MethodCase{7, "CONNECT"},
                                         MethodCase{8, "GET"}, MethodCase{9, "GET"},
                                         MethodCase{-1, "GET"}, MethodCase{INT32_MIN, "GET"}));

// GET ignores post text and does not create postBytes from it; postBytes the caller gives are left
// as they are and are not sent.
TEST_F(WebRequestTest, GetSendsNoBodyAndLeavesPostBytes) {
  options.postText = "a=1";
  Request("http://h/");
  EXPECT_EQ(transport.send.body, std::nullopt);
  EXPECT_EQ(transport.send.bodyLength, 0u);
  EXPECT_FALSE(options.postBytes.has_value());

  options.postBytes = ByteBuffer("xyz", 3);
  Request("http://h/");
  EXPECT_EQ(transport.send.body, std::nullopt);
  EXPECT_EQ(S(*options.postBytes), "xyz");
}

// POST sends the text, stores it back as postBytes, and adds a form Content-Type line.
TEST_F(WebRequestTest, PostSendsPostTextAndKeepsItsBytes) {
  options.method = 1;
  options.postText = "a=1";
  Request("http://h/");
  EXPECT_EQ(transport.send.body, "a=1");
  EXPECT_EQ(transport.send.bodyLength, 3u);
  EXPECT_EQ(S(*options.postBytes), "a=1");
  EXPECT_EQ(transport.send.headers,
            DefaultBlock("http://h/") + "\r\nContent-Type: application/x-www-form-urlencoded");
}

// PUT sends the body but adds no Content-Type line.
TEST_F(WebRequestTest, PutSendsTheBodyWithoutAContentTypeLine) {
  options.method = 3;
  options.postText = "a=1";
  Request("http://h/");
  EXPECT_EQ(transport.send.body, "a=1");
  EXPECT_EQ(transport.send.headers, DefaultBlock("http://h/"));
}

// The body holds a zero byte and 0xFF; all 4 bytes are sent, so nothing cuts the body at the zero.
TEST_F(WebRequestTest, GivenPostBytesWinOverPostText) {
  options.method = 1;
  options.postText = "text";
  options.postBytes = ByteBuffer(std::string_view("b\0y\xFF", 4).data(), 4);
  Request("http://h/");
  EXPECT_EQ(transport.send.body, std::string("b\0y\xFF", 4));
  EXPECT_EQ(transport.send.bodyLength, 4u);
}

// POST with no text and no bytes sends no body and leaves postBytes empty rather than absent.
TEST_F(WebRequestTest, PostWithoutAnyBodySendsNone) {
  options.method = 1;
  Request("http://h/");
  EXPECT_EQ(transport.send.body, std::nullopt);
  EXPECT_EQ(transport.send.bodyLength, 0u);
  ASSERT_TRUE(options.postBytes.has_value());
  EXPECT_EQ(BytesLength(*options.postBytes), 0);
}

// With no cookies given, the 0x80000 request bit stays clear and cookies stays absent, while the
// returned cookies are still collected.
TEST_F(WebRequestTest, CookiesOmittedLeaveTheTransportsStoreOnAndSkipTheMerge) {
  Request("http://h/");
  EXPECT_EQ(transport.request.flags & 0x80000, 0u);
  EXPECT_EQ(S(*options.returnedCookies), "b=3; c=4");
  EXPECT_FALSE(options.cookies.has_value());
}

// Empty cookies set the 0x80000 bit and send no Cookie line. The duplicate c=4 is collected once
// and becomes the merged cookies.
TEST_F(WebRequestTest, CookiesGivenEmptySwitchOffTheStoreAndMerge) {
  transport.rawHeaders = "HTTP/1.1 200 OK\r\nSet-Cookie: c=4\r\nSet-Cookie: c=4\r\n\r\n";
  options.cookies = "";
  Request("http://h/");
  EXPECT_EQ(transport.request.flags & 0x80000, 0x80000u);
  EXPECT_EQ(transport.send.headers, DefaultBlock("http://h/"));
  EXPECT_EQ(S(*options.returnedCookies), "c=4");
  EXPECT_EQ(S(*options.cookies), "c=4");
}

// The merge puts the returned cookies first and then the sent ones whose names are new: b=2 gives
// way to b=3, and a=1 is appended, giving "b=3; c=4; a=1".
TEST_F(WebRequestTest, CookiesGivenAreSentAndMerged) {
  options.cookies = "a=1; b=2";
  Request("http://h/");
  EXPECT_EQ(transport.send.headers, DefaultBlock("http://h/") + "\r\nCookie: a=1; b=2");
  EXPECT_EQ(S(*options.returnedCookies), "b=3; c=4; a=1");
  EXPECT_EQ(S(*options.cookies), "b=3; c=4; a=1");
}

// Given cookies still set the 0x80000 bit with merging off, and options.cookies keeps what was
// sent.
TEST_F(WebRequestTest, NoMergeLeavesTheCollectedCookiesAndTheSentOnes) {
  options.cookies = "a=1; b=2";
  options.mergeCookies = false;
  Request("http://h/");
  EXPECT_EQ(transport.request.flags & 0x80000, 0x80000u);
  EXPECT_EQ(S(*options.returnedCookies), "b=3; c=4");
  EXPECT_EQ(S(*options.cookies), "a=1; b=2");
}

// A plain address names the proxy for http only; an https address, here with an upper-case scheme,
// names it bare. Both use access type 3 and an empty bypass.
TEST_F(WebRequestTest, ProxyForPlainAddressesIsNamedForHttpOnly) {
  options.proxy = "127.0.0.1:8888";
  Request("http://h/");
  EXPECT_EQ(transport.open.accessType, 3u);
  EXPECT_EQ(transport.open.proxyName, "http=127.0.0.1:8888");
  EXPECT_EQ(transport.open.proxyBypass, "");

  Request("HTTPS://h/");
  EXPECT_EQ(transport.open.accessType, 3u);
  EXPECT_EQ(transport.open.proxyName, "127.0.0.1:8888");
  EXPECT_EQ(transport.open.proxyBypass, "");
}

// noRedirect adds its own bit on top of the https flags.
TEST_F(WebRequestTest, NoRedirectAddsItsFlag) {
  options.noRedirect = true;
  Request("https://h/");
  EXPECT_EQ(transport.request.flags, kBaseFlags | 0x800000 | 0x200000);
}

// The agent is chosen after the names are normalised, from the normalised block.
TEST_F(WebRequestTest, AgentComesFromTheHeaderBlock) {
  // Names are normalised to "User-Agent" and "Accept". The given Accept line replaces the default
  // one, and the Referer and Accept-Language lines are still added.
  options.headers = "user-agent: abc\r\naccept: x";
  Request("http://h/");
  EXPECT_EQ(transport.open.agent, "abc");
  EXPECT_EQ(transport.send.headers,
            "User-Agent: abc\r\nAccept: x\r\nReferer: http://h/"
            "\r\nAccept-Language: zh-cn");

  // Without normalising, the agent is the rest of the block after its first
  // colon, line break included: no agent goes to the transport then, and
  // the block's own line is the one sent.
  options.headers = "user-agent: abc\r\naccept: x";
  options.normalizeHeaderNames = false;
  Request("http://h/");
  EXPECT_EQ(transport.open.agent, std::nullopt);
  EXPECT_EQ(transport.send.headers,
            "user-agent: abc\r\naccept: x\r\nReferer: http://h/"
            "\r\nAccept-Language: zh-cn");
}

// With completeHeaders off, the line without a colon is dropped and no default lines are added,
// but names are still normalised.
TEST_F(WebRequestTest, IncompleteHeadersGoAsGiven) {
  options.headers = "x-a: 1\r\nbad line";
  options.completeHeaders = false;
  Request("http://h/");
  EXPECT_EQ(transport.send.headers, "X-A: 1");
  EXPECT_EQ(S(*options.headers), "X-A: 1");

  // No headers and no completion send a null block of length 0.
  options.headers = std::nullopt;
  options.normalizeHeaderNames = false;
  Request("http://h/");
  EXPECT_EQ(transport.send.headers, std::nullopt);
  EXPECT_EQ(transport.send.headersLength, 0u);
}

// An address with a line break is one that cannot be opened: it would
// become the Referer line and add lines of its own.
TEST_F(WebRequestTest, AddressWithALineBreakOpensNothing) {
  // A CR LF, a lone LF, a lone CR and a break inside the host are each refused before any
  // transport call.
  for (const char* address : {"http://h/doc.xml\r\nX-Injected: 1\r\n", "http://h/a\nb",
                              "http://h/a\rb", "http://h\r\n/"}) {
    SCOPED_TRACE(Shown(address));
    FakeTransport fresh;
    WebRequestOptions given;
    given.headers = "x-a: 1";
    given.rawHeaders = "kept";
    given.returnedCookies = "kept too";
    EXPECT_EQ(BytesLength(WebRequest(address, given, fresh)), 0);
    EXPECT_EQ(fresh.calls, Calls{});
    // Even a refused address gets the header names normalised, while the other outputs keep the
    // caller's values.
    EXPECT_EQ(S(*given.headers), "X-A: 1");
    EXPECT_EQ(S(*given.rawHeaders), "kept");
    EXPECT_EQ(S(*given.returnedCookies), "kept too");
  }
}

// Texts that become header lines never carry a line break into the request:
// cookies with one make no Cookie line, and a line of the block that holds a
// lone CR or LF is left out; the caller gets the block as sent.
TEST_F(WebRequestTest, NoHeaderLineIsMadeFromTextWithALineBreak) {
  struct Case {
    const char* headers;
    const char* cookies;
    const char* sent;
  };
  // In the fourth row, "x-a: 1\nX-Injected: 1" is one CR LF line holding an LF, so it is dropped
  // and only X-B is kept. In the fifth row the last line holds a lone CR and is dropped.
  for (const Case& c : {
           Case{"x-a: 1", "a=1\r\nX-Injected: 1", "X-A: 1"},
           Case{"x-a: 1", "a=1\rX-Injected: 1", "X-A: 1"},
           Case{"x-a: 1", "a=1; b=2", "X-A: 1\r\nCookie: a=1; b=2"},
           Case{"x-a: 1\nX-Injected: 1\r\nx-b: 2", "", "X-B: 2"},
           Case{"x-a: 1\r\nx-b: 2\rX-Injected: 1", "", "X-A: 1"},
           Case{"x-a: 1\r\nx-b: 2", "", "X-A: 1\r\nX-B: 2"},
       }) {
    SCOPED_TRACE(Shown(c.headers) + " / " + Shown(c.cookies));
    FakeTransport fresh;
    WebRequestOptions given;
    given.headers = c.headers;
    given.cookies = c.cookies;
    given.completeHeaders = false;
    WebRequest("http://h/", given, fresh);
    EXPECT_EQ(fresh.send.headers, c.sent);
    EXPECT_EQ(S(*given.headers), c.sent);
  }

  // The default lines and a leading CR LF of the cookie line stay as they are.
  options.cookies = "a=1";
  options.completeHeaders = false;
  Request("http://h/");
  EXPECT_EQ(transport.send.headers, "\r\nCookie: a=1");
}

// Chunks of 1024, 3 and 1000 bytes take three reads with data and a fourth empty one, and the zero
// bytes survive in the body.
TEST_F(WebRequestTest, BodyIsEveryChunkInOrderZeroBytesIncluded) {
  transport.bodyChunks = {std::string(1024, 'a'), std::string("\0b\0", 3), std::string(1000, 'c')};
  const ByteBuffer body = Request("http://h/");
  EXPECT_EQ(S(body), std::string(1024, 'a') + std::string("\0b\0", 3) + std::string(1000, 'c'));
  EXPECT_EQ(transport.readSizes.size(), 4u);
}

// A failed header query leaves options.rawHeaders as 5000 spaces and collects no cookies.
TEST_F(WebRequestTest, FailedHeaderQueryLeavesBlanksAndNoCookies) {
  transport.rawHeaders = std::nullopt;
  Request("http://h/");
  EXPECT_EQ(S(*options.rawHeaders), std::string(5000, ' '));
  EXPECT_EQ(S(*options.returnedCookies), "");

  // The merge drops the trailing semicolon, so "a=1;" comes back as "a=1".
  options.cookies = "a=1;";
  Request("http://h/");
  EXPECT_EQ(S(*options.returnedCookies), "a=1");
  EXPECT_EQ(S(*options.cookies), "a=1");
}

// A 4999-byte block fits the 5000-byte buffer together with its zero byte; a 5000-byte block does
// not, so it is replaced by blanks and no cookie is taken from it.
TEST_F(WebRequestTest, HeaderBlockThatDoesNotFitIsNotCaptured) {
  const std::string head = "HTTP/1.1 200 OK\r\nSet-Cookie: z=1\r\nX: ";
  transport.rawHeaders = head + std::string(4999 - head.size() - 4, 'x') + "\r\n\r\n";
  ASSERT_EQ(transport.rawHeaders->size(), 4999u);
  Request("http://h/");
  EXPECT_EQ(S(*options.rawHeaders), *transport.rawHeaders);
  EXPECT_EQ(S(*options.returnedCookies), "z=1");

  transport.rawHeaders = head + std::string(5000 - head.size() - 4, 'x') + "\r\n\r\n";
  Request("http://h/");
  EXPECT_EQ(S(*options.rawHeaders), std::string(5000, ' '));
  EXPECT_EQ(S(*options.returnedCookies), "");
}

struct EarlyExitCase {
  const char* failing;
  std::vector<std::string> calls;
  std::vector<TransportHandle> closed;
};

void PrintTo(const EarlyExitCase& c, std::ostream* os) { *os << c.failing << " fails"; }

class WebRequestEarlyExitTest : public testing::TestWithParam<EarlyExitCase> {};

// Each case fails one opening step of a POST that has cookies, headers and outputs preset.
TEST_P(WebRequestEarlyExitTest, ClosesWhatWasOpenedAndKeepsTheCallersValues) {
  FakeTransport transport;
  transport.bodyChunks = {"never read"};
  transport.rawHeaders = kRaw;
  const std::string failing = GetParam().failing;
  transport.failOpen = failing == "Open";
  transport.failConnect = failing == "Connect";
  transport.failOpenRequest = failing == "OpenRequest";

  WebRequestOptions options;
  options.method = 1;
  options.postText = "a=1";
  options.cookies = "k=v";
  options.headers = "x-a: 1";
  options.returnedCookies = "kept";
  options.rawHeaders = "kept too";
  const ByteBuffer body = WebRequest("http://h/", options, transport);

  EXPECT_EQ(BytesLength(body), 0);
  EXPECT_EQ(transport.calls, GetParam().calls);
  EXPECT_EQ(transport.closed, GetParam().closed);
  // Header names are normalised before any transport call, while the other outputs keep the
  // caller's values and no postBytes are made.
  EXPECT_EQ(S(*options.headers), "X-A: 1");
  EXPECT_EQ(S(*options.returnedCookies), "kept");
  EXPECT_EQ(S(*options.rawHeaders), "kept too");
  EXPECT_EQ(S(*options.cookies), "k=v");
  EXPECT_FALSE(options.postBytes.has_value());
}

// Only the handles opened before the failing step are closed, in reverse order: a failed Connect
// closes just the session.
INSTANTIATE_TEST_SUITE_P(
    Opens, WebRequestEarlyExitTest,
    testing::Values(EarlyExitCase{"Open", {"Open"}, {}},
                    EarlyExitCase{
                        "Connect", {"Open", "Connect", "CloseHandle"}, {FakeTransport::kSession}},
                    EarlyExitCase{"OpenRequest",
                                  {"Open", "Connect", "OpenRequest", "CloseHandle", "CloseHandle"},
                                  {FakeTransport::kConnection, FakeTransport::kSession}}),
    [](const testing::TestParamInfo<EarlyExitCase>& p) { return std::string(p.param.failing); });

// With a limit of 2500, the chunks a and b make 2048 bytes. A third chunk would make 3072, so it
// is read but not kept: 3 reads in all.
TEST(ReadResponseBodyTest, StopsAtTheLastChunkThatFits) {
  FakeTransport transport;
  transport.bodyChunks = {std::string(1024, 'a'), std::string(1024, 'b'), std::string(1024, 'c'),
                          std::string(1024, 'd')};
  const ByteBuffer body = ReadResponseBody(transport, FakeTransport::kRequest, 2500);
  EXPECT_EQ(S(body), std::string(1024, 'a') + std::string(1024, 'b'));
  EXPECT_EQ(transport.readSizes.size(), 3u);

  // 1024 + 976 reaches the limit of 2000 exactly and is kept. The third read returns "never",
  // which is not added.
  FakeTransport exact;
  exact.bodyChunks = {std::string(1024, 'a'), std::string(976, 'b'), "never"};
  EXPECT_EQ(BytesLength(ReadResponseBody(exact, FakeTransport::kRequest, 2000)), 2000);
  EXPECT_EQ(exact.readSizes.size(), 3u);
}

}  // namespace
}  // namespace sl
