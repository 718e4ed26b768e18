/*
 * Prepares and screens strings for the transport: the first line of a C string, whether a host or
 * verb uses only allowed characters, and a request target with control bytes escaped.
 */
#include "web/transport_checks.h"

#include <algorithm>

#include "text/text.h"

namespace sl {

std::string FirstLine(const char* text) {
  std::string line = text ? std::string(text) : std::string();
  // With no CR or LF, find_first_of gives npos and the min keeps the whole string.
  line.resize(std::min(line.find_first_of("\r\n"), line.size()));
  return line;
}

bool PlausibleHost(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;  // the longest name DNS carries
  if (host.front() == '[') {
    // A bracketed host needs at least one byte inside: hex digits, colons or dots.
    if (host.size() < 3 || host.back() != ']') return false;
    return std::all_of(host.begin() + 1, host.end() - 1, [](char c) {
      return (c >= '0' && c <= '9') || (AsciiLower(c) >= 'a' && AsciiLower(c) <= 'f') || c == ':' ||
             c == '.';
    });
  }
  return std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= '0' && c <= '9') || (AsciiLower(c) >= 'a' && AsciiLower(c) <= 'z') || c == '-' ||
           c == '.' || c == '_';
  });
}

bool PlausibleVerb(std::string_view verb) {
  return !verb.empty() && std::all_of(verb.begin(), verb.end(), [](char c) {
    return (c >= '0' && c <= '9') || (AsciiLower(c) >= 'a' && AsciiLower(c) <= 'z') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  });
}

std::string RequestTarget(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string target;
  if (path.empty() || path.front() != '/') target += '/';
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes up to space and DEL become %XX in upper-case hex, so a space gives "%20"; bytes of
    // 0x80 and above pass unchanged.
    if (byte <= 0x20 || byte == 0x7F) {
      target += '%';
      target += kHex[byte >> 4];
      target += kHex[byte & 0xF];
    } else {
      target += c;
    }
  }
  return target;
}

}  // namespace sl
