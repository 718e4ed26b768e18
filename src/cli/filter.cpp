/*
 * Turns sitemap lastmod text into UTC seconds and decides, entry by entry, whether a page address
 * passes the command-line filters. ParseW3cDatetime moves one cursor through the text with Digits
 * and Take and fails on anything left over. PageFilter::Make checks the --since date and compiles
 * the patterns once, so each Keep call only compares numbers, hosts and compiled patterns.
 */
#include "cli/filter.h"

#include <algorithm>
#include <chrono>
#include <tuple>

#include "sitemap/address.h"

namespace sl {

namespace {

// Reads `count` digits at `at`, moving past them.
bool Digits(std::string_view text, size_t& at, size_t count, int& out) {
  // On failure `at` stays put, but `out` may hold a partial number; every caller returns at once,
  // so that value is never used. For example, "2024-05" with at 0 and count 4 gives 2024 and at 4.
  if (at + count > text.size()) return false;
  out = 0;
  for (size_t k = 0; k < count; ++k) {
    const char c = text[at + k];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  at += count;
  return true;
}

// Consumes `c` only when it comes next and otherwise leaves `at` alone, so an optional separator
// can be tried without harm.
bool Take(std::string_view text, size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<int64_t> ParseW3cDatetime(std::string_view text) {
  text = Trimmed(text);
  size_t at = 0;
  int year = 0;
  int month = 1;
  int day = 1;
  // Only the year is required: "2024" gives midnight on January 1. "2024--05" fails because the
  // month's two digits are read before any day.
  if (!Digits(text, at, 4, year)) return std::nullopt;
  if (Take(text, at, '-')) {
    if (!Digits(text, at, 2, month)) return std::nullopt;
    if (Take(text, at, '-') && !Digits(text, at, 2, day)) return std::nullopt;
  }
  const std::chrono::year_month_day date{std::chrono::year(year),
                                         std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  // ok() rejects impossible dates such as 2023-02-29 or month 13, which the fixed-width reads let
  // through.
  if (!date.ok()) return std::nullopt;
  int64_t seconds = std::chrono::sys_days(date).time_since_epoch() / std::chrono::seconds(1);
  if (at == text.size()) return seconds;
  // A time needs a whole day before it.
  if (at != 10 || (text[at] != 'T' && text[at] != ' ')) return std::nullopt;
  ++at;
  int hour = 0;
  int minute = 0;
  int second = 0;
  if (!Digits(text, at, 2, hour) || !Take(text, at, ':') || !Digits(text, at, 2, minute)) {
    return std::nullopt;
  }
  if (Take(text, at, ':')) {
    if (!Digits(text, at, 2, second)) return std::nullopt;
    if (Take(text, at, '.')) {
      // A fraction needs at least one digit and is skipped, not added, so 12:00:05.9 counts as
      // 12:00:05.
      const size_t digits = at;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
      if (at == digits) return std::nullopt;
    }
  }
  if (hour > 23 || minute > 59 || second > 60) return std::nullopt;
  seconds += hour * 3600 + minute * 60 + second;
  if (at == text.size()) return seconds;
  if (Take(text, at, 'Z')) return at == text.size() ? std::optional(seconds) : std::nullopt;
  const char sign = text[at++];
  int zoneHours = 0;
  int zoneMinutes = 0;
  if ((sign != '+' && sign != '-') || !Digits(text, at, 2, zoneHours)) return std::nullopt;
  // The zone's colon is optional, so +0200 and +02:00 both parse.
  Take(text, at, ':');
  if (!Digits(text, at, 2, zoneMinutes) || at != text.size() || zoneHours > 23 ||
      zoneMinutes > 59) {
    return std::nullopt;
  }
  // 10:00+02:00 is 08:00 in UTC.
  const int64_t offset = zoneHours * 3600 + zoneMinutes * 60;
  return sign == '+' ? seconds - offset : seconds + offset;
}

std::optional<PageFilter> PageFilter::Make(const CliOptions& options, std::string& error) {
  PageFilter filter;
  if (!options.since.empty()) {
    filter.since_ = ParseW3cDatetime(options.since);
    if (!filter.since_) {
      error = "option --since needs a date (YYYY-MM-DD, or a W3C datetime), not '" + options.since +
              "'";
      return std::nullopt;
    }
  }
  filter.requireLastmod_ = options.requireLastmod;
  filter.sameHost_ = options.sameHost;
  for (const auto& [patterns, compiled, name] :
       {std::tuple(&options.include, &filter.include_, "--include"),
        std::tuple(&options.exclude, &filter.exclude_, "--exclude")}) {
    for (const std::string& text : *patterns) {
      std::string why;
      std::optional<Pattern> pattern = Pattern::Compile(text, why);
      if (!pattern) {
        error = std::string("option ") + name + ": '" + text + "' is no pattern: " + why;
        return std::nullopt;
      }
      compiled->push_back(std::move(*pattern));
    }
  }
  return filter;
}

bool PageFilter::Keep(const SitemapEntry& entry, std::string_view host) const {
  // A missing or unreadable lastmod is dropped only under --require-lastmod; a readable one equal
  // to since_ is kept.
  if (WantsLastmod()) {
    const std::optional<int64_t> when = ParseW3cDatetime(entry.lastmod);
    if (!when) {
      if (requireLastmod_) return false;
    } else if (since_ && *when < *since_) {
      return false;
    }
  }
  if (sameHost_ && !host.empty()) {
    const std::optional<HttpAddress> address = ParseHttpAddress(entry.loc);
    if (!address || address->host != host) return false;
  }
  const auto matches = [&entry](const Pattern& pattern) { return pattern.Search(entry.loc); };
  // With includes, at least one must match; an exclude match drops the address even when an
  // include matched.
  if (!include_.empty() && std::none_of(include_.begin(), include_.end(), matches)) return false;
  return std::none_of(exclude_.begin(), exclude_.end(), matches);
}

}  // namespace sl
