// Servers that misbehave on purpose, against WebRequest over the platform
// transport: what a request keeps of a broken answer, and that it always
// ends. Every backend runs these; where they part ways the row of
// backend_expectations.h says how.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "backend_expectations.h"
#include "printing.h"
#include "support/loopback_server.h"
#include "support/tls_peer.h"
#include "transport_exchange.h"
#include "web/transport_timeouts.h"
#include "web/web_request.h"

namespace sl {
namespace {

using namespace std::chrono_literals;
using test::RecordingServer;
using test::ScriptedServer;

// Bytes of every value but zero, in no simple pattern: the body stays whole
// as a text too.
std::string Filler(size_t size) {
  std::string bytes(size, '\0');
  uint32_t state = 777;
  for (char& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<char>((state >> 24) % 255 + 1);
  }
  return bytes;
}

// "<loc>http://a/</loc>\n" compressed with gzip.
const std::string kGzipped(
    "\x1F\x8B\x08\x00\x00\x00\x00\x00\x02\x03\xB3\xC9\xC9\x4F\xB6\xCB\x28\x29\x29\xB0\xD2\xD7"
    "\x4F\xD4\xB7\xD1\x07\x71\xB9\x00\x7A\x0F\x81\xF7\x15\x00\x00\x00",
    38);

// Response header lines of at most 1,000 bytes, `size` bytes in all.
std::string PaddingLines(size_t size, const std::string& name) {
  std::string lines;
  for (int i = 0; lines.size() + 1000 <= size; ++i) {
    const std::string head = name + ": " + std::to_string(i) + "=";
    lines += head + std::string(1000 - head.size() - 2, 'p') + "\r\n";
  }
  return lines;
}

std::string SetCookieLines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) {
    lines += "Set-Cookie: c" + std::to_string(i) + "=" + std::to_string(i) + "; Path=/\r\n";
  }
  return lines;
}

class HostileServerTest : public testing::Test {
 protected:
  // Every stall ends within a second; a connection within five.
  ScopedTransportTimeouts timeouts_{{5s, 1s}};
  WebRequestOptions options_;
};

struct BrokenAnswer {
  const char* name;
  std::vector<ScriptedServer::Reply> replies;
  std::string body;
};

void PrintTo(const BrokenAnswer& answer, std::ostream* os) { *os << answer.name; }

BrokenAnswer Same(const char* name, std::vector<ScriptedServer::Reply> replies, std::string body) {
  return {name, std::move(replies), std::move(body)};
}

const std::string kPart = Filler(30000);

std::vector<BrokenAnswer> BrokenAnswers() {
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  return {
      // The bytes before the cut are kept.
      Same("ResetMidBody",
           {{ok + "Content-Length: 100000\r\n\r\n" + kPart, ScriptedServer::kReset}}, kPart),
      Same("ContentLengthLongerThanTheBody",
           {{ok + "Content-Length: 100000\r\n\r\n" + kPart, ScriptedServer::kClose}}, kPart),
      Same("Http10EndedByClose",
           {{"HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n" + kPart, ScriptedServer::kClose}},
           kPart),
      Same("Http11WithoutLengthEndedByClose", {{ok + "Connection: close\r\n\r\n" + kPart}}, kPart),
      // The chunks before the bad size are kept.
      Same("BadChunkSize",
           {{ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\nZZZ\r\nworld\r\n0\r\n\r\n"}},
           "hello"),
      Same("ChunkedEndedByResetMidChunk",
           {{ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n100\r\nwor",
             ScriptedServer::kReset}},
           "hellowor"),
      // A body the request did not ask to be compressed is taken byte for byte.
      Same("UnrequestedGzip",
           {{ok + "Content-Encoding: gzip\r\nContent-Length: 38\r\n\r\n" + kGzipped}}, kGzipped),
      Same("GzipThatIsNotGzip",
           {{ok + "Content-Encoding: gzip\r\nContent-Length: 9\r\n\r\nnot gzip!"}}, "not gzip!"),
      Same("HundredKilobyteHeaderLine",
           {{ok + "X-Huge: " + std::string(100 * 1024, 'h') + "\r\nContent-Length: 2\r\n\r\nok"}},
           Expected().failsOnAHundredKilobyteHeaderLine ? "" : "ok"),
      Same("HundredKilobytesOfHeaders",
           {{ok + PaddingLines(100 * 1024, "X-Pad") + "Content-Length: 2\r\n\r\nok"}}, "ok"),
      Same("ThousandSetCookieLines", {{ok + SetCookieLines(1000) + "Content-Length: 2\r\n\r\nok"}},
           "ok"),
      Same("GarbageStatusLine", {{"SITEMAP PLEASE\r\nContent-Length: 2\r\n\r\nok"}},
           Expected().keepsAnswerAfterABadStatusLine ? "Content-Length: 2\r\n\r\nok" : ""),
      Same("NothingAtAll", {{""}}, ""),
      Same("StallMidBody", {{ok + "Content-Length: 100000\r\n\r\n" + kPart, ScriptedServer::kHold}},
           kPart),
  };
}

class BrokenAnswerTest : public HostileServerTest,
                         public testing::WithParamInterface<BrokenAnswer> {};

// Cookies are given, so that a thousand of them stay out of the transport's
// own store.
TEST_P(BrokenAnswerTest, KeepsWhatArrivedAndEnds) {
  ScriptedServer server(GetParam().replies);
  options_.cookies = "";
  const ByteBuffer body = WebRequest(server.Url("/doc.xml").c_str(), options_);
  EXPECT_EQ(BytesLength(body), static_cast<int32_t>(GetParam().body.size()));
  EXPECT_TRUE(body.View() == GetParam().body) << Shown(body.View().substr(0, 80));
  EXPECT_EQ(server.Received().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Answers, BrokenAnswerTest, testing::ValuesIn(BrokenAnswers()),
                         [](const testing::TestParamInfo<BrokenAnswer>& p) {
                           return std::string(p.param.name);
                         });

// The whole block of a response too large for WebRequest's buffer is there
// for a caller with room for it.
TEST_F(HostileServerTest, ThousandSetCookieLinesReachTheRawHeaders) {
  ScriptedServer server(
      {{"HTTP/1.1 200 OK\r\n" + SetCookieLines(1000) + "Content-Length: 2\r\n\r\nok"}});
  testing_web::Exchange exchange(DefaultTransport(), nullptr, "127.0.0.1", server.Port(), "/",
                                 kFlagReload | kFlagNoCookies);
  ASSERT_TRUE(exchange.Send());
  EXPECT_EQ(exchange.ReadAll(), "ok");
  std::string raw(100000, '\0');
  uint32_t length = static_cast<uint32_t>(raw.size());
  ASSERT_TRUE(DefaultTransport().QueryInfo(exchange.Request(), kQueryRawHeadersCrlf, raw.data(),
                                           &length, nullptr));
  raw.resize(length);
  size_t count = 0;
  for (size_t at = 0; (at = raw.find("\r\nSet-Cookie: c", at)) != std::string::npos; ++at) ++count;
  EXPECT_EQ(count, 1000u);
  EXPECT_TRUE(raw.ends_with("\r\nContent-Length: 2\r\n\r\n"));
}

TEST_F(HostileServerTest, RedirectLoopEnds) {
  RecordingServer server;
  // A connection of its own for every hop, as in the redirect tests.
  server.OneRequestAConnection();
  server.Routes().Get("/loop", [](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("/loop");
  });
  server.Start();
  EXPECT_EQ(BytesLength(WebRequest(server.Url("/loop").c_str(), options_)), 0);
  EXPECT_EQ(server.Received().size(), static_cast<size_t>(Expected().redirectsFollowed) + 1);
}

// A file of this run, with a text no server sends.
class LocalFile {
 public:
  LocalFile()
      : path_(std::filesystem::temp_directory_path() /
              ("sl-hostile-" + std::to_string(std::random_device()()) + ".txt")) {
    std::ofstream(path_, std::ios::binary) << kSecret;
  }
  ~LocalFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  LocalFile(const LocalFile&) = delete;
  LocalFile& operator=(const LocalFile&) = delete;

  std::string Url() const {
    const std::string generic = path_.generic_string();
    return "file://" + std::string(generic.starts_with("/") ? "" : "/") + generic;
  }
  static constexpr const char* kSecret = "local secret";

 private:
  std::filesystem::path path_;
};

// Redirects to other schemes are never followed: no local file is read, and
// an FTP server is never asked.
TEST_F(HostileServerTest, RedirectToAnotherSchemeIsNotFollowed) {
  const LocalFile file;
  int ftpPort = -1;
  const test::Socket ftp = test::ListenOnLoopback(4, ftpPort);
  const std::string ftpUrl = "ftp://127.0.0.1:" + std::to_string(ftpPort) + "/sitemap.xml";
  for (const std::string& location : {file.Url(), ftpUrl}) {
    SCOPED_TRACE(location);
    ScriptedServer server(
        {{"HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 5\r\n\r\nmoved"}});
    WebRequestOptions options;
    const ByteBuffer body = WebRequest(server.Url("/away").c_str(), options);
    EXPECT_EQ(body.View().find(LocalFile::kSecret), std::string_view::npos);
    EXPECT_EQ(S(body), "");
    EXPECT_EQ(server.Received().size(), 1u);
  }
  // A connection that was made would wait in the queue.
  EXPECT_FALSE(test::AcceptWithin(ftp, 0ms).Valid());
}

// TLS spoken to servers that do not speak it: one answers the handshake in
// plain HTTP, which is no answer; one takes the connection and never answers.
// Each server sees a TLS handshake; a backend may try again with an older
// protocol on a second connection, which gets the same. No body comes, and
// the time-outs end the silence: the bound allows a connect and two stalls
// for each of the two connections, five times over for a loaded machine
// running Wine, and lies below what the default time-outs would take.
TEST_F(HostileServerTest, TlsToAServerThatDoesNotSpeakItGivesNothing) {
  const TransportTimeouts quick{1s, 1s};
  ScopedTransportTimeouts scoped{quick};
  const auto limit = 5 * 2 * (quick.connect + 2 * quick.stall);
  struct Case {
    const char* name;
    ScriptedServer::Reply reply;
  };
  const Case cases[] = {
      {"answered in plain HTTP",
       {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", ScriptedServer::kClose,
        /*atFirstBytes=*/true}},
      {"never answered", {"", ScriptedServer::kHold, /*atFirstBytes=*/true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server({c.reply, c.reply});
    const std::string address = "https://127.0.0.1:" + std::to_string(server.Port()) + "/doc.xml";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(BytesLength(WebRequest(address.c_str(), options_)), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, limit);
    ASSERT_FALSE(server.Received().empty());
    for (const std::string& received : server.Received()) {
      EXPECT_TRUE(received.starts_with("\x16\x03")) << Shown(received);
    }
  }
}

// Plain HTTP spoken to a TLS server (the peer's): no body comes back.
TEST_F(HostileServerTest, PlainToATlsPortGivesNothing) {
  std::string why;
  const test::TlsPeer* peer = test::FindTlsPeer(why);
  if (!peer) GTEST_SKIP() << why;
  const std::string address =
      "http://127.0.0.1:" + std::to_string(peer->Port(test::Certificate::kSelfSigned)) +
      "/text/plain-to-tls";
  const ByteBuffer body = WebRequest(address.c_str(), options_);
  EXPECT_EQ(body.View().find("secure text"), std::string_view::npos);
  EXPECT_EQ(S(body), "") << Shown(body.View());
}

}  // namespace
}  // namespace sl
