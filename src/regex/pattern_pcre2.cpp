// Patterns on PCRE2's 16-bit library in UTF mode, the one the built-in
// regular-expression component runs on: text is widened to UTF-16 once, so
// that every match skips the engine's own UTF check.
#include <string>

#include "regex/pattern.h"
#include "system/codepage.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

namespace sl {

struct Pattern::Compiled {
  explicit Compiled(pcre2_code* c) : code(c) {}
  ~Compiled() { pcre2_code_free(code); }
  Compiled(const Compiled&) = delete;
  Compiled& operator=(const Compiled&) = delete;
  pcre2_code* code;
};

namespace {

struct MatchDataFree {
  void operator()(pcre2_match_data* p) const { pcre2_match_data_free(p); }
};

PCRE2_SPTR Units(const std::u16string& s) { return reinterpret_cast<PCRE2_SPTR>(s.data()); }

}  // namespace

std::optional<Pattern> Pattern::Compile(std::string_view pattern, std::string& error) {
  const std::u16string wide = codepage::ToWide(pattern);
  int code = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* compiled =
      pcre2_compile(Units(wide), wide.size(), PCRE2_UTF, &code, &offset, nullptr);
  if (!compiled) {
    // Room for any of its messages; a longer one would come back cut, never past the end.
    PCRE2_UCHAR message[256];
    const int length = pcre2_get_error_message(code, message, std::size(message));
    const std::u16string text(reinterpret_cast<const char16_t*>(message),
                              length > 0 ? static_cast<size_t>(length) : 0);
    error = codepage::FromWide(text) + " at character " + std::to_string(offset + 1);
    return std::nullopt;
  }
  // Without the JIT (a platform that lacks it) the interpreter matches alike.
  pcre2_jit_compile(compiled, PCRE2_JIT_COMPLETE);
  return Pattern(std::make_shared<const Compiled>(compiled));
}

bool Pattern::Search(std::string_view text) const {
  const std::u16string wide = codepage::ToWide(text);
  const std::unique_ptr<pcre2_match_data, MatchDataFree> match(
      pcre2_match_data_create_from_pattern(compiled_->code, nullptr));
  if (!match) return false;
  return pcre2_match(compiled_->code, Units(wide), wide.size(), 0, PCRE2_NO_UTF_CHECK, match.get(),
                     nullptr) >= 0;
}

}  // namespace sl
