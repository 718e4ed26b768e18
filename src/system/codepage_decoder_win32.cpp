// Documents decoded by the system: MultiByteToWideChar with the code page of
// the encoding, then UTF-16 to UTF-8. UTF-16 documents are taken unit by unit.
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "system/codepage_decoder.h"

namespace sl {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr UINT kNoCodePage = 0;
constexpr UINT kGb18030CodePage = 54936;
constexpr UINT kGbkCodePage = 936;

UINT CodePageOf(Encoding encoding) {
  switch (encoding) {
    case Encoding::kUtf8:
      return CP_UTF8;
    case Encoding::kUtf16Le:
    case Encoding::kUtf16Be:
      return 1200;
    case Encoding::kGbk:
      return kGbkCodePage;
    case Encoding::kGb18030:
      return kGb18030CodePage;
    case Encoding::kBig5:
      return 950;
    case Encoding::kShiftJis:
      return 932;
    case Encoding::kEucJp:
      return 20932;
    case Encoding::kEucKr:
      return 949;
    case Encoding::kIbm866:
      return 866;
    case Encoding::kIso8859_2:
      return 28592;
    case Encoding::kIso8859_3:
      return 28593;
    case Encoding::kIso8859_4:
      return 28594;
    case Encoding::kIso8859_5:
      return 28595;
    case Encoding::kIso8859_6:
      return 28596;
    case Encoding::kIso8859_7:
      return 28597;
    case Encoding::kIso8859_8:
      return 28598;
    case Encoding::kIso8859_13:
      return 28603;
    case Encoding::kIso8859_15:
      return 28605;
    // Windows has no code page for these three.
    case Encoding::kIso8859_10:
    case Encoding::kIso8859_14:
    case Encoding::kIso8859_16:
      return kNoCodePage;
    case Encoding::kKoi8R:
      return 20866;
    case Encoding::kKoi8U:
      return 21866;
    case Encoding::kMacintosh:
      return 10000;
    case Encoding::kMacCyrillic:
      return 10007;
    case Encoding::kWindows874:
      return 874;
    case Encoding::kWindows1250:
      return 1250;
    case Encoding::kWindows1251:
      return 1251;
    case Encoding::kWindows1252:
      return 1252;
    case Encoding::kWindows1253:
      return 1253;
    case Encoding::kWindows1254:
      return 1254;
    case Encoding::kWindows1255:
      return 1255;
    case Encoding::kWindows1256:
      return 1256;
    case Encoding::kWindows1257:
      return 1257;
    case Encoding::kWindows1258:
      return 1258;
  }
  return kNoCodePage;
}

// The longest character of a code page, in bytes.
int LongestCharacter(UINT codePage) {
  switch (codePage) {
    case kGb18030CodePage:
      return 4;
    case 20932:
      return 3;  // 0x8F and two bytes of JIS X 0212
    case kGbkCodePage:
    case 932:
    case 949:
    case 950:
      return 2;
    default:
      return 1;
  }
}

void AppendWide(std::string& out, const wchar_t* wide, int units) {
  if (units <= 0) return;
  const int needed = WideCharToMultiByte(CP_UTF8, 0, wide, units, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return;
  const size_t at = out.size();
  out.resize(at + static_cast<size_t>(needed));
  const int written =
      WideCharToMultiByte(CP_UTF8, 0, wide, units, out.data() + at, needed, nullptr, nullptr);
  out.resize(at + static_cast<size_t>(written > 0 ? written : 0));
}

// The characters of `bytes` when every one of them is whole and defined.
bool DecodeStrict(UINT codePage, std::string_view bytes, std::vector<wchar_t>& wide) {
  wide.clear();
  if (bytes.empty()) return true;
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return false;
  const int size = static_cast<int>(bytes.size());
  wide.resize(bytes.size());
  const int units =
      MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), size);
  if (units <= 0) return false;
  wide.resize(static_cast<size_t>(units));
  return true;
}

}  // namespace

struct CodePageDecoder::State {
  Encoding encoding;
  UINT codePage = kNoCodePage;
  std::vector<wchar_t> wide;

  // One character at a time: the shortest run of bytes that is one, or
  // U+FFFD for a byte that starts none. Unless `final`, a character that may
  // have been cut off at the end is left.
  size_t DecodeEach(std::string_view bytes, bool final, std::string& out) {
    const int longest = LongestCharacter(codePage);
    size_t i = 0;
    wchar_t units[4];
    while (i < bytes.size()) {
      int length = 0;
      int produced = 0;
      for (int n = 1; n <= longest && i + static_cast<size_t>(n) <= bytes.size(); ++n) {
        produced =
            MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data() + i, n, units, 4);
        if (produced > 0) {
          length = n;
          break;
        }
      }
      if (length == 0) {
        if (!final && i + static_cast<size_t>(longest) > bytes.size()) break;
        out.append(kReplacement);
        ++i;
        continue;
      }
      AppendWide(out, units, produced);
      i += static_cast<size_t>(length);
    }
    return i;
  }

  size_t DecodeCodePage(std::string_view bytes, bool final, std::string& out) {
    // Cut where no character can be: after a byte below 0x30, which is a
    // character of its own in every code page here and never part of another.
    size_t whole = bytes.size();
    if (!final && LongestCharacter(codePage) > 1) {
      whole = 0;
      for (size_t k = bytes.size(); k > 0; --k) {
        if (static_cast<unsigned char>(bytes[k - 1]) < 0x30) {
          whole = k;
          break;
        }
      }
      if (whole == 0) return DecodeEach(bytes, false, out);
    }
    const std::string_view part = bytes.substr(0, whole);
    if (DecodeStrict(codePage, part, wide)) {
      AppendWide(out, wide.data(), static_cast<int>(wide.size()));
    } else {
      DecodeEach(part, true, out);
    }
    return whole;
  }

  size_t DecodeUtf16(std::string_view bytes, bool final, std::string& out) {
    const bool bigEndian = encoding == Encoding::kUtf16Be;
    const size_t count = bytes.size() / 2;
    wide.resize(count);
    for (size_t k = 0; k < count; ++k) {
      const auto first = static_cast<unsigned char>(bytes[2 * k]);
      const auto second = static_cast<unsigned char>(bytes[2 * k + 1]);
      wide[k] = static_cast<wchar_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    }
    size_t taken = count * 2;
    size_t units = count;
    // A high surrogate at the end waits for its low one.
    if (!final && units > 0 && wide[units - 1] >= 0xD800 && wide[units - 1] <= 0xDBFF) {
      --units;
      taken -= 2;
    }
    // A surrogate without its partner is no character.
    for (size_t k = 0; k < units; ++k) {
      const bool high = wide[k] >= 0xD800 && wide[k] <= 0xDBFF;
      const bool low = wide[k] >= 0xDC00 && wide[k] <= 0xDFFF;
      if (high && k + 1 < units && wide[k + 1] >= 0xDC00 && wide[k + 1] <= 0xDFFF) {
        ++k;
      } else if (high || low) {
        wide[k] = 0xFFFD;
      }
    }
    for (size_t k = 0; k < units; k += INT_MAX / 2) {
      AppendWide(out, wide.data() + k, static_cast<int>(std::min<size_t>(units - k, INT_MAX / 2)));
    }
    if (final && taken < bytes.size()) {
      out.append(kReplacement);  // an odd byte at the end
      taken = bytes.size();
    }
    return taken;
  }
};

CodePageDecoder::CodePageDecoder(Encoding encoding) : state_(std::make_unique<State>()) {
  state_->encoding = encoding;
  UINT codePage = CodePageOf(encoding);
  // Without GB18030's own code page (Wine has none), its two-byte characters,
  // those of GBK, are still read.
  if (codePage == kGb18030CodePage && !IsValidCodePage(codePage)) codePage = kGbkCodePage;
  if (codePage == 1200 || (codePage != kNoCodePage && IsValidCodePage(codePage))) {
    state_->codePage = codePage;
  }
}

CodePageDecoder::~CodePageDecoder() = default;

bool CodePageDecoder::Valid() const { return state_->codePage != kNoCodePage; }

size_t CodePageDecoder::Decode(std::string_view bytes, bool final, std::string& out) {
  if (!Valid()) return 0;
  if (state_->codePage == 1200) return state_->DecodeUtf16(bytes, final, out);
  return state_->DecodeCodePage(bytes, final, out);
}

Encoding SystemLegacyEncoding() {
  // The system locale's ANSI code page, not the program's own (UTF-8 by its
  // manifest), which GetACP() reports.
  wchar_t locale[LOCALE_NAME_MAX_LENGTH] = {};
  wchar_t digits[8] = {};
  if (GetSystemDefaultLocaleName(locale, LOCALE_NAME_MAX_LENGTH) > 0 &&
      GetLocaleInfoEx(locale, LOCALE_IDEFAULTANSICODEPAGE, digits, 8) > 0) {
    const UINT codePage = static_cast<UINT>(std::wcstoul(digits, nullptr, 10));
    for (int k = 0; k <= static_cast<int>(kLastEncoding); ++k) {
      const auto encoding = static_cast<Encoding>(k);
      if (encoding != Encoding::kUtf8 && CodePageOf(encoding) == codePage) return encoding;
    }
  }
  return Encoding::kWindows1252;
}

}  // namespace sl
