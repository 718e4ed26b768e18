// What every fuzz target shares: a check that stops the run with a message
// libFuzzer reports as a crash, and the texts its input provides.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/text.h"

// A broken rule ends the run: libFuzzer saves the input as a crash.
#define SL_FUZZ_CHECK(condition)                                                         \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)

namespace sl::fuzz {

// Up to `maxLength` bytes of the input; a zero byte ends the text, as it does
// every Text. Absent or present-empty as the input says.
inline Text TakeText(FuzzedDataProvider& data, size_t maxLength) {
  if (data.ConsumeIntegralInRange<int>(0, 15) == 0) return Text();
  return Text(std::string_view(data.ConsumeRandomLengthString(maxLength)));
}

// Every result but a concatenation is absent when it is empty.
inline bool AbsentWhenEmpty(const Text& t) { return t.IsEmpty() == t.IsAbsent(); }

// A Text never holds a zero byte, and its length is that of its bytes.
inline bool WellFormed(const Text& t) {
  return t.View().find('\0') == std::string_view::npos &&
         static_cast<size_t>(t.Length()) == t.View().size() &&
         (t.CStr() == nullptr) == t.IsAbsent();
}

inline bool Contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

inline bool AllAscii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace sl::fuzz
