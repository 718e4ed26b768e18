// A regular expression in PCRE2's own syntax over UTF-8 text, compiled once
// and searched from any number of threads at once: the command line's
// address filters.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sl {

class Pattern {
 public:
  // The compiled pattern; nothing, and `error` (the engine's message and the
  // character where it arose), when it is not one.
  static std::optional<Pattern> Compile(std::string_view pattern, std::string& error);

  // True when the pattern matches somewhere in `text`. Bytes that are not
  // UTF-8 count as U+FFFD; a match that runs past the engine's limits counts
  // as none.
  bool Search(std::string_view text) const;

  struct Compiled;

 private:
  explicit Pattern(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}
  std::shared_ptr<const Compiled> compiled_;
};

}  // namespace sl
