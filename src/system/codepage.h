// Conversion between the program's text, UTF-8 on every platform, and UTF-16,
// the string form of automation components and of the Windows system's W
// functions. Each platform supplies its own implementation.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sl::codepage {

constexpr bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The bytes of `bytes` as UTF-16. A byte sequence that is no character of
// the code page becomes U+FFFD.
std::u16string ToWide(std::string_view bytes);

// The same into `out`, which has room for bytes.size() code units (no byte
// sequence gives more units than it has bytes); the number of units written.
size_t ToWide(std::string_view bytes, char16_t* out);

// The UTF-16 text up to its first NUL in the code page. A code unit that is
// no character (a lone surrogate) becomes U+FFFD.
std::string FromWide(std::u16string_view wide);

}  // namespace sl::codepage
