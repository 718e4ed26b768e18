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

// The name iconv knows each encoding by; the Windows code pages where the
// encoding is one in practice, so that both systems read a document alike.
const char* IconvName(Encoding encoding) {
  switch (encoding) {
    case Encoding::kUtf8:
      return "UTF-8";
    case Encoding::kUtf16Le:
      return "UTF-16LE";
    case Encoding::kUtf16Be:
      return "UTF-16BE";
    case Encoding::kGbk:
      return "CP936";
    case Encoding::kGb18030:
      return "GB18030";
    case Encoding::kBig5:
      return "CP950";
    case Encoding::kShiftJis:
      return "CP932";
    case Encoding::kEucJp:
      return "EUC-JP";
    case Encoding::kEucKr:
      return "CP949";
    case Encoding::kIbm866:
      return "IBM866";
    case Encoding::kIso8859_2:
      return "ISO-8859-2";
    case Encoding::kIso8859_3:
      return "ISO-8859-3";
    case Encoding::kIso8859_4:
      return "ISO-8859-4";
    case Encoding::kIso8859_5:
      return "ISO-8859-5";
    case Encoding::kIso8859_6:
      return "ISO-8859-6";
    case Encoding::kIso8859_7:
      return "ISO-8859-7";
    case Encoding::kIso8859_8:
      return "ISO-8859-8";
    case Encoding::kIso8859_10:
      return "ISO-8859-10";
    case Encoding::kIso8859_13:
      return "ISO-8859-13";
    case Encoding::kIso8859_14:
      return "ISO-8859-14";
    case Encoding::kIso8859_15:
      return "ISO-8859-15";
    case Encoding::kIso8859_16:
      return "ISO-8859-16";
    case Encoding::kKoi8R:
      return "KOI8-R";
    case Encoding::kKoi8U:
      return "KOI8-U";
    case Encoding::kMacintosh:
      return "MACINTOSH";
    case Encoding::kMacCyrillic:
      return "MAC-CYRILLIC";
    case Encoding::kWindows874:
      return "CP874";
    case Encoding::kWindows1250:
      return "CP1250";
    case Encoding::kWindows1251:
      return "CP1251";
    case Encoding::kWindows1252:
      return "CP1252";
    case Encoding::kWindows1253:
      return "CP1253";
    case Encoding::kWindows1254:
      return "CP1254";
    case Encoding::kWindows1255:
      return "CP1255";
    case Encoding::kWindows1256:
      return "CP1256";
    case Encoding::kWindows1257:
      return "CP1257";
    case Encoding::kWindows1258:
      return "CP1258";
  }
  return "UTF-8";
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
  state_->converter = iconv_open("UTF-8", IconvName(encoding));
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
