// The transport on the Windows Internet functions themselves. Each operation
// is the function it is named after; on top of them this file only applies
// the rules every transport shares (transport_checks.h) and gives every
// handle the process-wide time-outs as it is opened, since a receive that
// never ends would otherwise block for ever.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <wininet.h>

#include <string>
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
static_assert(sizeof(TransportHandle) == sizeof(HINTERNET));

namespace {

HINTERNET Native(TransportHandle handle) {
  return reinterpret_cast<HINTERNET>(static_cast<std::uintptr_t>(handle));
}

TransportHandle Wrapped(HINTERNET handle) {
  return TransportHandle{reinterpret_cast<std::uintptr_t>(handle)};
}

// A handle as opened, with the current time-outs set on it; null stays null.
TransportHandle WithTimeouts(HINTERNET handle) {
  if (!handle) return kNullHandle;
  const TransportTimeouts timeouts = CurrentTransportTimeouts();
  DWORD connect = TimeoutOptionValue(timeouts.connect);
  DWORD stall = TimeoutOptionValue(timeouts.stall);
  InternetSetOptionA(handle, INTERNET_OPTION_CONNECT_TIMEOUT, &connect, sizeof connect);
  InternetSetOptionA(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, &stall, sizeof stall);
  InternetSetOptionA(handle, INTERNET_OPTION_SEND_TIMEOUT, &stall, sizeof stall);
  return Wrapped(handle);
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

class WinInetTransport final : public Transport {
 public:
  TransportHandle Open(const char* agent, uint32_t accessType, const char* proxyName,
                       const char* proxyBypass, uint32_t flags) override {
    // The operations answer synchronously; an asynchronous session would not.
    if ((flags & INTERNET_FLAG_ASYNC) != 0) return kNullHandle;
    return WithTimeouts(
        InternetOpenA(HeaderValue(agent).Get(), accessType, proxyName, proxyBypass, flags));
  }

  TransportHandle Connect(TransportHandle session, const char* serverName, int32_t port,
                          const char* userName, const char* password, uint32_t service,
                          uint32_t flags, std::uintptr_t context) override {
    if (service != kServiceHttp || !serverName || !PlausibleHost(serverName) || port < 0 ||
        port > 65535) {
      return kNullHandle;
    }
    return WithTimeouts(InternetConnectA(Native(session), serverName,
                                         static_cast<INTERNET_PORT>(port), userName, password,
                                         service, flags, context));
  }

  TransportHandle OpenRequest(TransportHandle connection, const char* verb, const char* objectName,
                              const char* version, const char* referrer,
                              const char* const* acceptTypes, uint32_t flags,
                              std::uintptr_t context) override {
    if (verb && !PlausibleVerb(verb)) return kNullHandle;
    const std::string target = RequestTarget(objectName ? objectName : "");
    std::vector<HeaderValue> types;
    for (const char* const* type = acceptTypes; type && *type; ++type) types.emplace_back(*type);
    std::vector<const char*> typeList;
    for (const HeaderValue& type : types) typeList.push_back(type.Get());
    typeList.push_back(nullptr);
    return WithTimeouts(HttpOpenRequestA(Native(connection), verb, target.c_str(), version,
                                         HeaderValue(referrer).Get(),
                                         acceptTypes ? typeList.data() : nullptr, flags, context));
  }

  bool SetOption(TransportHandle handle, uint32_t option, const void* buffer,
                 uint32_t length) override {
    return InternetSetOptionA(Native(handle), option, const_cast<void*>(buffer), length) != FALSE;
  }

  bool SendRequest(TransportHandle request, const char* headers, uint32_t headersLength,
                   const void* body, uint32_t bodyLength) override {
    return HttpSendRequestA(Native(request), headers, headers ? headersLength : 0,
                            const_cast<void*>(body), body ? bodyLength : 0) != FALSE;
  }

  bool ReadFile(TransportHandle request, void* buffer, uint32_t bytesToRead,
                uint32_t* bytesRead) override {
    if (!bytesRead) return false;
    DWORD n = 0;
    const bool ok = InternetReadFile(Native(request), buffer, bytesToRead, &n) != FALSE;
    *bytesRead = ok ? n : 0;
    return ok;
  }

  bool QueryInfo(TransportHandle request, uint32_t infoLevel, void* buffer, uint32_t* bufferLength,
                 uint32_t* index) override {
    if (!bufferLength) return false;
    // A request that got no response has no headers, whatever the function
    // makes of it (an empty block after a failed send).
    DWORD status = 0;
    DWORD statusLength = sizeof status;
    if (!HttpQueryInfoA(Native(request), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                        &statusLength, nullptr)) {
      return false;
    }
    DWORD length = *bufferLength;
    DWORD at = index ? *index : 0;
    const bool ok =
        HttpQueryInfoA(Native(request), infoLevel, buffer, &length, index ? &at : nullptr) != FALSE;
    *bufferLength = length;
    if (index) *index = at;
    return ok;
  }

  bool CloseHandle(TransportHandle handle) override {
    return InternetCloseHandle(Native(handle)) != FALSE;
  }
};

}  // namespace

Transport& DefaultTransport() {
  static WinInetTransport transport;
  return transport;
}

}  // namespace sl
