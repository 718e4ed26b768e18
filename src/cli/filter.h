// Which page addresses reach the output: --since and --require-lastmod on
// the entry's lastmod, --include and --exclude patterns on the address,
// --same-host against the site the address was found through.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "regex/pattern.h"
#include "sitemap/entry.h"

namespace sl {

// A W3C datetime (YYYY, YYYY-MM, YYYY-MM-DD, or a day with hh:mm, seconds
// and fractions optional, and a zone: Z or +hh:mm) as seconds since 1970 in
// UTC. A year or month stands for its first day, a time without a zone is
// taken as UTC, and a space may stand for the T, as sitemaps in the wild
// write it. Nothing for anything else.
std::optional<int64_t> ParseW3cDatetime(std::string_view text);

class PageFilter {
 public:
  // Nothing, and a usage error in `error`, when a pattern or a date is not one.
  static std::optional<PageFilter> Make(const CliOptions& options, std::string& error);

  // The entry's lastmod is needed.
  bool WantsLastmod() const { return since_.has_value() || requireLastmod_; }
  // `host`: that of the web address the document was reached from, empty
  // for a local file or standard input (no host to keep to).
  bool Keep(const SitemapEntry& entry, std::string_view host) const;

 private:
  std::optional<int64_t> since_;
  bool requireLastmod_ = false;
  bool sameHost_ = false;
  std::vector<Pattern> include_;
  std::vector<Pattern> exclude_;
};

}  // namespace sl
