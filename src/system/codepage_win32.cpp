// The program's text on Windows is UTF-8, as on Linux, whatever the ANSI code
// page of the system (936, 1252, ...; UTF-8 only under the program's
// manifest on Windows 10 1903 and later): converted by the system, naming
// UTF-8 itself.
#include <windows.h>

#include <climits>
#include <string>
#include <string_view>

#include "system/codepage.h"

namespace sl::codepage {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// The conversion functions count in int.
bool FitsInt(size_t n) { return n <= static_cast<size_t>(INT_MAX); }

}  // namespace

size_t ToWide(std::string_view bytes, char16_t* out) {
  if (bytes.empty() || !FitsInt(bytes.size())) return 0;
  const int size = static_cast<int>(bytes.size());
  // Without MB_ERR_INVALID_CHARS an ill-formed sequence becomes U+FFFD. The
  // room for one unit a byte is always enough, so one call does.
  const int written =
      MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, reinterpret_cast<wchar_t*>(out), size);
  return written > 0 ? static_cast<size_t>(written) : 0;
}

std::u16string ToWide(std::string_view bytes) {
  std::u16string wide(bytes.size(), u'\0');
  wide.resize(ToWide(bytes, wide.data()));
  return wide;
}

std::string FromWide(std::u16string_view wide) {
  wide = wide.substr(0, wide.find(u'\0'));
  if (wide.empty() || !FitsInt(wide.size())) return std::string();
  // A lone surrogate is no character: it becomes U+FFFD before the system
  // sees it, whatever the system would make of it.
  std::u16string units(wide);
  for (size_t i = 0; i < units.size(); ++i) {
    if (IsHighSurrogate(units[i]) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
      ++i;
    } else if (IsHighSurrogate(units[i]) || IsLowSurrogate(units[i])) {
      units[i] = kReplacement;
    }
  }
  const auto* source = reinterpret_cast<const wchar_t*>(units.data());
  const int size = static_cast<int>(units.size());
  const int needed = WideCharToMultiByte(CP_UTF8, 0, source, size, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return std::string();
  std::string bytes(static_cast<size_t>(needed), '\0');
  const int written =
      WideCharToMultiByte(CP_UTF8, 0, source, size, bytes.data(), needed, nullptr, nullptr);
  bytes.resize(written > 0 ? static_cast<size_t>(written) : 0);
  return bytes;
}

}  // namespace sl::codepage
