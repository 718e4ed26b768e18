/*
 * Downloads one address over HTTP through a Transport. Fetch runs attempts, and each attempt
 * follows redirects one exchange at a time through Once. Once opens a session, a connection and a
 * request, sends the GET, parses the header block, and streams the body to the receiver while
 * watching time-outs and the transfer rate. The outcome of Once decides whether Fetch returns,
 * follows a Location, or waits and tries again; the wait doubles with each attempt and can be
 * stretched by a Retry-After. Body bytes delivered are counted across exchanges, and a retry that
 * follows delivered bytes makes Fetch call restart first.
 */
#include "cli/fetch.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "sitemap/address.h"
#include "text/text.h"
#include "text/text_helpers.h"
#include "web/owned_handle.h"
#include "web/response_headers.h"

namespace sl {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxRedirects = 10;
// Each read asks the transport for at most this many bytes, and this is also the size of the
// buffer.
constexpr uint32_t kReadSize = 64 * 1024;
// ReadRawHeaders is given this size as a limit on the header block.
constexpr uint32_t kLongestHeaderBlock = 1 << 20;
// The transport takes its time-outs as 32-bit milliseconds: held below the
// largest signed value, none can be read as a short or a negative one.
constexpr int64_t kLongestTransportTimeout = INT32_MAX;
// A Retry-After in seconds is taken up to about 34 years (longer is as good
// as never: the wait is refused anyway), so that no later sum overflows.
constexpr uint64_t kLongestRetryAfterSeconds = uint64_t{1} << 30;
// The wait before a retry doubles with each attempt up to this many
// doublings, so that the shift stays far inside 64 bits.
constexpr int kLastDoubling = 16;
// The request asks for gzip, so a body can arrive compressed. Decoding it is left to the receiver.
constexpr const char* kRequestHeaders =
    "Accept: application/xml, text/xml, application/rss+xml, application/atom+xml, "
    "text/plain;q=0.9, */*;q=0.8\r\n"
    "Accept-Encoding: gzip\r\n";
constexpr uint32_t kAcceptAllCertificates =
    kSecurityIgnoreRevocation | kSecurityIgnoreUnknownCa | kSecurityIgnoreWrongUsage |
    kSecurityIgnoreCertCnInvalid | kSecurityIgnoreCertDateInvalid;

struct Response {
  int status = 0;
  std::string statusLine;
  std::string location;
  std::string retryAfter;
  std::optional<uint64_t> contentLength;
  std::string contentType;
};

// Takes the three characters after the first space as the status code. "HTTP/1.1 200 OK" gives 200
// and the status line "200 OK". Anything not starting with "HTTP/", or with a code that is not
// three digits, yields nullopt.
std::optional<Response> ParseHeaderBlock(std::string_view block) {
  Response response;
  const size_t firstEnd = std::min(block.find("\r\n"), block.size());
  const std::string_view statusLine = block.substr(0, firstEnd);
  const size_t space = statusLine.find(' ');
  if (!statusLine.starts_with("HTTP/") || space == std::string_view::npos) return std::nullopt;
  const std::string_view code = statusLine.substr(space + 1, 3);
  const auto [end, error] =
      std::from_chars(code.data(), code.data() + code.size(), response.status);
  if (error != std::errc() || end != code.data() + code.size()) return std::nullopt;
  response.statusLine = TrimAsciiBlanks(statusLine.substr(space + 1));
  size_t pos = firstEnd + 2;
  while (pos < block.size()) {
    const size_t lineEnd = std::min(block.find("\r\n", pos), block.size());
    const std::string_view line = block.substr(pos, lineEnd - pos);
    pos = lineEnd + 2;
    const size_t colon = line.find(':');
    // Lines without a colon are skipped. A header that appears more than once keeps its last
    // value.
    if (colon == std::string_view::npos) continue;
    const std::string_view name = TrimAsciiBlanks(line.substr(0, colon));
    const std::string_view value = TrimAsciiBlanks(line.substr(colon + 1));
    if (EqualsIgnoringAsciiCase(name, "Location")) {
      response.location = value;
    } else if (EqualsIgnoringAsciiCase(name, "Retry-After")) {
      response.retryAfter = value;
    } else if (EqualsIgnoringAsciiCase(name, "Content-Type")) {
      response.contentType = value;
    } else if (EqualsIgnoringAsciiCase(name, "Content-Length")) {
      uint64_t length = 0;
      const auto [lengthEnd, lengthError] =
          std::from_chars(value.data(), value.data() + value.size(), length);
      // Content-Length is kept only when the whole value is digits. Otherwise it stays unset and
      // the length check after the body is skipped.
      if (lengthError == std::errc() && lengthEnd == value.data() + value.size()) {
        response.contentLength = length;
      }
    }
  }
  return response;
}

// Rounds down to tenths: 2500 ms gives "2.5 s", 3000 gives "3 s", and 50 gives "0 s".
std::string Seconds(std::chrono::milliseconds ms) {
  const auto whole = ms.count() / 1000;
  const auto tenths = (ms.count() % 1000) / 100;
  return std::to_string(whole) + (tenths ? "." + std::to_string(tenths) : "") + " s";
}

// What one exchange came to.
struct Exchange {
  enum Outcome { kDone, kStopped, kRedirect, kRetry, kFailed } outcome = kFailed;
  std::string message;   // kRetry, kFailed: why
  std::string location;  // kRedirect: where to
  std::optional<std::chrono::seconds> retryAfter;
  int status = 0;
};

Exchange Once(Transport& transport, const HttpAddress& address, const FetchSettings& settings,
              const BodyReceiver& receiver, const std::function<void(uint64_t)>& onBytes,
              const ResponseReceiver& onResponse, uint64_t& delivered) {
  Exchange exchange;
  auto failed = [&](Exchange::Outcome outcome, std::string message) {
    exchange.outcome = outcome;
    exchange.message = std::move(message);
    return exchange;
  };
  OwnedHandle session(transport, transport.Open(settings.userAgent.c_str(), kOpenTypePreconfig,
                                                /*proxyName=*/nullptr, /*proxyBypass=*/nullptr,
                                                /*flags=*/0));
  if (session.IsNull()) return failed(Exchange::kFailed, "cannot open an internet session");
  OwnedHandle connection(transport,
                         transport.Connect(session.Get(), address.host.c_str(), address.port,
                                           /*userName=*/nullptr, /*password=*/nullptr, kServiceHttp,
                                           /*flags=*/0, /*context=*/0));
  if (connection.IsNull()) return failed(Exchange::kFailed, "cannot use the host name");
  // Automatic redirects are turned off, so Fetch can count the hops and check each target itself.
  const uint32_t flags =
      kFlagReload | kFlagNoCookies | kFlagNoAutoRedirect | (address.secure ? kFlagSecure : 0);
  OwnedHandle request(
      transport, transport.OpenRequest(connection.Get(), "GET", address.target.c_str(), "HTTP/1.1",
                                       /*referrer=*/nullptr, /*acceptTypes=*/nullptr, flags,
                                       /*context=*/0));
  if (request.IsNull()) return failed(Exchange::kFailed, "cannot make the request");
  const uint32_t security = settings.insecure ? kAcceptAllCertificates : 0;
  transport.SetOption(request.Get(), kOptionSecurityFlags, &security, sizeof security);
  // A time-out of 0 or below is raised to 1 ms, and a huge one is held at INT32_MAX.
  const uint32_t timeout = static_cast<uint32_t>(
      std::clamp<int64_t>(settings.timeout.count(), 1, kLongestTransportTimeout));
  for (const uint32_t option : {kOptionConnectTimeout, kOptionSendTimeout, kOptionReceiveTimeout}) {
    transport.SetOption(request.Get(), option, &timeout, sizeof timeout);
  }

  const auto sent = Clock::now();
  if (!transport.SendRequest(request.Get(), kRequestHeaders, kHeadersUpToZeroByte,
                             /*body=*/nullptr, /*bodyLength=*/0)) {
    // Telling a time-out apart from a refusal relies on the elapsed time, because the failed call
    // gives no reason.
    const bool timedOut = Clock::now() - sent >= settings.timeout;
    return failed(Exchange::kRetry,
                  timedOut ? "time-out: no answer within " + Seconds(settings.timeout)
                  : address.secure && !settings.insecure
                      ? "no answer (connection refused or failed, or the certificate was refused)"
                      : "no answer (connection refused or failed)");
  }
  const std::optional<Response> response =
      ParseHeaderBlock(ReadRawHeaders(transport, request.Get(), kLongestHeaderBlock).value_or(""));
  if (!response) return failed(Exchange::kRetry, "no valid HTTP response");
  const int status = response->status;
  exchange.status = status;
  // Only these redirect codes are followed. Other 3xx codes fall through to the non-2xx failure
  // below.
  if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
    if (response->location.empty()) {
      return failed(Exchange::kFailed, "HTTP " + response->statusLine + " without a Location");
    }
    exchange.outcome = Exchange::kRedirect;
    // A relative Location is resolved against the address just requested.
    exchange.location = ResolveReference(address, response->location);
    return exchange;
  }
  // A 429 or any 5xx can be retried. Its Retry-After becomes the shortest wait before the next
  // attempt.
  if (status == 429 || (status >= 500 && status <= 599)) {
    exchange.retryAfter = RetryAfterDelay(response->retryAfter, std::chrono::system_clock::now());
    return failed(Exchange::kRetry, "HTTP " + response->statusLine);
  }
  if (status < 200 || status > 299)
    return failed(Exchange::kFailed, "HTTP " + response->statusLine);
  if (onResponse) onResponse(address, response->contentType);

  std::vector<uint8_t> buffer(kReadSize);
  uint64_t received = 0;
  auto lastByte = Clock::now();
  // The rate is measured over windows of `timeout`, from the first byte on.
  auto windowStart = lastByte;
  uint64_t windowBytes = 0;
  for (;;) {
    uint32_t count = 0;
    const bool ok = transport.ReadFile(request.Get(), buffer.data(), kReadSize, &count);
    // Guards against a transport that reports more bytes than the buffer holds.
    count = std::min(count, kReadSize);
    const auto now = Clock::now();
    if (count > 0) {
      lastByte = now;
      received += count;
      delivered += count;
      windowBytes += count;
      if (onBytes) onBytes(count);
      // A receiver that returns false ends the download with nothing more read. Fetch reports this
      // as stopped, not as an error.
      if (!receiver(std::span<const uint8_t>(buffer.data(), count))) {
        exchange.outcome = Exchange::kStopped;
        return exchange;
      }
    }
    // A lost connection or a silence is worth another attempt (the caller
    // decides whether one can start over after part of the body).
    if (!ok) {
      if (now - lastByte >= settings.timeout) {
        return failed(Exchange::kRetry, "time-out: nothing received for " +
                                            Seconds(settings.timeout) + " after " +
                                            std::to_string(received) + " bytes");
      }
      return failed(Exchange::kRetry,
                    "connection lost after " + std::to_string(received) + " bytes");
    }
    // A successful read of 0 bytes marks the end of the body.
    if (count == 0) break;
    // A server that keeps the document coming too slowly is given up, not retried.
    if (settings.maxTime.count() > 0 && now - sent >= settings.maxTime) {
      return failed(Exchange::kFailed, "too slow: not complete after " + Seconds(settings.maxTime) +
                                           " in all, " + std::to_string(received) +
                                           " bytes received");
    }
    // The rate is checked once per window. For example, with a 10 s time-out and a lowestRate of
    // 1000, a window of 10.2 s that carried 8000 bytes is under 10200 and fails.
    if (settings.lowestRate > 0 && now - windowStart >= settings.timeout) {
      const double seconds = std::chrono::duration<double>(now - windowStart).count();
      if (static_cast<double>(windowBytes) < static_cast<double>(settings.lowestRate) * seconds) {
        return failed(Exchange::kFailed, "too slow: less than " +
                                             std::to_string(settings.lowestRate) + " bytes/s for " +
                                             Seconds(settings.timeout) + ", " +
                                             std::to_string(received) + " bytes received");
      }
      windowStart = now;
      windowBytes = 0;
    }
  }
  // A body shorter than its Content-Length counts as a broken connection and is worth another
  // attempt.
  if (response->contentLength && received < *response->contentLength) {
    return failed(Exchange::kRetry, "connection closed after " + std::to_string(received) + " of " +
                                        std::to_string(*response->contentLength) + " bytes");
  }
  exchange.outcome = Exchange::kDone;
  return exchange;
}

}  // namespace

std::optional<std::chrono::seconds> RetryAfterDelay(std::string_view value,
                                                    std::chrono::system_clock::time_point now) {
  value = TrimAsciiBlanks(value);
  if (value.empty()) return std::nullopt;
  uint64_t seconds = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  if (error == std::errc() && end == value.data() + value.size()) {
    // A plain number of seconds is capped at kLongestRetryAfterSeconds.
    return std::chrono::seconds(std::min<uint64_t>(seconds, kLongestRetryAfterSeconds));
  }
  // An HTTP date: "Sun, 06 Nov 1994 08:49:37 GMT".
  static constexpr std::array<std::string_view, 12> kMonths = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const size_t comma = value.find(", ");
  constexpr std::string_view kDateAfterDay = "06 Nov 1994 08:49:37 GMT";
  // After the comma and space, at least 24 characters must follow, so the fixed offsets below stay
  // inside the text.
  if (comma == std::string_view::npos || value.size() < comma + 2 + kDateAfterDay.size()) {
    return std::nullopt;
  }
  const std::string_view date = value.substr(comma + 2);
  // Returns -1 when the field does not start with digits, and the check below rejects that value.
  auto number = [&](size_t at, size_t length) -> int {
    int n = -1;
    std::from_chars(date.data() + at, date.data() + at + length, n);
    return n;
  };
  const int day = number(0, 2);
  const auto month = std::find(kMonths.begin(), kMonths.end(), date.substr(3, 3));
  const int year = number(7, 4);
  const int hour = number(12, 2);
  const int minute = number(15, 2);
  const int second = number(18, 2);
  if (month == kMonths.end() || day < 1 || year < 1970 || hour < 0 || minute < 0 || second < 0 ||
      date.substr(21, 3) != "GMT") {
    return std::nullopt;
  }
  using namespace std::chrono;
  const year_month_day ymd{std::chrono::year(year),
                           std::chrono::month(static_cast<unsigned>(month - kMonths.begin() + 1)),
                           std::chrono::day(static_cast<unsigned>(day))};
  // ymd.ok() rejects day numbers the month does not have.
  if (!ymd.ok()) return std::nullopt;
  const system_clock::time_point when =
      sys_days(ymd) + hours(hour) + minutes(minute) + std::chrono::seconds(second);
  // A date already past means no wait at all.
  if (when <= now) return std::chrono::seconds(0);
  return duration_cast<std::chrono::seconds>(when - now);
}

FetchResult Fetch(Transport& transport, const std::string& address, const FetchSettings& settings,
                  const BodyReceiver& receiver, const std::function<void(uint64_t)>& onBytes,
                  const ResponseReceiver& onResponse, const std::function<void()>& restart) {
  FetchResult result;
  // Counts every body byte handed to the receiver since the last restart, across redirects and
  // attempts.
  uint64_t delivered = 0;
  for (int attempt = 0;; ++attempt) {
    std::string current = address;
    Exchange exchange;
    for (int hop = 0;; ++hop) {
      const std::optional<HttpAddress> parsed = ParseHttpAddress(current);
      if (!parsed) {
        // The first hop is the caller's own address. Later hops name the redirect target that
        // failed to parse.
        result.error = hop == 0
                           ? "not an http or https address"
                           : "redirected to " + current + ", which is not an http or https address";
        return result;
      }
      result.finalAddress = parsed->ToString();
      exchange = Once(transport, *parsed, settings, receiver, onBytes, onResponse, delivered);
      if (exchange.outcome != Exchange::kRedirect) break;
      // Hops 0 through 10 make 11 exchanges, so ten redirects are followed and an eleventh is
      // refused.
      if (hop == kMaxRedirects) {
        result.error = "more than " + std::to_string(kMaxRedirects) + " redirects";
        return result;
      }
      current = exchange.location;
    }
    result.bytes = delivered;
    result.status = exchange.status;
    switch (exchange.outcome) {
      case Exchange::kDone:
        result.ok = true;
        return result;
      case Exchange::kStopped:
        result.stopped = true;
        return result;
      case Exchange::kRetry:
        // Part of the body has gone to the receiver: only a fresh start helps.
        if (delivered > 0 && !restart) {
          result.error = exchange.message;
          return result;
        }
        break;
      default:
        result.error = exchange.message;
        return result;
    }
    // retries counts extra attempts: with 2, attempts 0, 1 and 2 run, and the error ends "after 3
    // attempts".
    if (attempt >= settings.retries) {
      result.error = exchange.message;
      if (attempt > 0) result.error += ", after " + std::to_string(attempt + 1) + " attempts";
      return result;
    }
    // The wait doubles with each attempt. A retryWait of 1 s gives waits of 1, 2 and 4 s.
    auto wait = settings.retryWait * (int64_t{1} << std::min(attempt, kLastDoubling));
    if (exchange.retryAfter) {
      const auto asked =
          std::chrono::duration_cast<std::chrono::milliseconds>(*exchange.retryAfter);
      // A server asking for a longer wait than allowed ends the fetch right away instead of
      // waiting.
      if (asked > settings.longestRetryAfter) {
        result.error = exchange.message + ", and the server asks to wait " +
                       std::to_string(exchange.retryAfter->count()) + " s before retrying";
        return result;
      }
      wait = std::max(wait, asked);
    }
    // The doubled wait is also held at longestRetryAfter.
    std::this_thread::sleep_for(std::min(wait, settings.longestRetryAfter));
    // The receiver is reset only when bytes reached it. The next attempt then starts counting from
    // zero.
    if (delivered > 0) {
      restart();
      delivered = 0;
    }
  }
}

}  // namespace sl
