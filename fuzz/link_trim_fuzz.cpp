// The trim of the link box before it is saved: only spaces, and only at the
// very beginning and end, go; the variable is changed in place and the copy
// returned is a value of its own.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/link_list.h"
#include "fuzz_check.h"
#include "text/text.h"

namespace sl::fuzz {
namespace {

std::string PlainTrim(std::string_view s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(' ') + 1 - first));
}

void Check(const Text& content) {
  const std::string before(content.View());
  const std::string expected = PlainTrim(before);

  Text stripped = content;
  RemoveOuterBlanks(stripped);
  SL_FUZZ_CHECK(WellFormed(stripped));
  SL_FUZZ_CHECK(stripped.View() == expected);
  SL_FUZZ_CHECK(content.View() == before);

  Text variable = content;
  Text copy = TrimmedLinkText(variable);
  SL_FUZZ_CHECK(WellFormed(copy) && WellFormed(variable));
  SL_FUZZ_CHECK(variable.View() == expected && copy.View() == expected);
  SL_FUZZ_CHECK(copy.IsAbsent() == content.IsAbsent());
  // Trimming again changes nothing; the copy does not follow the variable.
  SL_FUZZ_CHECK(TrimmedLinkText(copy).View() == expected);
  variable = TextConcat(" ", variable, "x");
  SL_FUZZ_CHECK(copy.View() == expected);
  // The saved bytes are those of the trimmed text, CR LF and all.
  SL_FUZZ_CHECK(TextToBytes(copy).View() == expected);
}

}  // namespace
}  // namespace sl::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  sl::fuzz::Check(sl::fuzz::TakeText(data, 4096));
  return 0;
}
