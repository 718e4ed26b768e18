// The transport on the Windows Internet functions themselves. Each operation
// is the function it is named after; on top of them this file applies the
// rules every transport shares (transport_checks.h), gives every handle the
// process-wide time-outs as it is opened (a receive would otherwise wait for
// ever), and follows redirects itself, up to a bound: the functions' own
// following has none, and a server that redirects to itself would hold the
// request for ever.
//
// The handles it gives out are its own numbers, never used twice, for
// objects that own the functions' handles: a closed handle names nothing,
// even after the functions have reused its value, and a call running on
// another thread keeps its object until it returns.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "web/transport.h"
#include "web/transport_checks.h"
#include "web/transport_timeouts.h"

namespace sl {

static_assert(kOpenTypePreconfig == INTERNET_OPEN_TYPE_PRECONFIG);
static_assert(kOpenTypeDirect == INTERNET_OPEN_TYPE_DIRECT);
static_assert(kOpenTypeProxy == INTERNET_OPEN_TYPE_PROXY);
static_assert(kServiceHttp == INTERNET_SERVICE_HTTP);
static_assert(kFlagReload == INTERNET_FLAG_RELOAD);
static_assert(kFlagNeedFile == INTERNET_FLAG_NEED_FILE);
static_assert(kFlagNoCookies == INTERNET_FLAG_NO_COOKIES);
static_assert(kFlagNoAutoRedirect == INTERNET_FLAG_NO_AUTO_REDIRECT);
static_assert(kFlagSecure == INTERNET_FLAG_SECURE);
static_assert(kFlagIgnoreRedirectToHttps == INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS);
static_assert(kFlagIgnoreRedirectToHttp == INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTP);
static_assert(kOptionSecurityFlags == INTERNET_OPTION_SECURITY_FLAGS);
static_assert(kSecurityIgnoreRevocation == SECURITY_FLAG_IGNORE_REVOCATION);
static_assert(kSecurityIgnoreUnknownCa == SECURITY_FLAG_IGNORE_UNKNOWN_CA);
static_assert(kSecurityIgnoreWrongUsage == SECURITY_FLAG_IGNORE_WRONG_USAGE);
static_assert(kSecurityIgnoreCertCnInvalid == SECURITY_FLAG_IGNORE_CERT_CN_INVALID);
static_assert(kSecurityIgnoreCertDateInvalid == SECURITY_FLAG_IGNORE_CERT_DATE_INVALID);
static_assert(kSecurityIgnoreRedirectToHttps == SECURITY_FLAG_IGNORE_REDIRECT_TO_HTTPS);
static_assert(kSecurityIgnoreRedirectToHttp == SECURITY_FLAG_IGNORE_REDIRECT_TO_HTTP);
static_assert(kSecurityFlag10000 == SECURITY_FLAG_IGNORE_WEAK_SIGNATURE);
static_assert(kOptionConnectTimeout == INTERNET_OPTION_CONNECT_TIMEOUT);
static_assert(kOptionSendTimeout == INTERNET_OPTION_SEND_TIMEOUT);
static_assert(kOptionReceiveTimeout == INTERNET_OPTION_RECEIVE_TIMEOUT);
static_assert(kQueryRawHeadersCrlf == HTTP_QUERY_RAW_HEADERS_CRLF);

namespace {

constexpr int kMaxRedirects = 20;

// A handle as opened, with the current time-outs set on it; null stays null.
HINTERNET WithTimeouts(HINTERNET handle) {
  if (!handle) return nullptr;
  const TransportTimeouts timeouts = CurrentTransportTimeouts();
  DWORD connect = TimeoutOptionValue(timeouts.connect);
  DWORD stall = TimeoutOptionValue(timeouts.stall);
  InternetSetOptionA(handle, INTERNET_OPTION_CONNECT_TIMEOUT, &connect, sizeof connect);
  InternetSetOptionA(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, &stall, sizeof stall);
  InternetSetOptionA(handle, INTERNET_OPTION_SEND_TIMEOUT, &stall, sizeof stall);
  return handle;
}

// A value that ends up in a header line, cut at its first line break; null stays null.
class HeaderValue {
 public:
  explicit HeaderValue(const char* text) : given_(text != nullptr), line_(FirstLine(text)) {}
  const char* Get() const { return given_ ? line_.c_str() : nullptr; }

 private:
  bool given_;
  std::string line_;
};

struct HandleCloser {
  void operator()(void* handle) const { InternetCloseHandle(handle); }
};
using OwnedInternetHandle = std::unique_ptr<void, HandleCloser>;

// Most values fit the first buffer; a longer one is asked for once more at
// the length WinInet reports for it.
std::string QueryText(HINTERNET request, DWORD infoLevel) {
  std::string text(512, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    DWORD length = static_cast<DWORD>(text.size());
    if (HttpQueryInfoA(request, infoLevel, text.data(), &length, nullptr)) {
      text.resize(length);
      return text;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
    text.assign(static_cast<size_t>(length) + 1, '\0');
  }
  return {};
}

DWORD QueryStatus(HINTERNET request) {
  DWORD status = 0;
  DWORD length = sizeof status;
  if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length,
                      nullptr)) {
    return 0;
  }
  return status;
}

std::string RequestUrl(HINTERNET request) {
  std::string url(INTERNET_MAX_URL_LENGTH, '\0');
  DWORD length = static_cast<DWORD>(url.size());
  if (!InternetQueryOptionA(request, INTERNET_OPTION_URL, url.data(), &length)) return {};
  url.resize(std::strlen(url.c_str()));
  return url;
}

// What a request was opened with, to open the next one after a redirect.
struct RequestState {
  HINTERNET session = nullptr;  // kept open by the request's object
  std::string verb;
  std::string version;
  bool hasVersion = false;
  HeaderValue referrer{nullptr};
  std::vector<HeaderValue> acceptTypes;
  bool hasAcceptTypes = false;
  uint32_t flags = 0;
  std::uintptr_t context = 0;
  std::vector<std::pair<uint32_t, uint32_t>> options;  // 32-bit options set on it, in order

  // The hop the request is at after redirects, with its connection.
  OwnedInternetHandle hopConnection;
  OwnedInternetHandle hopRequest;
  bool readFailed = false;
};

// The longest a send may take: its connect, send and receive time-outs
// together; none when one of them is 0 or all ones (no time-out). WinInet as
// Wine has it applies none of them to a TLS handshake, and a server that
// takes the connection and says nothing would hold the send for ever.
std::optional<std::chrono::milliseconds> SendLimit(const RequestState& state) {
  uint32_t connect = 0;
  uint32_t send = 0;
  uint32_t receive = 0;
  for (const auto& [option, value] : state.options) {
    if (option == kOptionConnectTimeout) connect = value;
    if (option == kOptionSendTimeout) send = value;
    if (option == kOptionReceiveTimeout) receive = value;
  }
  for (const uint32_t timeout : {connect, send, receive}) {
    if (timeout == 0 || timeout == UINT32_MAX) return std::nullopt;
  }
  return std::chrono::milliseconds(uint64_t{connect} + send + receive);
}

// What a send on a thread of its own holds: copies of what it sends, and its
// outcome.
struct SendJob {
  HINTERNET request = nullptr;
  std::string headers;
  bool hasHeaders = false;
  std::vector<char> body;
  bool hasBody = false;

  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  bool sent = false;
  DWORD error = 0;
};

// Sends on a thread of its own and waits for it at most `limit`. A send
// that outlives it is left to end on its own: false with
// ERROR_INTERNET_TIMEOUT, and `abandoned` set; the request's handle may then
// only be closed. Without a limit, or without a thread, it sends here.
bool SendWithin(HINTERNET request, const char* headers, uint32_t headersLength, const void* body,
                uint32_t bodyLength, std::optional<std::chrono::milliseconds> limit,
                bool& abandoned) {
  abandoned = false;
  const auto sendHere = [&] {
    return HttpSendRequestA(request, headers, headersLength, const_cast<void*>(body), bodyLength) !=
           FALSE;
  };
  if (!limit) return sendHere();
  auto job = std::make_shared<SendJob>();
  job->request = request;
  job->hasHeaders = headers != nullptr;
  if (headers) {
    job->headers = headersLength == kHeadersUpToZeroByte ? std::string(headers)
                                                         : std::string(headers, headersLength);
  }
  job->hasBody = body != nullptr;
  if (body) {
    const char* bytes = static_cast<const char*>(body);
    job->body.assign(bytes, bytes + bodyLength);
  }
  const auto send = [job] {
    const bool sent =
        HttpSendRequestA(job->request, job->hasHeaders ? job->headers.data() : nullptr,
                         static_cast<DWORD>(job->headers.size()),
                         job->hasBody ? job->body.data() : nullptr,
                         static_cast<DWORD>(job->body.size())) != FALSE;
    const DWORD error = GetLastError();
    {
      std::lock_guard lock(job->mutex);
      job->done = true;
      job->sent = sent;
      job->error = error;
    }
    job->finished.notify_all();
  };
  try {
    std::thread(send).detach();
  } catch (const std::system_error&) {
    return sendHere();
  }

  std::unique_lock lock(job->mutex);
  abandoned = !job->finished.wait_for(lock, *limit, [&job] { return job->done; });
  if (abandoned) {
    SetLastError(ERROR_INTERNET_TIMEOUT);
    return false;
  }
  SetLastError(job->error);
  return job->sent;
}

// One handle given out: a session, a connection or a request. It keeps the
// object it was opened on, so that the functions' handles close child first
// and a request can still open its next hop.
struct Object {
  Object(HINTERNET handle, std::shared_ptr<Object> on) : parent(std::move(on)), native(handle) {}

  HINTERNET Native() const { return static_cast<HINTERNET>(native.get()); }

  std::shared_ptr<Object> parent;
  OwnedInternetHandle native;
  std::unique_ptr<RequestState> request;  // of a request; goes before `native`
  std::mutex calls;                       // one call at a time on a request
};

class WinInetTransport final : public Transport {
 public:
  TransportHandle Open(const char* agent, uint32_t accessType, const char* proxyName,
                       const char* proxyBypass, uint32_t flags) override {
    // The operations answer synchronously; an asynchronous session would not.
    if ((flags & INTERNET_FLAG_ASYNC) != 0) return kNullHandle;
    return Add(WithTimeouts(InternetOpenA(HeaderValue(agent).Get(), accessType, proxyName,
                                          proxyBypass, flags)),
               nullptr);
  }

  TransportHandle Connect(TransportHandle session, const char* serverName, int32_t port,
                          const char* userName, const char* password, uint32_t service,
                          uint32_t flags, std::uintptr_t context) override {
    if (service != kServiceHttp || !serverName || !PlausibleHost(serverName) || port < 0 ||
        port > 65535) {
      return kNullHandle;
    }
    const std::shared_ptr<Object> on = Find(session);
    if (!on || on->parent) return kNullHandle;
    return Add(
        WithTimeouts(InternetConnectA(on->Native(), serverName, static_cast<INTERNET_PORT>(port),
                                      userName, password, service, flags, context)),
        on);
  }

  TransportHandle OpenRequest(TransportHandle connection, const char* verb, const char* objectName,
                              const char* version, const char* referrer,
                              const char* const* acceptTypes, uint32_t flags,
                              std::uintptr_t context) override {
    if (verb && !PlausibleVerb(verb)) return kNullHandle;
    const std::shared_ptr<Object> on = Find(connection);
    if (!on || !on->parent || on->request) return kNullHandle;
    auto state = std::make_unique<RequestState>();
    state->session = on->parent->Native();
    state->verb = verb ? verb : "GET";
    state->hasVersion = version != nullptr;
    state->version = version ? version : "";
    state->referrer = HeaderValue(referrer);
    state->hasAcceptTypes = acceptTypes != nullptr;
    for (const char* const* type = acceptTypes; type && *type; ++type) {
      state->acceptTypes.emplace_back(*type);
    }
    state->flags = flags;
    state->context = context;
    // A hop keeps the time-outs its request was opened with.
    const TransportTimeouts timeouts = CurrentTransportTimeouts();
    state->options = {{kOptionConnectTimeout, TimeoutOptionValue(timeouts.connect)},
                      {kOptionReceiveTimeout, TimeoutOptionValue(timeouts.stall)},
                      {kOptionSendTimeout, TimeoutOptionValue(timeouts.stall)}};
    HINTERNET request =
        OpenOn(on->Native(), *state, state->verb, RequestTarget(objectName ? objectName : ""),
               (flags & INTERNET_FLAG_SECURE) != 0);
    return Add(request, on, std::move(state));
  }

  bool SetOption(TransportHandle handle, uint32_t option, const void* buffer,
                 uint32_t length) override {
    const std::shared_ptr<Object> object = Find(handle);
    if (!object) return Invalid();
    std::lock_guard calls(object->calls);
    RequestState* state = object->request.get();
    if (state && buffer && length == sizeof(uint32_t)) {
      uint32_t value = 0;
      std::memcpy(&value, buffer, sizeof value);
      state->options.emplace_back(option, value);
    }
    // A null handle would change the options of the whole process.
    const HINTERNET current = Current(*object);
    if (!current) return Invalid();
    return InternetSetOptionA(current, option, const_cast<void*>(buffer), length) != FALSE;
  }

  bool SendRequest(TransportHandle request, const char* headers, uint32_t headersLength,
                   const void* body, uint32_t bodyLength) override {
    const std::shared_ptr<Object> object = Find(request);
    if (!object || !object->request) return Invalid();
    std::lock_guard calls(object->calls);
    RequestState* state = object->request.get();
    const uint32_t blockLength = headers ? headersLength : 0;
    std::string verb = state->verb;
    for (int hop = 0;; ++hop) {
      HINTERNET current = Current(*object);
      if (!current) return Invalid();
      bool abandoned = false;
      if (!SendWithin(current, headers, blockLength, body, body ? bodyLength : 0, SendLimit(*state),
                      abandoned)) {
        if (abandoned) {
          // Its handles close; the send left behind keeps what it needs.
          state->hopRequest.reset();
          state->hopConnection.reset();
          object->native.reset();
          state->readFailed = true;
          SetLastError(ERROR_INTERNET_TIMEOUT);
        }
        return false;
      }
      if ((state->flags & INTERNET_FLAG_NO_AUTO_REDIRECT) != 0) return true;
      const DWORD status = QueryStatus(current);
      if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308) {
        return true;
      }
      const std::string location = QueryText(current, HTTP_QUERY_LOCATION);
      if (location.empty()) return true;
      if (hop == kMaxRedirects || !FollowRedirect(*state, current, location, status, verb)) {
        state->readFailed = true;  // the 3xx's own body is not the answer
        SetLastError(ERROR_HTTP_REDIRECT_FAILED);
        return false;
      }
      if (verb != state->verb) body = nullptr;
    }
  }

  // A read that times out after part of a chunk has arrived reports those
  // bytes with its failure: they count as read, and the failure ends the
  // next read at once.
  bool ReadFile(TransportHandle request, void* buffer, uint32_t bytesToRead,
                uint32_t* bytesRead) override {
    if (!bytesRead) return false;
    *bytesRead = 0;
    const std::shared_ptr<Object> object = Find(request);
    if (!object || !object->request) return Invalid();
    std::lock_guard calls(object->calls);
    RequestState* state = object->request.get();
    if (state->readFailed) return false;
    // InternetReadFile waits to fill the whole buffer: a read takes what has
    // arrived (waiting for one byte at least), as with curl, so that a server
    // trickling its body in cannot hold a read far beyond its caller's limits.
    DWORD available = 0;
    if (InternetQueryDataAvailable(Current(*object), &available, 0, 0) && available > 0) {
      bytesToRead = std::min<uint32_t>(bytesToRead, available);
    }
    DWORD n = 0;
    if (InternetReadFile(Current(*object), buffer, bytesToRead, &n)) {
      *bytesRead = n;
      return true;
    }
    if (n == 0 || n > bytesToRead) return false;
    state->readFailed = true;
    *bytesRead = n;
    return true;
  }

  // Writes only a whole answer with its zero byte that fits in the caller's
  // buffer, and raw headers only of a response that came: after a failed send
  // the function gives an empty block, and an answer of exactly the buffer's
  // length it writes without its zero byte.
  bool QueryInfo(TransportHandle request, uint32_t infoLevel, void* buffer, uint32_t* bufferLength,
                 uint32_t* index) override {
    if (!bufferLength) return false;
    const std::shared_ptr<Object> object = Find(request);
    if (!object || !object->request) return Invalid();
    std::lock_guard calls(object->calls);
    const HINTERNET current = Current(*object);
    DWORD at = index ? *index : 0;
    if ((infoLevel & HTTP_QUERY_FLAG_NUMBER) != 0) {
      DWORD length = *bufferLength;
      const bool ok = HttpQueryInfoA(current, infoLevel, buffer, &length, index ? &at : nullptr);
      *bufferLength = length;
      if (ok && index) *index = at;
      return ok;
    }
    const DWORD room = *bufferLength;
    std::string answer(static_cast<size_t>(room) + 16, '\0');
    DWORD length = room + 1;
    if (!HttpQueryInfoA(current, infoLevel, answer.data(), &length, index ? &at : nullptr)) {
      if (GetLastError() == ERROR_INSUFFICIENT_BUFFER) *bufferLength = length;
      return false;
    }
    if (infoLevel == kQueryRawHeadersCrlf && std::string_view(answer).substr(0, 5) != "HTTP/") {
      SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
      return false;
    }
    if (length + 1 > room || !buffer) {
      *bufferLength = length + 1;
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return false;
    }
    std::memcpy(buffer, answer.data(), length + 1);
    *bufferLength = length;
    if (index) *index = at;
    return true;
  }

  // The functions' handles close as the last holder of the object lets it go.
  bool CloseHandle(TransportHandle handle) override {
    std::shared_ptr<Object> closed;
    {
      std::lock_guard lock(mutex_);
      const auto found = objects_.find(handle);
      if (found == objects_.end()) return Invalid();
      closed = std::move(found->second);
      objects_.erase(found);
    }
    return true;
  }

 private:
  HINTERNET OpenOn(HINTERNET connection, const RequestState& state, const std::string& verb,
                   const std::string& target, bool secure) {
    std::vector<const char*> types;
    for (const HeaderValue& type : state.acceptTypes) types.push_back(type.Get());
    types.push_back(nullptr);
    const uint32_t flags = (state.flags & ~INTERNET_FLAG_SECURE) | INTERNET_FLAG_NO_AUTO_REDIRECT |
                           (secure ? INTERNET_FLAG_SECURE : 0);
    return WithTimeouts(
        HttpOpenRequestA(connection, verb.c_str(), target.c_str(),
                         state.hasVersion ? state.version.c_str() : nullptr, state.referrer.Get(),
                         state.hasAcceptTypes ? types.data() : nullptr, flags, state.context));
  }

  // Opens the request that `location` names, as the next hop of `state`.
  bool FollowRedirect(RequestState& state, HINTERNET current, const std::string& location,
                      DWORD status, std::string& verb) {
    const std::string base = RequestUrl(current);
    std::string url(INTERNET_MAX_URL_LENGTH, '\0');
    DWORD urlLength = static_cast<DWORD>(url.size());
    if (base.empty() || !InternetCombineUrlA(base.c_str(), location.c_str(), url.data(), &urlLength,
                                             ICU_NO_ENCODE)) {
      return false;
    }
    url.resize(urlLength);
    URL_COMPONENTSA parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = 1;
    parts.dwUrlPathLength = 1;
    parts.dwExtraInfoLength = 1;
    if (!InternetCrackUrlA(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) return false;
    const bool wasSecure = base.starts_with("https:");
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    if (!secure && parts.nScheme != INTERNET_SCHEME_HTTP) return false;
    if (secure != wasSecure && !SchemeChangeAllowed(state, secure)) return false;
    const std::string host(parts.lpszHostName, parts.dwHostNameLength);
    if (!PlausibleHost(host)) return false;
    std::string path(parts.lpszUrlPath, parts.dwUrlPathLength);
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);

    // 303, and 301 or 302 after anything but GET or HEAD, go on as a GET without the body.
    if (verb != "HEAD" && (status == 303 || ((status == 301 || status == 302) && verb != "GET"))) {
      verb = "GET";
    }
    OwnedInternetHandle connection(WithTimeouts(InternetConnectA(
        state.session, host.c_str(), parts.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0)));
    if (!connection) return false;
    OwnedInternetHandle request(
        OpenOn(static_cast<HINTERNET>(connection.get()), state, verb, RequestTarget(path), secure));
    if (!request) return false;
    for (const auto& [option, value] : state.options) {
      DWORD setting = value;
      InternetSetOptionA(request.get(), option, &setting, sizeof setting);
    }
    state.hopRequest = std::move(request);
    state.hopConnection = std::move(connection);
    return true;
  }

  static bool SchemeChangeAllowed(const RequestState& state, bool toSecure) {
    uint32_t allowed = state.flags;
    for (const auto& [option, value] : state.options) {
      if (option == kOptionSecurityFlags) allowed |= value;
    }
    return (allowed & (toSecure ? kFlagIgnoreRedirectToHttps : kFlagIgnoreRedirectToHttp)) != 0;
  }

  TransportHandle Add(HINTERNET handle, std::shared_ptr<Object> on,
                      std::unique_ptr<RequestState> state = nullptr) {
    if (!handle) return kNullHandle;
    auto object = std::make_shared<Object>(handle, std::move(on));
    object->request = std::move(state);
    std::lock_guard lock(mutex_);
    const TransportHandle id{++lastId_};
    objects_.emplace(id, std::move(object));
    return id;
  }

  std::shared_ptr<Object> Find(TransportHandle handle) {
    std::lock_guard lock(mutex_);
    const auto found = objects_.find(handle);
    return found == objects_.end() ? nullptr : found->second;
  }

  static bool Invalid() {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }

  // The request of the hop the object is at.
  static HINTERNET Current(const Object& object) {
    const RequestState* state = object.request.get();
    return state && state->hopRequest ? static_cast<HINTERNET>(state->hopRequest.get())
                                      : object.Native();
  }

  // Every handle stays in the map from its opening to its closing.
  std::mutex mutex_;
  std::uintptr_t lastId_ = 0;
  std::map<TransportHandle, std::shared_ptr<Object>> objects_;
};

}  // namespace

Transport& DefaultTransport() {
  static WinInetTransport transport;
  return transport;
}

}  // namespace sl
