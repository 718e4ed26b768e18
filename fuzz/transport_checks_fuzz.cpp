// What the transports make of the texts a request hands them: a header
// value keeps one line, a host or verb is taken only when it cannot change
// the request, and a path becomes a request target without blanks or
// controls. Also along the request's own road: address, host, path, target.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "text/text.h"
#include "web/transport_checks.h"
#include "web/url.h"

namespace sl::fuzz {
namespace {

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

bool IsBlankOrControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte <= 0x20 || byte == 0x7F;
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

void CheckFirstLine(const std::string& raw) {
  SL_FUZZ_CHECK(FirstLine(nullptr).empty());
  const std::string line = FirstLine(raw.c_str());
  const std::string_view given(raw.c_str());
  SL_FUZZ_CHECK(!HasLineBreak(line));
  SL_FUZZ_CHECK(given.substr(0, line.size()) == line);
  // It stops at the first break, not before.
  SL_FUZZ_CHECK(line.size() == given.size() || HasLineBreak(given.substr(line.size(), 1)));
}

void CheckHost(std::string_view host) {
  if (!PlausibleHost(host)) return;
  SL_FUZZ_CHECK(!host.empty() && host.size() <= 253);
  for (size_t k = 0; k < host.size(); ++k) {
    const char c = host[k];
    SL_FUZZ_CHECK(!IsBlankOrControl(c) && static_cast<unsigned char>(c) < 0x80);
    // Nothing that would start user information, a port, a path, a query or
    // a fragment, or leave the brackets of an IPv6 literal.
    SL_FUZZ_CHECK(std::string_view("@/\\?#%").find(c) == std::string_view::npos);
    if (c == ':') SL_FUZZ_CHECK(host.front() == '[' && host.back() == ']');
    if (c == '[') SL_FUZZ_CHECK(k == 0);
    if (c == ']') SL_FUZZ_CHECK(k + 1 == host.size());
  }
}

void CheckVerb(std::string_view verb) {
  if (!PlausibleVerb(verb)) return;
  SL_FUZZ_CHECK(!verb.empty());
  for (char c : verb) {
    SL_FUZZ_CHECK(!IsBlankOrControl(c) && static_cast<unsigned char>(c) < 0x80);
    SL_FUZZ_CHECK(std::string_view("()<>@,;:\\\"/[]?={}").find(c) == std::string_view::npos);
  }
}

void CheckTarget(std::string_view path) {
  const std::string target = RequestTarget(path);
  SL_FUZZ_CHECK(!target.empty() && target.front() == '/');
  for (char c : target) SL_FUZZ_CHECK(!IsBlankOrControl(c));
  // The path comes back when the escapes made here are undone, and every
  // other byte is left as it was.
  std::string back;
  size_t k = (path.empty() || path.front() != '/') ? 1 : 0;
  size_t p = 0;
  while (k < target.size()) {
    SL_FUZZ_CHECK(p < path.size());
    if (IsBlankOrControl(path[p])) {
      SL_FUZZ_CHECK(k + 2 < target.size() && target[k] == '%' && IsHex(target[k + 1]) &&
                    IsHex(target[k + 2]));
      back += static_cast<char>(std::stoi(target.substr(k + 1, 2), nullptr, 16));
      k += 3;
    } else {
      SL_FUZZ_CHECK(target[k] == path[p]);
      back += target[k];
      k += 1;
    }
    ++p;
  }
  SL_FUZZ_CHECK(back == path);
}

// The road of an address typed by the user, as a transport builds its URL.
void CheckAddress(const Text& address) {
  const Text host = UrlHost(address);
  const Text path = UrlPath(address);
  if (!PlausibleHost(host.View())) return;
  const std::string url = "http://" + std::string(host.View()) + ":" +
                          std::to_string(UrlPort(address)) + RequestTarget(path.View());
  for (char c : url) SL_FUZZ_CHECK(!IsBlankOrControl(c));
  // The authority ends where the target begins.
  SL_FUZZ_CHECK(url.find_first_of("/?#@", 7) == url.find('/', 7));
  SL_FUZZ_CHECK(url.find('@') == std::string::npos || url.find('@') > url.find('/', 7));
}

}  // namespace
}  // namespace sl::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string raw(reinterpret_cast<const char*>(bytes), size);
  sl::fuzz::CheckFirstLine(raw);
  sl::fuzz::CheckHost(raw);
  sl::fuzz::CheckVerb(raw);
  sl::fuzz::CheckTarget(raw);
  sl::fuzz::CheckAddress(sl::Text(std::string_view(raw)));
  return 0;
}
