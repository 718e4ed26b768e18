/*
 * Parses, prints and resolves http and https addresses, and pulls Sitemap lines out of robots.txt
 * text; letter case is folded for ASCII only. ParseHttpAddress normalizes an address: the host
 * goes to lower case, the default port and the fragment are dropped, and the target always starts
 * with '/'. ToString prints such an address back, so two spellings of one document give one Key.
 * ResolveReference reads a link against a parsed base, using SchemeOf and RemoveDotSegments.
 * RobotsSitemaps stands apart from the rest and shares only the case-insensitive prefix test.
 */
#include "sitemap/address.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "sitemap/robots.h"

namespace sl {

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerCopy(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), Lower);
  return out;
}

// `prefix` must already be lower case, because only the text side is folded.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && LowerCopy(text.substr(0, prefix.size())) == prefix;
}

// Bytes from 0x80 up pass, so a host written in UTF-8 is accepted as it stands; '@' fails, which
// rejects a user name.
bool IsHostChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// The scheme of an absolute reference ("mailto", "file", ...), or empty.
std::string_view SchemeOf(std::string_view reference) {
  // A colon at 0, or a first character that is no letter, gives no scheme: "/a:b" and "a/b:c" read
  // as paths, while "mailto:x" gives "mailto".
  const size_t colon = reference.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  const std::string_view scheme = reference.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return {};
  for (char c : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
  }
  return scheme;
}

// Removes "." and ".." segments from a path (not from its query).
std::string RemoveDotSegments(std::string_view target) {
  const size_t queryAt = target.find('?');
  const std::string_view path = target.substr(0, queryAt);
  const std::string_view query =
      queryAt == std::string_view::npos ? std::string_view() : target.substr(queryAt);
  std::vector<std::string_view> kept;
  bool endsInDirectory = false;
  // Scanning starts at 1, past the path's leading '/'. For "/a/b/../c/", the segments a, b, .., c
  // and a final empty one keep "/a/c/". A ".." at the top is dropped, and a path ending in ".."
  // keeps its slash, so "/a/b/.." gives "/a/".
  for (size_t pos = 1;;) {
    const size_t end = std::min(path.find('/', pos), path.size());
    const std::string_view segment =
        path.substr(std::min(pos, path.size()), end - std::min(pos, path.size()));
    const bool last = end == path.size();
    if (segment == "..") {
      if (!kept.empty()) kept.pop_back();
      endsInDirectory = last;
    } else if (segment == ".") {
      endsInDirectory = last;
    } else {
      kept.push_back(segment);
      endsInDirectory = false;
    }
    if (last) break;
    pos = end + 1;
  }
  std::string out;
  for (const std::string_view segment : kept) {
    out += '/';
    out.append(segment);
  }
  // A path whose segments all went gives "/", never an empty target.
  if (out.empty() || endsInDirectory) out += '/';
  out.append(query);
  return out;
}

}  // namespace

std::string HttpAddress::ToString() const {
  std::string out = secure ? "https://" : "http://";
  out += host;
  if (port != 0) out += ":" + std::to_string(port);
  out += target;
  return out;
}

bool HasScheme(std::string_view reference) { return !SchemeOf(reference).empty(); }

bool IsHttpAddress(std::string_view text) { return ParseHttpAddress(text).has_value(); }

std::optional<HttpAddress> ParseHttpAddress(std::string_view text) {
  HttpAddress address;
  if (StartsWithNoCase(text, "https://")) {
    address.secure = true;
    text.remove_prefix(8);
  } else if (StartsWithNoCase(text, "http://")) {
    text.remove_prefix(7);
  } else {
    return std::nullopt;
  }
  // The fragment goes first, so a '/', '?' or ':' inside it cannot split the authority.
  text = text.substr(0, text.find('#'));
  const size_t authorityEnd = std::min(text.find_first_of("/?"), text.size());
  std::string_view authority = text.substr(0, authorityEnd);
  std::string_view target = text.substr(authorityEnd);
  std::string_view port;
  // For an IPv6 literal, only hex digits, ':' and '.' may stand between the brackets, and only a
  // port may follow them.
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view inside = authority.substr(1, close - 1);
    if (inside.empty() ||
        inside.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos) {
      return std::nullopt;
    }
    address.host = LowerCopy(authority.substr(0, close + 1));
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else {
    const size_t colon = authority.find(':');
    if (colon != std::string_view::npos) {
      port = authority.substr(colon + 1);
      authority = authority.substr(0, colon);
    }
    if (authority.empty() || !std::all_of(authority.begin(), authority.end(), IsHostChar)) {
      return std::nullopt;
    }
    address.host = LowerCopy(authority);
  }
  if (!port.empty()) {
    // At most five digits keeps stoi within range before the 1..65535 check; "host:" leaves the
    // port empty and the default applies.
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos) {
      return std::nullopt;
    }
    const int number = std::stoi(std::string(port));
    if (number < 1 || number > 65535) return std::nullopt;
    if (number != (address.secure ? 443 : 80)) address.port = number;
  }
  if (target.empty()) {
    address.target = "/";
  } else if (target.front() == '?') {
    address.target = "/" + std::string(target);
  } else {
    address.target = target;
  }
  return address;
}

std::string ResolveReference(const HttpAddress& base, std::string_view reference) {
  reference = reference.substr(0, reference.find('#'));
  // A reference with a scheme of its own, of any kind, comes back unresolved.
  if (!SchemeOf(reference).empty()) return std::string(reference);
  HttpAddress origin = base;
  // This takes only the base's scheme; the host that follows is not checked here.
  if (reference.starts_with("//")) {
    return (base.secure ? "https:" : "http:") + std::string(reference);
  }
  if (reference.empty()) return base.ToString();
  if (reference.front() == '/') {
    origin.target = RemoveDotSegments(reference);
  } else if (reference.front() == '?') {
    // A query alone replaces the base's query and keeps its path.
    origin.target = base.target.substr(0, base.target.find('?')) + std::string(reference);
  } else {
    // Other references replace the base's last segment: base "/dir/page?x" with "../a" joins to
    // "/dir/../a", which becomes "/a".
    const std::string path = base.target.substr(0, base.target.find('?'));
    origin.target = RemoveDotSegments(path.substr(0, path.rfind('/') + 1) + std::string(reference));
  }
  return origin.ToString();
}

// A root with a query, such as "/?x", does not count.
bool IsSiteRoot(const HttpAddress& address) { return address.target == "/"; }

std::vector<std::string> RobotsSitemaps(std::string_view robotsText) {
  std::vector<std::string> sitemaps;
  // A UTF-8 byte-order mark is dropped so that the first line can still match.
  if (robotsText.starts_with("\xEF\xBB\xBF")) robotsText.remove_prefix(3);
  while (!robotsText.empty()) {
    // CR and LF both end a line; a CRLF pair leaves an empty line, which the blank check skips.
    const size_t end = std::min(robotsText.find_first_of("\r\n"), robotsText.size());
    std::string_view line = robotsText.substr(0, end);
    robotsText.remove_prefix(std::min(end + 1, robotsText.size()));
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) continue;
    line.remove_prefix(first);
    if (!StartsWithNoCase(line, "sitemap")) continue;
    line.remove_prefix(7);
    const size_t colon = line.find_first_not_of(" \t");
    // Blanks may stand between the word and its colon; "Sitemaps:" or a line without a colon is
    // skipped.
    if (colon == std::string_view::npos || line[colon] != ':') continue;
    line.remove_prefix(colon + 1);
    // A comment starts at a "#" after a blank; a "#" inside the address is its fragment.
    for (size_t hash = line.find('#'); hash != std::string_view::npos;
         hash = line.find('#', hash + 1)) {
      if (hash == 0 || line[hash - 1] == ' ' || line[hash - 1] == '\t') {
        line = line.substr(0, hash);
        break;
      }
    }
    const size_t begin = line.find_first_not_of(" \t");
    if (begin == std::string_view::npos) continue;
    const size_t last = line.find_last_not_of(" \t");
    sitemaps.emplace_back(line.substr(begin, last - begin + 1));
  }
  return sitemaps;
}

}  // namespace sl
