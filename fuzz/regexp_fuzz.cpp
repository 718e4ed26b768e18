// The built-in regular-expression component with any pattern, subject and
// switches: "Execute", every match and sub-match read back, "Replace", and
// the matcher's reads over the same run.
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "regex/automation.h"
#include "regex/regex_matcher.h"
#include "regex/regexp_component.h"
#include "regex/variant.h"
#include "text/text.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

namespace sl::fuzz {
namespace {

using automation::CallMethod;
using automation::GetProperty;
using automation::ObjectRef;
using automation::PutProperty;
using automation::Variant;
using automation::VariantKind;

constexpr size_t kMaxPattern = 48;
constexpr size_t kMaxSubject = 256;
constexpr int32_t kMaxMatchesRead = 32;
// Engine steps an input may take per attempt before it is left out.
constexpr uint32_t kStepBudget = 20000;

struct Switches {
  bool ignoreCase;
  bool global;
  bool multiline;
};

struct CodeFree {
  void operator()(pcre2_code* p) const { pcre2_code_free(p); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data* p) const { pcre2_match_data_free(p); }
};
struct ContextFree {
  void operator()(pcre2_match_context* p) const { pcre2_match_context_free(p); }
};
struct CompileContextFree {
  void operator()(pcre2_compile_context* p) const { pcre2_compile_context_free(p); }
};

// Whether the engine, compiled with the component's options, takes the
// pattern, and whether every attempt of a run over the subject stays within
// the step budget. Backtracking without a limit is exponential for some
// patterns; such inputs say nothing about the component and would only stall
// the run. Nothing when the engine refuses the pattern.
std::optional<bool> WithinBudget(std::u16string_view pattern, std::u16string_view subject,
                                 const Switches& s, uint32_t& groups) {
  std::unique_ptr<pcre2_compile_context, CompileContextFree> compileContext(
      pcre2_compile_context_create(nullptr));
  pcre2_set_newline(compileContext.get(), PCRE2_NEWLINE_ANYCRLF);
  uint32_t options = PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF | PCRE2_ALT_CIRCUMFLEX |
                     PCRE2_NEVER_BACKSLASH_C;
  if (s.ignoreCase) options |= PCRE2_CASELESS;
  options |= s.multiline ? PCRE2_MULTILINE : PCRE2_DOLLAR_ENDONLY;
  int error = 0;
  PCRE2_SIZE offset = 0;
  std::unique_ptr<pcre2_code, CodeFree> code(
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &error,
                    &offset, compileContext.get()));
  if (!code) return std::nullopt;
  pcre2_pattern_info(code.get(), PCRE2_INFO_CAPTURECOUNT, &groups);
  std::unique_ptr<pcre2_match_data, MatchDataFree> data(
      pcre2_match_data_create_from_pattern(code.get(), nullptr));
  std::unique_ptr<pcre2_match_context, ContextFree> context(pcre2_match_context_create(nullptr));
  pcre2_set_match_limit(context.get(), kStepBudget);
  pcre2_set_depth_limit(context.get(), kStepBudget);
  PCRE2_SIZE start = 0;
  while (start <= subject.size()) {
    const int rc = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()),
                               subject.size(), start, 0, data.get(), context.get());
    if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT ||
        rc == PCRE2_ERROR_HEAPLIMIT) {
      return false;
    }
    if (rc < 0) break;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    start = ovector[1] > ovector[0] ? ovector[1] : ovector[0] + 1;
    if (!s.global) break;
  }
  return true;
}

int32_t Number(const Variant& v) {
  return automation::TruncateToInt32(automation::VariantToNumber(v));
}

// False when the input was left out for the step budget.
bool CheckComponent(const Text& pattern, const Text& subject, const Text& replacement,
                    const Switches& s) {
  const Variant patternValue = Variant::FromText(pattern);
  const Variant subjectValue = Variant::FromText(subject);
  const std::u16string_view wide = subjectValue.StringValue();
  uint32_t groups = 0;
  const std::optional<bool> fits = WithinBudget(patternValue.StringValue(), wide, s, groups);
  if (fits && !*fits) return false;

  ObjectRef re = automation::CreateRegExpComponent();
  SL_FUZZ_CHECK(PutProperty(re, "Pattern", patternValue));
  SL_FUZZ_CHECK(PutProperty(re, "IgnoreCase", Variant::FromBool(s.ignoreCase)));
  SL_FUZZ_CHECK(PutProperty(re, "Global", Variant::FromBool(s.global)));
  SL_FUZZ_CHECK(PutProperty(re, "Multiline", Variant::FromBool(s.multiline)));
  SL_FUZZ_CHECK(GetProperty(re, "Pattern").StringValue() == patternValue.StringValue());
  SL_FUZZ_CHECK(GetProperty(re, "Global").BoolValue() == s.global);

  const std::array<Variant, 1> executeArgs = {subjectValue};
  ObjectRef matches = automation::VariantToObject(CallMethod(re, "Execute", executeArgs));
  // A pattern the engine takes gives a collection, one it refuses none.
  SL_FUZZ_CHECK(static_cast<bool>(matches) == fits.has_value());
  if (!matches) return true;

  const int32_t count = Number(GetProperty(matches, "Count"));
  SL_FUZZ_CHECK(count >= 0 && static_cast<size_t>(count) <= wide.size() + 1);
  if (!s.global) SL_FUZZ_CHECK(count <= 1);
  size_t previousEnd = 0;
  size_t matchedUnits = 0;
  for (int32_t i = 0; i < count && i < kMaxMatchesRead; ++i) {
    ObjectRef match = automation::VariantToObject(
        GetProperty(matches, "Item", std::array{Variant::FromInt32(i)}));
    SL_FUZZ_CHECK(static_cast<bool>(match));
    const Variant value = GetProperty(match, "Value");
    const int32_t first = GetProperty(match, "FirstIndex").Int32Value();
    // Each match lies in the subject, after the one before it.
    SL_FUZZ_CHECK(first >= 0 && static_cast<size_t>(first) >= previousEnd);
    SL_FUZZ_CHECK(static_cast<size_t>(first) + value.StringValue().size() <= wide.size());
    SL_FUZZ_CHECK(wide.substr(static_cast<size_t>(first), value.StringValue().size()) ==
                  value.StringValue());
    previousEnd = static_cast<size_t>(first) + value.StringValue().size();
    matchedUnits += value.StringValue().size();

    ObjectRef subMatches = automation::VariantToObject(GetProperty(match, "SubMatches"));
    SL_FUZZ_CHECK(static_cast<bool>(subMatches));
    SL_FUZZ_CHECK(Number(GetProperty(subMatches, "Count")) == static_cast<int32_t>(groups));
    for (int32_t g = 0; g < static_cast<int32_t>(groups) && g < 8; ++g) {
      const Variant group = GetProperty(subMatches, "Item", std::array{Variant::FromDouble(g)});
      SL_FUZZ_CHECK(group.IsEmpty() || group.Kind() == VariantKind::String);
      SL_FUZZ_CHECK(wide.find(group.StringValue()) != std::u16string_view::npos);
    }
    // Numbers outside the collection are refused.
    SL_FUZZ_CHECK(GetProperty(subMatches, "Item", std::array{Variant::FromInt32(-1)}).IsEmpty());
    SL_FUZZ_CHECK(GetProperty(subMatches, "Item",
                              std::array{Variant::FromInt32(static_cast<int32_t>(groups))})
                      .IsEmpty());
  }
  SL_FUZZ_CHECK(GetProperty(matches, "Item", std::array{Variant::FromInt32(count)}).IsEmpty());

  const Variant replacementValue = Variant::FromText(replacement);
  const std::array<Variant, 2> replaceArgs = {subjectValue, replacementValue};
  const Variant replaced = CallMethod(re, "Replace", replaceArgs);
  SL_FUZZ_CHECK(replaced.Kind() == VariantKind::String);
  // A replacement without "$" puts itself in place of every match.
  if (count <= kMaxMatchesRead &&
      replacementValue.StringValue().find(u'$') == std::u16string::npos) {
    SL_FUZZ_CHECK(replaced.StringValue().size() ==
                  wide.size() - matchedUnits +
                      static_cast<size_t>(count) * replacementValue.StringValue().size());
  }
  if (count == 0) SL_FUZZ_CHECK(replaced.StringValue() == wide);
  return true;
}

// The matcher over the same run: its reads agree with the component's, and
// positions stay within the subject.
void CheckMatcher(const Text& pattern, const Text& subject, const Text& replacement,
                  const Switches& s) {
  // Positions count bytes of the subject as it comes back from the
  // component: bytes that are no character there come back longer.
  const int32_t searched = automation::VariantToText(Variant::FromText(subject)).Length();
  RegexMatcher matcher;
  const bool ran = matcher.CreateAndExecute(pattern, subject, !s.ignoreCase, s.multiline, s.global);
  const int32_t count = matcher.MatchCount();
  if (!ran) SL_FUZZ_CHECK(count == 0 && matcher.SubmatchCount() == 0);
  for (int32_t i = 0; i <= count + 1 && i <= kMaxMatchesRead; ++i) {
    int32_t position = std::numeric_limits<int32_t>::min();
    const Text text = matcher.MatchText(i, &position);
    SL_FUZZ_CHECK(WellFormed(text));
    SL_FUZZ_CHECK(position >= -2 && position <= searched);
    if (i < 1 || i > count) SL_FUZZ_CHECK(text.IsEmpty());
    int32_t subPosition = 0;
    const Text group = matcher.SubmatchText(i, 1, &subPosition);
    SL_FUZZ_CHECK(WellFormed(group));
    SL_FUZZ_CHECK(subPosition >= -2 && subPosition <= searched);
    // An ASCII match is found again at its own offset or one byte before.
    if (i >= 1 && i <= count && !text.IsEmpty() && AllAscii(subject.View())) {
      SL_FUZZ_CHECK(position >= 0);
      SL_FUZZ_CHECK(EqualsIgnoringAsciiCase(
          subject.View().substr(static_cast<size_t>(position), text.View().size()), text.View()));
    }
  }
  SL_FUZZ_CHECK(WellFormed(matcher.ReplaceMatches(replacement)));
  if (AllAscii(pattern.View())) SL_FUZZ_CHECK(ran ? matcher.GetPattern() == pattern : true);
}

}  // namespace
}  // namespace sl::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  const sl::fuzz::Switches switches{data.ConsumeBool(), data.ConsumeBool(), data.ConsumeBool()};
  const bool viaMatcher = data.ConsumeBool();
  const sl::Text pattern(std::string_view(data.ConsumeRandomLengthString(sl::fuzz::kMaxPattern)));
  const sl::Text replacement(std::string_view(data.ConsumeRandomLengthString(16)));
  const sl::Text subject(std::string_view(data.ConsumeRandomLengthString(sl::fuzz::kMaxSubject)));
  const bool ran = sl::fuzz::CheckComponent(pattern, subject, replacement, switches);
  if (ran && viaMatcher) sl::fuzz::CheckMatcher(pattern, subject, replacement, switches);
  return 0;
}
