// Documents decoded by the C library's iconv.
#include <errno.h>
#include <iconv.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "system/codepage_decoder.h"

namespace sl {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The name iconv knows each encoding by: its usual one, but the Windows code
// page where that is the encoding in practice (GBK with the euro sign, Big5,
// Shift_JIS and EUC-KR with Microsoft's additions), so that both systems read
// a document alike.
std::string IconvName(Encoding encoding) {
  switch (encoding) {
    case Encoding::kGbk:
      return "CP936";
    case Encoding::kBig5:
      return "CP950";
    case Encoding::kShiftJis:
      return "CP932";
    case Encoding::kEucKr:
      return "CP949";
    case Encoding::kMacCyrillic:
      return "MAC-CYRILLIC";
    default:
      return std::string(EncodingName(encoding));
  }
}

struct LanguageCodePage {
  std::string_view language;  // "zh", or language and territory "zh_TW"
  Encoding encoding;
};

// The code page Windows gives each language, for a locale whose character
// set is UTF-8 and tells nothing; the first row that fits counts.
constexpr LanguageCodePage kLanguageCodePages[] = {
    {"zh_TW", Encoding::kBig5},     {"zh_HK", Encoding::kBig5},     {"zh_MO", Encoding::kBig5},
    {"zh", Encoding::kGbk},         {"ja", Encoding::kShiftJis},    {"ko", Encoding::kEucKr},
    {"th", Encoding::kWindows874},  {"cs", Encoding::kWindows1250}, {"sk", Encoding::kWindows1250},
    {"pl", Encoding::kWindows1250}, {"hu", Encoding::kWindows1250}, {"sl", Encoding::kWindows1250},
    {"hr", Encoding::kWindows1250}, {"bs", Encoding::kWindows1250}, {"ro", Encoding::kWindows1250},
    {"sq", Encoding::kWindows1250}, {"ru", Encoding::kWindows1251}, {"uk", Encoding::kWindows1251},
    {"be", Encoding::kWindows1251}, {"bg", Encoding::kWindows1251}, {"mk", Encoding::kWindows1251},
    {"sr", Encoding::kWindows1251}, {"kk", Encoding::kWindows1251}, {"ky", Encoding::kWindows1251},
    {"tt", Encoding::kWindows1251}, {"mn", Encoding::kWindows1251}, {"tg", Encoding::kWindows1251},
    {"el", Encoding::kWindows1253}, {"tr", Encoding::kWindows1254}, {"az", Encoding::kWindows1254},
    {"he", Encoding::kWindows1255}, {"iw", Encoding::kWindows1255}, {"yi", Encoding::kWindows1255},
    {"ar", Encoding::kWindows1256}, {"fa", Encoding::kWindows1256}, {"ur", Encoding::kWindows1256},
    {"ps", Encoding::kWindows1256}, {"ug", Encoding::kWindows1256}, {"et", Encoding::kWindows1257},
    {"lv", Encoding::kWindows1257}, {"lt", Encoding::kWindows1257}, {"vi", Encoding::kWindows1258},
};

}  // namespace

struct CodePageDecoder::State {
  iconv_t converter = reinterpret_cast<iconv_t>(-1);
  // A byte sequence that is no character is passed over one unit at a time.
  size_t unit = 1;
};

CodePageDecoder::CodePageDecoder(Encoding encoding) : state_(std::make_unique<State>()) {
  state_->converter = iconv_open("UTF-8", IconvName(encoding).c_str());
  if (encoding == Encoding::kUtf16Le || encoding == Encoding::kUtf16Be) state_->unit = 2;
}

CodePageDecoder::~CodePageDecoder() {
  if (Valid()) iconv_close(state_->converter);
}

bool CodePageDecoder::Valid() const { return state_->converter != reinterpret_cast<iconv_t>(-1); }

size_t CodePageDecoder::Decode(std::string_view bytes, bool final, std::string& out) {
  if (!Valid()) return 0;
  char* in = const_cast<char*>(bytes.data());  // iconv's signature; it does not write there
  size_t inLeft = bytes.size();
  char buffer[16 * 1024];
  while (inLeft > 0) {
    char* next = buffer;
    size_t room = sizeof buffer;
    const size_t result = iconv(state_->converter, &in, &inLeft, &next, &room);
    out.append(buffer, static_cast<size_t>(next - buffer));
    if (result != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    if (errno == EINVAL && !final) break;  // a character cut off: it waits for its end
    // No character here (or a cut one at the very end): one U+FFFD for a
    // unit, and on after it.
    out.append(kReplacement);
    const size_t skip = std::min(state_->unit, inLeft);
    in += skip;
    inLeft -= skip;
    iconv(state_->converter, nullptr, nullptr, nullptr, nullptr);
  }
  return bytes.size() - inLeft;
}

Encoding SystemLegacyEncoding() {
  // The locale's name, as setlocale() would read it: language_TERRITORY.codeset@modifier.
  std::string_view name;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) {
      name = value;
      break;
    }
  }
  name = name.substr(0, name.find('@'));
  const size_t dot = name.find('.');
  if (dot != std::string_view::npos) {
    const std::optional<Encoding> codeset = EncodingForCodeset(name.substr(dot + 1));
    if (codeset && *codeset != Encoding::kUtf8 && *codeset != Encoding::kUtf16Le &&
        *codeset != Encoding::kUtf16Be) {
      return *codeset;
    }
    name = name.substr(0, dot);
  }
  for (const LanguageCodePage& row : kLanguageCodePages) {
    if (name == row.language ||
        (name.starts_with(row.language) && name.size() > row.language.size() &&
         name[row.language.size()] == '_' && row.language.find('_') == std::string_view::npos)) {
      return row.encoding;
    }
  }
  return Encoding::kWindows1252;
}

}  // namespace sl
