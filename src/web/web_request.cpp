#include "web/web_request.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/cookies.h"
#include "web/headers.h"
#include "web/owned_handle.h"
#include "web/request_method.h"
#include "web/response_body.h"
#include "web/response_headers.h"
#include "web/url.h"

namespace sl {

namespace {

constexpr const char* kHttpVersion = "HTTP/1.1";
constexpr uint32_t kSecurityFlags =
    kSecurityIgnoreRevocation | kSecurityIgnoreUnknownCa | kSecurityIgnoreWrongUsage |
    kSecurityIgnoreCertCnInvalid | kSecurityIgnoreCertDateInvalid | kSecurityIgnoreRedirectToHttps |
    kSecurityIgnoreRedirectToHttp | kSecurityFlag10000;
// The one buffer the response's header block is read into: a block that
// does not fit it with its zero byte comes back as the blank buffer, as
// callers of this request have always received it.
constexpr uint32_t kRawHeaderBufferLength = 5000;

// A text with a line break in it would add lines of its own to the request
// if it became a header line.
bool HasLineBreak(const Text& t) {
  return t.View().find_first_of("\r\n") != std::string_view::npos;
}

// The block without the lines, between its "\r\n" separators, that hold a
// lone CR or LF; unchanged when there is none.
Text WithoutBrokenLines(const Text& block) {
  if (!HasLineBreak(block)) return block;
  const std::string_view all = block.View();
  std::string kept;
  bool first = true;
  for (size_t pos = 0;;) {
    const size_t end = std::min(all.find("\r\n", pos), all.size());
    const std::string_view line = all.substr(pos, end - pos);
    if (line.find_first_of("\r\n") == std::string_view::npos) {
      if (!first) kept += "\r\n";
      kept += line;
      first = false;
    }
    if (end == all.size()) break;
    pos = end + 2;
  }
  return Text(std::string_view{kept});
}

// Empty texts travel to the transport as null pointers.
const char* NullWhenEmpty(const Text& t) { return TextLength(t) == 0 ? nullptr : t.CStr(); }
// Texts that the transport always gets as a string, empty or not.
const char* NeverNull(const Text& t) { return t.Bytes().c_str(); }

}  // namespace

// The body is collected in blocks of growing size and joined once at the
// end: one buffer that grows by doubling would copy every byte again at each
// doubling, into fresh memory each time.
ByteBuffer ReadResponseBody(Transport& transport, TransportHandle request, int32_t maxLength) {
  constexpr size_t kFirstBlock = 4 * kReadChunk;
  constexpr size_t kLargestBlock = 4096 * kReadChunk;
  std::vector<std::string> blocks;
  size_t total = 0;
  std::array<uint8_t, kReadChunk> buffer{};
  for (;;) {
    uint32_t count = 0;
    transport.ReadFile(request, buffer.data(), kReadChunk, &count);
    if (count == 0) break;
    const uint32_t n = std::min(count, kReadChunk);
    if (static_cast<int64_t>(total) + n > maxLength) break;
    std::string_view chunk(reinterpret_cast<const char*>(buffer.data()), n);
    while (!chunk.empty()) {
      if (blocks.empty() || blocks.back().size() == blocks.back().capacity()) {
        blocks.emplace_back().reserve(std::clamp(total, kFirstBlock, kLargestBlock));
      }
      std::string& block = blocks.back();
      const std::string_view part = chunk.substr(0, block.capacity() - block.size());
      block.append(part);
      chunk.remove_prefix(part.size());
    }
    total += n;
  }
  if (blocks.size() == 1) return ByteBuffer(std::move(blocks.front()));
  std::string body;
  body.reserve(total);
  for (std::string& block : blocks) {
    body.append(block);
    std::string().swap(block);  // gone as soon as copied, so the peak stays near one body
  }
  return ByteBuffer(std::move(body));
}

ByteBuffer WebRequest(const Text& address, WebRequestOptions& options) {
  return WebRequest(address, options, DefaultTransport());
}

ByteBuffer WebRequest(const Text& address, WebRequestOptions& options, Transport& transport) {
  const int32_t method = options.method.value_or(kMethodGet);
  const Text postText = options.postText.value_or(Text());
  const bool cookiesGiven = options.cookies.has_value();
  const Text cookies = options.cookies.value_or(Text());
  Text headers = options.headers.value_or(Text());
  const bool noRedirect = options.noRedirect.value_or(false);
  const Text proxy = options.proxy.value_or(Text());
  const bool mergeCookies = options.mergeCookies.value_or(true);
  const bool completeHeaders = options.completeHeaders.value_or(true);

  if (options.normalizeHeaderNames.value_or(true)) {
    headers = NormalizeHeaderNames(headers);
    options.headers = headers;
  }

  const int32_t methodIndex = KnownMethod(method);
  // The address becomes the Referer line: one with a line break cannot be
  // opened, and nothing goes out.
  if (HasLineBreak(address)) return ByteBuffer();

  const bool secure = TextToLower(TextLeft(address, 8)) == Text("https://");
  // An agent or cookies text with a line break makes no header line at all.
  Text agent = UserAgentFromHeaders(headers);
  if (HasLineBreak(agent)) agent = Text();
  const Text cookieLine = HasLineBreak(cookies) ? Text() : cookies;

  TransportHandle session = kNullHandle;
  if (TextLength(proxy) == 0) {
    session = transport.Open(NullWhenEmpty(agent), kOpenTypeDirect, nullptr, nullptr, /*flags=*/0);
  } else {
    const Text proxyName = secure ? proxy : TextConcat("http=", proxy);
    session = transport.Open(NullWhenEmpty(agent), kOpenTypeProxy, NeverNull(proxyName),
                             /*proxyBypass=*/"", /*flags=*/0);
  }
  OwnedHandle internet(transport, session);
  if (internet.IsNull()) return ByteBuffer();

  const Text host = UrlHost(address);
  OwnedHandle connection(transport,
                         transport.Connect(internet.Get(), NeverNull(host), UrlPort(address),
                                           /*userName=*/nullptr, /*password=*/nullptr, kServiceHttp,
                                           /*flags=*/0, /*context=*/0));
  if (connection.IsNull()) return ByteBuffer();

  uint32_t flags = kFlagReload | kFlagNeedFile;
  if (cookiesGiven) flags |= kFlagNoCookies;
  if (noRedirect) flags |= kFlagNoAutoRedirect;
  flags |= secure ? kFlagSecure : kFlagIgnoreRedirectToHttps;
  const Text path = UrlPath(address);
  OwnedHandle request(
      transport,
      transport.OpenRequest(connection.Get(), kMethodNames[methodIndex], NeverNull(path),
                            kHttpVersion, /*referrer=*/nullptr, /*acceptTypes=*/nullptr, flags,
                            /*context=*/0));
  if (request.IsNull()) return ByteBuffer();

  transport.SetOption(request.Get(), kOptionSecurityFlags, &kSecurityFlags, sizeof kSecurityFlags);

  headers = WithoutBrokenLines(
      CompleteRequestHeaders(headers, address, methodIndex, cookieLine, completeHeaders));
  options.headers = headers;

  const auto headerLength = static_cast<uint32_t>(TextLength(headers));
  if (methodIndex == kMethodGet) {
    transport.SendRequest(request.Get(), headers.CStr(), headerLength, /*body=*/nullptr,
                          /*bodyLength=*/0);
  } else {
    if (!options.postBytes || BytesLength(*options.postBytes) == 0) {
      options.postBytes = TextToBytes(postText);
    }
    const ByteBuffer& postBytes = *options.postBytes;
    transport.SendRequest(request.Get(), headers.CStr(), headerLength, postBytes.Data(),
                          static_cast<uint32_t>(BytesLength(postBytes)));
  }

  ByteBuffer body = ReadResponseBody(transport, request.Get());

  // A block that cannot be read, or does not fit the buffer with its zero
  // byte, leaves the buffer as it was made: all blanks.
  const std::string rawBlock = ReadRawHeaders(transport, request.Get(), kRawHeaderBufferLength)
                                   .value_or(std::string(kRawHeaderBufferLength, ' '));
  const Text rawHeaders(std::string_view{rawBlock});
  options.rawHeaders = rawHeaders;

  request.Close();
  connection.Close();
  internet.Close();

  Text returnedCookies = CollectSetCookies(rawHeaders);
  if (mergeCookies && cookiesGiven) {
    Text sent = cookies;
    returnedCookies = MergeCookies(sent, returnedCookies);
    options.cookies = sent;
  }
  options.returnedCookies = returnedCookies;
  return body;
}

}  // namespace sl
