// The transport on libcurl, standing in for the Windows Internet functions.
//
// Sessions and connections only hold settings; a request owns one curl
// transfer on a multi handle of its own, which SendRequest runs up to the
// first body bytes and ReadFile runs further whenever its bytes are used up,
// so that a body is never held whole in the transport. Nothing is cached:
// every request is a fresh download. Redirects, TLS and the process-wide
// in-memory cookie store are curl's; the stall time-out is checked here, at
// millisecond precision.
#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "text/text.h"
#include "web/proxy_list.h"
#include "web/transport.h"
#include "web/transport_checks.h"
#include "web/transport_timeouts.h"

namespace sl {

namespace {

using Clock = std::chrono::steady_clock;

// Handed to curl as its redirect bound; a transfer that meets one more redirect ends with curl's
// too-many-redirects error.
constexpr long kMaxRedirects = 20;
// A transfer's loop waits for the network at most this long at a time, so
// that it looks at the stall clock again at least once a second.
constexpr int kLongestPollMs = 1000;

// Each deleter frees its curl object with that object's own cleanup call, so the smart pointers
// below can own curl handles.
struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct ShareDeleter {
  void operator()(CURLSH* share) const { curl_share_cleanup(share); }
};
using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;
using MultiPtr = std::unique_ptr<CURLM, MultiDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;
using SharePtr = std::unique_ptr<CURLSH, ShareDeleter>;

// Only spaces and tabs count as blanks; the header block's line breaks are split off before this
// is called.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A null text becomes empty, so a missing proxy list or path is stored as "".
std::string Copy(const char* s) { return s ? std::string(s) : std::string(); }

std::string BuildUrl(bool secure, const std::string& host, int32_t port, std::string_view path) {
  std::string url = secure ? "https://" : "http://";
  url += host;
  if (port != 0) url += ":" + std::to_string(port);
  return url + RequestTarget(path);
}

// Settings taken once, at Open. Each connection holds its own copy, so closing the session leaves
// its connections and requests working.
struct Session {
  std::string agent;
  bool hasAgent = false;
  uint32_t accessType = kOpenTypeDirect;
  std::string proxyList;
  std::string bypassList;
  // Changed only by SetOption on the session's handle.
  TransportTimeouts timeouts = CurrentTransportTimeouts();
};

// Copied whole into each request opened on it, so closing the connection does not touch its
// requests.
struct Connection {
  Session session;
  std::string host;
  int32_t port = 0;
  TransportTimeouts timeouts = CurrentTransportTimeouts();
};

// One transfer from Send to the last Read. Drive runs with mutex_ held, and curl calls the static
// callbacks below from inside curl_multi_perform on that same thread, so they change members
// without locking again.
class Request {
 public:
  Request(Connection connection, std::string verb, std::string path, bool http10,
          std::string referrer, std::string acceptTypes, uint32_t flags, CURLSH* cookieStore)
      : connection_(std::move(connection)),
        verb_(std::move(verb)),
        path_(std::move(path)),
        http10_(http10),
        referrer_(std::move(referrer)),
        acceptTypes_(std::move(acceptTypes)),
        flags_(flags),
        cookieStore_(cookieStore) {}

  ~Request() { Detach(); }
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  // Each operation holds the request's lock: one caller at a time.
  void SetSecurityFlags(uint32_t flags) {
    std::lock_guard lock(mutex_);
    securityFlags_ = flags;
  }
  // The connect time-out is read only when Send configures the transfer, while the stall time-out
  // is read on every turn of Drive, so a stall change takes effect even in the middle of a
  // transfer.
  void SetTimeout(uint32_t option, std::chrono::milliseconds timeout) {
    std::lock_guard lock(mutex_);
    (option == kOptionConnectTimeout ? timeouts_.connect : timeouts_.stall) = timeout;
  }

  bool Send(std::string_view headerBlock, std::span<const uint8_t> body) {
    std::lock_guard lock(mutex_);
    // A request is sent at most once: once its easy handle exists, any later Send returns false,
    // even after a failed one.
    if (easy_) return false;
    easy_.reset(curl_easy_init());
    multi_.reset(curl_multi_init());
    if (!easy_ || !multi_) return Fail();
    body_.assign(body.begin(), body.end());
    if (!Configure(headerBlock)) return Fail();
    if (curl_multi_add_handle(multi_.get(), easy_.get()) != CURLM_OK) return Fail();
    attached_ = true;
    Drive();
    // True only when a complete header block has arrived; Drive has returned at the first body
    // bytes or at the transfer's end.
    return haveResponse_;
  }

  uint32_t Read(std::span<uint8_t> out, bool& ok) {
    std::lock_guard lock(mutex_);
    if (!easy_) {
      ok = false;
      return 0;
    }
    Drive();
    // The unread bytes are those from pendingOffset_ to the end of pending_. They are handed out
    // before the transfer is run any further.
    const size_t available = pending_.size() - pendingOffset_;
    const size_t n = std::min(available, out.size());
    std::memcpy(out.data(), pending_.data() + pendingOffset_, n);
    pendingOffset_ += n;
    if (pendingOffset_ == pending_.size()) {
      pending_.clear();
      pendingOffset_ = 0;
    }
    // Bytes already received count as success even when the transfer failed; the next Read then
    // finds nothing pending and returns false. Zero bytes after a clean end reports true, which
    // marks the end of the body.
    ok = n > 0 || result_ == CURLE_OK;
    return static_cast<uint32_t>(n);
  }

  bool RawHeaders(std::span<char> buffer, uint32_t& length) {
    std::lock_guard lock(mutex_);
    if (!haveResponse_) return false;
    // The size includes the zero byte: a 40-character block needs a buffer of 41. On success,
    // length is the size without the zero byte.
    const size_t needed = finalBlock_.size() + 1;
    if (buffer.size() < needed) {
      length = static_cast<uint32_t>(needed);
      return false;
    }
    std::memcpy(buffer.data(), finalBlock_.c_str(), needed);
    length = static_cast<uint32_t>(finalBlock_.size());
    return true;
  }

 private:
  // Marks the transfer as ended, so Drive never runs it and Read reports failure with nothing
  // read.
  bool Fail() {
    finished_ = true;
    result_ = CURLE_FAILED_INIT;
    return false;
  }

  // attached_ keeps the handle from being removed twice, once by Finish and again by the
  // destructor.
  void Detach() {
    if (attached_) curl_multi_remove_handle(multi_.get(), easy_.get());
    attached_ = false;
  }

  // Ends the transfer; bytes already received stay readable.
  void Finish(CURLcode result) {
    finished_ = true;
    result_ = result;
    Detach();
  }

  void Touch() { lastActivity_ = Clock::now(); }

  // Runs the transfer until there are body bytes to hand out or it has ended.
  void Drive() {
    // The transfer is performed only while nothing is left unread, so pending_ grows by at most
    // what one perform call delivers.
    while (!finished_ && pendingOffset_ == pending_.size()) {
      int running = 0;
      if (curl_multi_perform(multi_.get(), &running) != CURLM_OK) {
        Finish(CURLE_FAILED_INIT);
        break;
      }
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
        if (message->msg == CURLMSG_DONE) Finish(message->data.result);
      }
      // A transfer that has stopped running with no DONE message read is taken as a success.
      if (!finished_ && running == 0) Finish(CURLE_OK);
      if (finished_ || pendingOffset_ != pending_.size()) break;
      int waitMs = kLongestPollMs;
      if (stallArmed_) {
        const auto idle = Clock::now() - lastActivity_;
        if (idle >= timeouts_.stall) {
          Finish(CURLE_OPERATION_TIMEDOUT);
          break;
        }
        // Rounding up keeps the poll from waking just before the deadline and spending one more
        // turn. Example: with a 30000 ms stall and 29500.3 ms idle, it waits 500 ms; with 2 s
        // idle, the clamp caps the wait at 1000 ms.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(timeouts_.stall - idle);
        waitMs = static_cast<int>(std::clamp<int64_t>(left.count(), 1, kLongestPollMs));
      }
      curl_multi_poll(multi_.get(), nullptr, 0, waitMs, nullptr);
    }
  }

  bool Configure(std::string_view headerBlock) {
    CURL* easy = easy_.get();
    const bool secure = (flags_ & kFlagSecure) != 0;
    const std::string url = BuildUrl(secure, connection_.host, connection_.port, path_);
    // Only the results of setting the URL and the protocols are checked; a failure of either makes
    // Send fail.
    bool ok = curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    // Dot segments such as "/../" are sent as given and not resolved by curl.
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    // Keeps curl from using signals for its time-outs, which a program with several threads needs.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION,
                     http10_ ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
    // The body is handed on as the server sent it.
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    if (connection_.session.hasAgent) {
      curl_easy_setopt(easy, CURLOPT_USERAGENT, connection_.session.agent.c_str());
    }
    if (!referrer_.empty()) curl_easy_setopt(easy, CURLOPT_REFERER, referrer_.c_str());

    ConfigureMethod(easy);
    ConfigureRedirects(easy, secure);
    ConfigureProxy(easy, secure);
    ConfigureTls(easy);
    if ((flags_ & kFlagNoCookies) == 0) {
      curl_easy_setopt(easy, CURLOPT_SHARE, cookieStore_);
      curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // the cookie engine, without a file
    }

    headerList_ = BuildHeaderList(headerBlock);
    // The list always holds at least an Accept line, so a null list means that curl_slist_append
    // failed.
    if (!headerList_ && !headerBlock.empty()) return false;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList_.get());

    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts_.connect.count()));
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Request::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Request::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    // Without this, curl never calls OnProgress.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Request::OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &Request::OnSocket);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, this);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Request::OnConnected);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
    return ok;
  }

  // HEAD never sends a body, POST always does (even an empty one), and any other verb sends one
  // only when it has bytes. Example: PUT with no bytes sends none, while DELETE with bytes does.
  bool SendsBody() const { return verb_ != "HEAD" && (!body_.empty() || verb_ == "POST"); }

  void ConfigureMethod(CURL* easy) {
    // A HEAD request carries no body, and its response has none.
    if (verb_ == "HEAD") {
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
      return;
    }
    if (SendsBody()) {
      // curl does not copy POSTFIELDS, so body_ must stay unchanged until the transfer ends. The
      // "" keeps the pointer non-null for an empty POST.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS,
                       body_.empty() ? "" : reinterpret_cast<const char*>(body_.data()));
      // POSTFIELDS makes the request a POST, and the custom method then replaces the verb on the
      // request line.
      if (verb_ != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb_.c_str());
      return;
    }
    if (verb_ == "GET") {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb_.c_str());
    }
  }

  // A change of scheme on a redirect is followed only where the flags allow it.
  void ConfigureRedirects(CURL* easy, bool secure) {
    if ((flags_ & kFlagNoAutoRedirect) != 0) {
      curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
      return;
    }
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    const bool toHttps = (flags_ & kFlagIgnoreRedirectToHttps) != 0 ||
                         (securityFlags_ & kSecurityIgnoreRedirectToHttps) != 0;
    const bool toHttp = (flags_ & kFlagIgnoreRedirectToHttp) != 0 ||
                        (securityFlags_ & kSecurityIgnoreRedirectToHttp) != 0;
    // The starting scheme is always allowed; the other one is added only when a flag allows it.
    // Example: an https request with toHttp set allows "https,http".
    const char* allowed =
        secure ? (toHttp ? "https,http" : "https") : (toHttps ? "http,https" : "http");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, allowed);
  }

  void ConfigureProxy(CURL* easy, bool secure) {
    const Session& session = connection_.session;
    // Nothing is set here, so curl's own default, a proxy from the environment, stays in force.
    if (session.accessType == kOpenTypePreconfig) return;  // the environment's proxy settings
    std::string proxy;
    if (session.accessType == kOpenTypeProxy &&
        !ProxyBypassed(session.bypassList, connection_.host)) {
      proxy = ProxyForAddress(session.proxyList, secure);
    }
    // An empty proxy also keeps curl from taking one from the environment.
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
    // The proxy's own reply to CONNECT does not reach OnHeader, so it never becomes a header
    // block.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  }

  // OpenSSL cannot accept an unknown issuer but refuse an expired certificate,
  // so the chain goes unchecked only when all chain errors are accepted.
  void ConfigureTls(CURL* easy) {
    constexpr uint32_t kChainErrors =
        kSecurityIgnoreUnknownCa | kSecurityIgnoreWrongUsage | kSecurityIgnoreCertDateInvalid;
    // Example: ignoring an unknown CA and wrong usage, but not an invalid date, still checks the
    // chain.
    const bool checkChain = (securityFlags_ & kChainErrors) != kChainErrors;
    const bool checkName = (securityFlags_ & kSecurityIgnoreCertCnInvalid) == 0;
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, checkChain ? 1L : 0L);
    // 2 is the value at which curl checks the certificate's name against the host.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, checkName ? 2L : 0L);
  }

  // The caller's lines, one header each; curl adds Host, the agent and the
  // body's length. Its other defaults (Accept, Expect, a form Content-Type)
  // are switched off unless the block names them.
  SlistPtr BuildHeaderList(std::string_view block) const {
    std::vector<std::string> lines;
    bool hasAccept = false;
    bool hasExpect = false;
    bool hasContentType = false;
    size_t pos = 0;
    while (pos < block.size()) {
      // A "\r\n" ends the line at the "\r", and the empty piece that follows is dropped by the
      // colon check below.
      const size_t end = std::min(block.find_first_of("\r\n", pos), block.size());
      const std::string_view line = block.substr(pos, end - pos);
      pos = end + 1;
      const size_t colon = line.find(':');
      // Lines without a colon, such as a stray status line, are dropped.
      if (colon == std::string_view::npos) continue;
      const std::string_view name = TrimBlanks(line.substr(0, colon));
      if (name.empty()) continue;
      hasAccept = hasAccept || EqualsIgnoringAsciiCase(name, "Accept");
      hasExpect = hasExpect || EqualsIgnoringAsciiCase(name, "Expect");
      hasContentType = hasContentType || EqualsIgnoringAsciiCase(name, "Content-Type");
      // curl drops "Name:" without a value; "Name;" sends it empty.
      if (TrimBlanks(line.substr(colon + 1)).empty()) {
        lines.push_back(std::string(name) + ";");
      } else {
        lines.emplace_back(line);
      }
    }
    if (!hasAccept) lines.push_back(acceptTypes_.empty() ? "Accept:" : "Accept: " + acceptTypes_);
    // A bare "Expect:" stops curl from waiting for a 100 Continue before the body, and a bare
    // "Content-Type:" removes its form type.
    if (SendsBody() && !hasExpect) lines.emplace_back("Expect:");
    if (SendsBody() && !hasContentType) lines.emplace_back("Content-Type:");
    curl_slist* list = nullptr;
    for (const std::string& line : lines) {
      curl_slist* longer = curl_slist_append(list, line.c_str());
      if (!longer) {
        curl_slist_free_all(list);
        return nullptr;
      }
      list = longer;
    }
    return SlistPtr(list);
  }

  // Keeps the header block of the latest response: a status line starts a
  // block, an empty line ends it, and lines after its end (trailers) are not
  // part of it. Lines are stored with "\r\n" whatever the server used.
  void NoteHeaderLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // Each status line, whether of an interim 100 response or of a redirect, throws away the block
    // collected so far.
    if (line.starts_with("HTTP/")) {
      block_.assign(line);
      block_ += "\r\n";
      blockEnded_ = false;
      return;
    }
    // Lines that come before any status line, and trailers after the block's end, are ignored.
    if (blockEnded_ || block_.empty()) return;
    block_.append(line);
    block_ += "\r\n";
    if (line.empty()) {
      blockEnded_ = true;
      // Only a complete block is copied, so RawHeaders never sees one half-read.
      finalBlock_ = block_;
      haveResponse_ = true;
    }
  }

  // Returning the full size lets the transfer go on; curl aborts on any other count.
  static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
    auto& request = *static_cast<Request*>(self);
    request.Touch();
    request.NoteHeaderLine(std::string_view(data, size * count));
    return size * count;
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* self) {
    auto& request = *static_cast<Request*>(self);
    request.Touch();
    request.pending_.append(data, size * count);
    return size * count;
  }

  static int OnProgress(void* self, curl_off_t, curl_off_t downloaded, curl_off_t,
                        curl_off_t uploaded) {
    auto& request = *static_cast<Request*>(self);
    // curl calls this regularly even when nothing moves, so only changed counts restart the stall
    // clock; otherwise the stall time-out could never expire.
    if (downloaded != request.downloaded_ || uploaded != request.uploaded_) {
      request.downloaded_ = downloaded;
      request.uploaded_ = uploaded;
      request.Touch();
    }
    return 0;
  }

  // A new connection is being made: the connect time-out rules until it stands.
  static int OnSocket(void* self, curl_socket_t, curlsocktype) {
    // The sockopt callback runs for every new socket, including one for a redirect to another
    // host, so a stall time-out never cuts a connect short.
    static_cast<Request*>(self)->stallArmed_ = false;
    return CURL_SOCKOPT_OK;
  }

  // The connection stands (TLS included) and the request goes out now.
  static int OnConnected(void* self, char*, char*, int, int) {
    auto& request = *static_cast<Request*>(self);
    // Arming restarts the clock, so the time spent connecting does not count against the stall
    // time-out.
    request.stallArmed_ = true;
    request.Touch();
    return CURL_PREREQFUNC_OK;
  }

  const Connection connection_;
  const std::string verb_;
  const std::string path_;
  const bool http10_;
  const std::string referrer_;
  const std::string acceptTypes_;
  const uint32_t flags_;
  // Owned by the transport; it is null when curl_share_init failed.
  CURLSH* const cookieStore_;
  std::mutex mutex_;
  // Read only when Send configures the transfer, so it must be set before Send to take effect.
  uint32_t securityFlags_ = 0;

  // multi_ outlives easy_: the handle leaves the multi handle before either goes.
  MultiPtr multi_;
  EasyPtr easy_;
  SlistPtr headerList_;
  std::vector<uint8_t> body_;
  bool attached_ = false;
  bool finished_ = false;
  CURLcode result_ = CURLE_OK;

  // The body bytes received but not yet read. pendingOffset_ is the first unread byte, and both
  // are reset once all bytes are taken.
  std::string pending_;
  size_t pendingOffset_ = 0;

  std::string block_;
  bool blockEnded_ = false;
  std::string finalBlock_;
  bool haveResponse_ = false;

  // Starts from the process-wide values at construction, not from the connection's; only SetOption
  // on the request's handle changes it.
  TransportTimeouts timeouts_ = CurrentTransportTimeouts();
  bool stallArmed_ = false;
  // The stall clock; OnConnected resets it before the clock is armed.
  Clock::time_point lastActivity_ = Clock::now();
  // The last transfer counts OnProgress saw, used to tell real progress from an idle call.
  curl_off_t downloaded_ = 0;
  curl_off_t uploaded_ = 0;
};

// A request is shared by its handle and by every call running on it, so that
// a handle closed while a call runs on another thread keeps its request until
// that call returns.
using Object = std::variant<Session, Connection, std::shared_ptr<Request>>;

// Hands out numbered handles for sessions, connections and requests kept in objects_. Only
// requests hold curl state; sessions and connections are plain values that are copied on.
class CurlTransport final : public Transport {
 public:
  CurlTransport() {
    // Each request's easy handle joins this share, so all requests in the process see the same
    // cookies.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    cookieStore_.reset(curl_share_init());
    if (cookieStore_) {
      curl_share_setopt(cookieStore_.get(), CURLSHOPT_LOCKFUNC, &CurlTransport::Lock);
      curl_share_setopt(cookieStore_.get(), CURLSHOPT_UNLOCKFUNC, &CurlTransport::Unlock);
      // The lock callbacks get the transport back through this pointer, so it must outlive every
      // request.
      curl_share_setopt(cookieStore_.get(), CURLSHOPT_USERDATA, this);
      curl_share_setopt(cookieStore_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    }
  }

  ~CurlTransport() override {
    // The requests, and their easy handles on the share, go first; then the share goes, and then
    // curl's global state.
    objects_.clear();
    cookieStore_.reset();
    curl_global_cleanup();
  }

  CurlTransport(const CurlTransport&) = delete;
  CurlTransport& operator=(const CurlTransport&) = delete;

  TransportHandle Open(const char* agent, uint32_t accessType, const char* proxyName,
                       const char* proxyBypass, uint32_t) override {
    Session session;
    // A null agent sets no user agent at all, while an empty one is still set as empty.
    session.hasAgent = agent != nullptr;
    session.agent = FirstLine(agent);
    session.accessType = accessType;
    if (accessType == kOpenTypeProxy) {
      session.proxyList = Copy(proxyName);
      session.bypassList = Copy(proxyBypass);
    }
    return Add(std::move(session));
  }

  TransportHandle Connect(TransportHandle sessionHandle, const char* serverName, int32_t port,
                          const char*, const char*, uint32_t service, uint32_t,
                          std::uintptr_t) override {
    // A port of 0 is accepted and leaves the port out of the URL, so the scheme's default applies.
    if (service != kServiceHttp || !serverName || port < 0 || port > 65535) return kNullHandle;
    if (!PlausibleHost(serverName)) return kNullHandle;
    std::lock_guard lock(mutex_);
    // Find returns null for a handle of any other kind, such as a request handle given as the
    // session.
    const Session* session = Find<Session>(sessionHandle);
    if (!session) return kNullHandle;
    return AddLocked(Connection{*session, serverName, port, CurrentTransportTimeouts()});
  }

  TransportHandle OpenRequest(TransportHandle connectionHandle, const char* verb,
                              const char* objectName, const char* version, const char* referrer,
                              const char* const* acceptTypes, uint32_t flags,
                              std::uintptr_t) override {
    const std::string method = verb ? verb : "GET";
    if (!PlausibleVerb(method)) return kNullHandle;
    std::string accept;
    for (const char* const* type = acceptTypes; type && *type; ++type) {
      if (!accept.empty()) accept += ", ";
      accept += FirstLine(*type);
    }
    // Any version other than exactly "HTTP/1.0", including none, gives HTTP/1.1.
    const bool http10 = version && std::string_view(version) == "HTTP/1.0";
    std::lock_guard lock(mutex_);
    const Connection* connection = Find<Connection>(connectionHandle);
    if (!connection) return kNullHandle;
    return AddLocked(std::make_shared<Request>(*connection, method, Copy(objectName), http10,
                                               FirstLine(referrer), accept, flags,
                                               cookieStore_.get()));
  }

  bool SetOption(TransportHandle handle, uint32_t option, const void* buffer,
                 uint32_t length) override {
    // Only 32-bit values are accepted, whatever the option.
    if (!buffer || length != sizeof(uint32_t)) return false;
    uint32_t value = 0;
    std::memcpy(&value, buffer, sizeof value);
    if (option == kOptionSecurityFlags) {
      // Security flags apply only to requests; any other kind of handle gets false.
      const std::shared_ptr<Request> request = FindRequest(handle);
      if (request) request->SetSecurityFlags(value);
      return request != nullptr;
    }
    const bool isTimeout = option == kOptionConnectTimeout || option == kOptionSendTimeout ||
                           option == kOptionReceiveTimeout;
    if (!isTimeout) return false;
    // The transfer knows one stall time-out for both directions: the last one set rules.
    const std::chrono::milliseconds ms(std::max<uint32_t>(value, 1));
    if (const std::shared_ptr<Request> request = FindRequest(handle)) {
      request->SetTimeout(option, ms);
      return true;
    }
    // Not a request, so the session's or connection's own copy is changed instead.
    std::lock_guard lock(mutex_);
    TransportTimeouts* timeouts = TimeoutsOf(handle);
    if (!timeouts) return false;
    (option == kOptionConnectTimeout ? timeouts->connect : timeouts->stall) = ms;
    return true;
  }

  bool SendRequest(TransportHandle handle, const char* headers, uint32_t headersLength,
                   const void* body, uint32_t bodyLength) override {
    const std::shared_ptr<Request> request = FindRequest(handle);
    if (!request) return false;
    // kHeadersUpToZeroByte means the block runs to its zero byte; any other length is taken as
    // given.
    const std::string_view block = !headers ? std::string_view()
                                   : headersLength == kHeadersUpToZeroByte
                                       ? std::string_view(headers)
                                       : std::string_view(headers, headersLength);
    const std::span<const uint8_t> bytes =
        body ? std::span(static_cast<const uint8_t*>(body), bodyLength)
             : std::span<const uint8_t>();
    return request->Send(block, bytes);
  }

  bool ReadFile(TransportHandle handle, void* buffer, uint32_t bytesToRead,
                uint32_t* bytesRead) override {
    if (!bytesRead) return false;
    *bytesRead = 0;
    const std::shared_ptr<Request> request = FindRequest(handle);
    if (!request || !buffer) return false;
    bool ok = false;
    *bytesRead = request->Read(std::span(static_cast<uint8_t*>(buffer), bytesToRead), ok);
    return ok;
  }

  bool QueryInfo(TransportHandle handle, uint32_t infoLevel, void* buffer, uint32_t* bufferLength,
                 uint32_t*) override {
    const std::shared_ptr<Request> request = FindRequest(handle);
    if (!request || !bufferLength || infoLevel != kQueryRawHeadersCrlf) return false;
    // A null buffer gives an empty span, so RawHeaders reports the size needed.
    const std::span<char> space =
        buffer ? std::span(static_cast<char*>(buffer), *bufferLength) : std::span<char>();
    return request->RawHeaders(space, *bufferLength);
  }

  bool CloseHandle(TransportHandle handle) override {
    // The object leaves the map under the lock but is destroyed at return, after the lock is
    // released, so a request's curl cleanup never runs while the map is locked.
    Object closed;
    {
      std::lock_guard lock(mutex_);
      const auto found = objects_.find(static_cast<std::uintptr_t>(handle));
      if (found == objects_.end()) return false;
      closed = std::move(found->second);
      objects_.erase(found);
    }
    return true;  // a request's transfer ends as its last holder lets it go
  }

 private:
  TransportHandle Add(Object object) {
    std::lock_guard lock(mutex_);
    return AddLocked(std::move(object));
  }

  TransportHandle AddLocked(Object object) {
    // Ids start at 1 and only increase, so a closed handle is never given out again.
    const std::uintptr_t id = ++lastId_;
    objects_.emplace(id, std::move(object));
    return TransportHandle{id};
  }

  template <typename T>
  const T* Find(TransportHandle handle) const {
    const auto found = objects_.find(static_cast<std::uintptr_t>(handle));
    return found == objects_.end() ? nullptr : std::get_if<T>(&found->second);
  }

  // Of a session or a connection.
  TransportTimeouts* TimeoutsOf(TransportHandle handle) {
    const auto found = objects_.find(static_cast<std::uintptr_t>(handle));
    if (found == objects_.end()) return nullptr;
    if (auto* session = std::get_if<Session>(&found->second)) return &session->timeouts;
    if (auto* connection = std::get_if<Connection>(&found->second)) return &connection->timeouts;
    return nullptr;
  }

  // A share of the request: its calls run outside the transport's lock, and
  // a close on another thread does not take the request from under them.
  std::shared_ptr<Request> FindRequest(TransportHandle handle) {
    std::lock_guard lock(mutex_);
    const auto* request = Find<std::shared_ptr<Request>>(handle);
    return request ? *request : nullptr;
  }

  // Shared and exclusive access both take the same mutex.
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<CurlTransport*>(self)->shareLocks_[LockIndex(data)].lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<CurlTransport*>(self)->shareLocks_[LockIndex(data)].unlock();
  }
  static size_t LockIndex(curl_lock_data data) {
    // A value beyond CURL_LOCK_DATA_LAST falls on the last slot, so the index stays inside the
    // array.
    return std::min(static_cast<size_t>(data), static_cast<size_t>(CURL_LOCK_DATA_LAST));
  }

  // One mutex per kind of shared data, plus one.
  std::array<std::mutex, CURL_LOCK_DATA_LAST + 1> shareLocks_;
  SharePtr cookieStore_;
  std::mutex mutex_;
  std::uintptr_t lastId_ = 0;
  // Holds each open handle until CloseHandle removes it.
  std::unordered_map<std::uintptr_t, Object> objects_;
};

}  // namespace

// The transport is built on the first call and destroyed at process exit.
Transport& DefaultTransport() {
  static CurlTransport transport;
  return transport;
}

}  // namespace sl
