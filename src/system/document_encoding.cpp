/*
 * Decides which encoding an XML document is in and hands its text on as UTF-8. The choice comes
 * from a byte-order mark, "<?" in 16-bit units, the declaration's encoding, a Content-Type
 * charset, or, when none names one, a sample from the first non-ASCII byte that is either UTF-8 or
 * the system's legacy code page. DocumentDecoder takes pieces through Put and then one Finish; its
 * Impl holds bytes in `held` until ChooseFromHead or LooksLikeUtf8 can decide, then decodes
 * through PassUtf8 or a CodePageDecoder. The output callback may refuse, which stops all later
 * calls. DocumentAsUtf8 runs the same steps on a whole document.
 */
#include "system/document_encoding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "system/codepage_decoder.h"
#include "text/text.h"

namespace sl {

namespace {

// How long the XML declaration may be looked for, and how much of a document
// that names no encoding is looked at, from its first non-ASCII byte, to tell
// UTF-8 from a legacy code page.
constexpr size_t kHeadLimit = 1024;
// Counted from the first non-ASCII byte, so a long ASCII prologue does not use it up: a first
// non-ASCII byte at offset 5000 gives a sample of offsets 5000 to 6023.
constexpr size_t kSampleLength = 1024;

// The UTF-8 form of the replacement character, emitted once for each ill-formed sequence.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// One entry of kLabels: a lowercase label and the encoding it names. EncodingForLabel compares it
// ignoring ASCII case, and EncodingForCodeset after dropping everything but letters and digits.
struct Label {
  std::string_view label;
  Encoding encoding;
};

// The labels browsers know for each encoding the program reads. ISO-8859-1,
// ASCII and ISO-8859-9 name the Windows code pages that extend them, and
// ISO-8859-11 names windows-874, as in browsers; GB2312 names GBK.
constexpr Label kLabels[] = {
    {"unicode-1-1-utf-8", Encoding::kUtf8},
    {"unicode11utf8", Encoding::kUtf8},
    {"unicode20utf8", Encoding::kUtf8},
    {"utf-8", Encoding::kUtf8},
    {"utf8", Encoding::kUtf8},
    {"x-unicode20utf8", Encoding::kUtf8},
    {"866", Encoding::kIbm866},
    {"cp866", Encoding::kIbm866},
    {"csibm866", Encoding::kIbm866},
    {"ibm866", Encoding::kIbm866},
    {"csisolatin2", Encoding::kIso8859_2},
    {"iso-8859-2", Encoding::kIso8859_2},
    {"iso-ir-101", Encoding::kIso8859_2},
    {"iso8859-2", Encoding::kIso8859_2},
    {"iso88592", Encoding::kIso8859_2},
    {"iso_8859-2", Encoding::kIso8859_2},
    {"iso_8859-2:1987", Encoding::kIso8859_2},
    {"l2", Encoding::kIso8859_2},
    {"latin2", Encoding::kIso8859_2},
    {"csisolatin3", Encoding::kIso8859_3},
    {"iso-8859-3", Encoding::kIso8859_3},
    {"iso-ir-109", Encoding::kIso8859_3},
    {"iso8859-3", Encoding::kIso8859_3},
    {"iso88593", Encoding::kIso8859_3},
    {"iso_8859-3", Encoding::kIso8859_3},
    {"iso_8859-3:1988", Encoding::kIso8859_3},
    {"l3", Encoding::kIso8859_3},
    {"latin3", Encoding::kIso8859_3},
    {"csisolatin4", Encoding::kIso8859_4},
    {"iso-8859-4", Encoding::kIso8859_4},
    {"iso-ir-110", Encoding::kIso8859_4},
    {"iso8859-4", Encoding::kIso8859_4},
    {"iso88594", Encoding::kIso8859_4},
    {"iso_8859-4", Encoding::kIso8859_4},
    {"iso_8859-4:1988", Encoding::kIso8859_4},
    {"l4", Encoding::kIso8859_4},
    {"latin4", Encoding::kIso8859_4},
    {"csisolatincyrillic", Encoding::kIso8859_5},
    {"cyrillic", Encoding::kIso8859_5},
    {"iso-8859-5", Encoding::kIso8859_5},
    {"iso-ir-144", Encoding::kIso8859_5},
    {"iso8859-5", Encoding::kIso8859_5},
    {"iso88595", Encoding::kIso8859_5},
    {"iso_8859-5", Encoding::kIso8859_5},
    {"iso_8859-5:1988", Encoding::kIso8859_5},
    {"arabic", Encoding::kIso8859_6},
    {"asmo-708", Encoding::kIso8859_6},
    {"csiso88596e", Encoding::kIso8859_6},
    {"csiso88596i", Encoding::kIso8859_6},
    {"csisolatinarabic", Encoding::kIso8859_6},
    {"ecma-114", Encoding::kIso8859_6},
    {"iso-8859-6", Encoding::kIso8859_6},
    {"iso-8859-6-e", Encoding::kIso8859_6},
    {"iso-8859-6-i", Encoding::kIso8859_6},
    {"iso-ir-127", Encoding::kIso8859_6},
    {"iso8859-6", Encoding::kIso8859_6},
    {"iso88596", Encoding::kIso8859_6},
    {"iso_8859-6", Encoding::kIso8859_6},
    {"iso_8859-6:1987", Encoding::kIso8859_6},
    {"csisolatingreek", Encoding::kIso8859_7},
    {"ecma-118", Encoding::kIso8859_7},
    {"elot_928", Encoding::kIso8859_7},
    {"greek", Encoding::kIso8859_7},
    {"greek8", Encoding::kIso8859_7},
    {"iso-8859-7", Encoding::kIso8859_7},
    {"iso-ir-126", Encoding::kIso8859_7},
    {"iso8859-7", Encoding::kIso8859_7},
    {"iso88597", Encoding::kIso8859_7},
    {"iso_8859-7", Encoding::kIso8859_7},
    {"iso_8859-7:1987", Encoding::kIso8859_7},
    {"sun_eu_greek", Encoding::kIso8859_7},
    {"csiso88598e", Encoding::kIso8859_8},
    {"csisolatinhebrew", Encoding::kIso8859_8},
    {"hebrew", Encoding::kIso8859_8},
    {"iso-8859-8", Encoding::kIso8859_8},
    {"iso-8859-8-e", Encoding::kIso8859_8},
    {"iso-ir-138", Encoding::kIso8859_8},
    {"iso8859-8", Encoding::kIso8859_8},
    {"iso88598", Encoding::kIso8859_8},
    {"iso_8859-8", Encoding::kIso8859_8},
    {"iso_8859-8:1988", Encoding::kIso8859_8},
    {"visual", Encoding::kIso8859_8},
    // The logical order of ISO-8859-8-I has the same bytes.
    {"csiso88598i", Encoding::kIso8859_8},
    {"iso-8859-8-i", Encoding::kIso8859_8},
    {"logical", Encoding::kIso8859_8},
    {"csisolatin6", Encoding::kIso8859_10},
    {"iso-8859-10", Encoding::kIso8859_10},
    {"iso-ir-157", Encoding::kIso8859_10},
    {"iso8859-10", Encoding::kIso8859_10},
    {"iso885910", Encoding::kIso8859_10},
    {"l6", Encoding::kIso8859_10},
    {"latin6", Encoding::kIso8859_10},
    {"iso-8859-13", Encoding::kIso8859_13},
    {"iso8859-13", Encoding::kIso8859_13},
    {"iso885913", Encoding::kIso8859_13},
    {"iso-8859-14", Encoding::kIso8859_14},
    {"iso8859-14", Encoding::kIso8859_14},
    {"iso885914", Encoding::kIso8859_14},
    {"csisolatin9", Encoding::kIso8859_15},
    {"iso-8859-15", Encoding::kIso8859_15},
    {"iso8859-15", Encoding::kIso8859_15},
    {"iso885915", Encoding::kIso8859_15},
    {"iso_8859-15", Encoding::kIso8859_15},
    {"l9", Encoding::kIso8859_15},
    {"iso-8859-16", Encoding::kIso8859_16},
    {"cskoi8r", Encoding::kKoi8R},
    {"koi", Encoding::kKoi8R},
    {"koi8", Encoding::kKoi8R},
    {"koi8-r", Encoding::kKoi8R},
    {"koi8_r", Encoding::kKoi8R},
    {"koi8-ru", Encoding::kKoi8U},
    {"koi8-u", Encoding::kKoi8U},
    {"csmacintosh", Encoding::kMacintosh},
    {"mac", Encoding::kMacintosh},
    {"macintosh", Encoding::kMacintosh},
    {"x-mac-roman", Encoding::kMacintosh},
    {"dos-874", Encoding::kWindows874},
    {"iso-8859-11", Encoding::kWindows874},
    {"iso8859-11", Encoding::kWindows874},
    {"iso885911", Encoding::kWindows874},
    {"tis-620", Encoding::kWindows874},
    {"windows-874", Encoding::kWindows874},
    {"cp1250", Encoding::kWindows1250},
    {"windows-1250", Encoding::kWindows1250},
    {"x-cp1250", Encoding::kWindows1250},
    {"cp1251", Encoding::kWindows1251},
    {"windows-1251", Encoding::kWindows1251},
    {"x-cp1251", Encoding::kWindows1251},
    {"ansi_x3.4-1968", Encoding::kWindows1252},
    {"ascii", Encoding::kWindows1252},
    {"cp1252", Encoding::kWindows1252},
    {"cp819", Encoding::kWindows1252},
    {"csisolatin1", Encoding::kWindows1252},
    {"ibm819", Encoding::kWindows1252},
    {"iso-8859-1", Encoding::kWindows1252},
    {"iso-ir-100", Encoding::kWindows1252},
    {"iso8859-1", Encoding::kWindows1252},
    {"iso88591", Encoding::kWindows1252},
    {"iso_8859-1", Encoding::kWindows1252},
    {"iso_8859-1:1987", Encoding::kWindows1252},
    {"l1", Encoding::kWindows1252},
    {"latin1", Encoding::kWindows1252},
    {"us-ascii", Encoding::kWindows1252},
    {"windows-1252", Encoding::kWindows1252},
    {"x-cp1252", Encoding::kWindows1252},
    {"cp1253", Encoding::kWindows1253},
    {"windows-1253", Encoding::kWindows1253},
    {"x-cp1253", Encoding::kWindows1253},
    {"cp1254", Encoding::kWindows1254},
    {"csisolatin5", Encoding::kWindows1254},
    {"iso-8859-9", Encoding::kWindows1254},
    {"iso-ir-148", Encoding::kWindows1254},
    {"iso8859-9", Encoding::kWindows1254},
    {"iso88599", Encoding::kWindows1254},
    {"iso_8859-9", Encoding::kWindows1254},
    {"iso_8859-9:1989", Encoding::kWindows1254},
    {"l5", Encoding::kWindows1254},
    {"latin5", Encoding::kWindows1254},
    {"windows-1254", Encoding::kWindows1254},
    {"x-cp1254", Encoding::kWindows1254},
    {"cp1255", Encoding::kWindows1255},
    {"windows-1255", Encoding::kWindows1255},
    {"x-cp1255", Encoding::kWindows1255},
    {"cp1256", Encoding::kWindows1256},
    {"windows-1256", Encoding::kWindows1256},
    {"x-cp1256", Encoding::kWindows1256},
    {"cp1257", Encoding::kWindows1257},
    {"windows-1257", Encoding::kWindows1257},
    {"x-cp1257", Encoding::kWindows1257},
    {"cp1258", Encoding::kWindows1258},
    {"windows-1258", Encoding::kWindows1258},
    {"x-cp1258", Encoding::kWindows1258},
    {"x-mac-cyrillic", Encoding::kMacCyrillic},
    {"x-mac-ukrainian", Encoding::kMacCyrillic},
    {"chinese", Encoding::kGbk},
    {"csgb2312", Encoding::kGbk},
    {"csiso58gb231280", Encoding::kGbk},
    {"gb2312", Encoding::kGbk},
    {"gb_2312", Encoding::kGbk},
    {"gb_2312-80", Encoding::kGbk},
    {"gbk", Encoding::kGbk},
    {"iso-ir-58", Encoding::kGbk},
    {"x-gbk", Encoding::kGbk},
    {"gb18030", Encoding::kGb18030},
    {"big5", Encoding::kBig5},
    {"big5-hkscs", Encoding::kBig5},
    {"cn-big5", Encoding::kBig5},
    {"csbig5", Encoding::kBig5},
    {"x-x-big5", Encoding::kBig5},
    {"cseucpkdfmtjapanese", Encoding::kEucJp},
    {"euc-jp", Encoding::kEucJp},
    {"x-euc-jp", Encoding::kEucJp},
    {"csshiftjis", Encoding::kShiftJis},
    {"ms932", Encoding::kShiftJis},
    {"ms_kanji", Encoding::kShiftJis},
    {"shift-jis", Encoding::kShiftJis},
    {"shift_jis", Encoding::kShiftJis},
    {"sjis", Encoding::kShiftJis},
    {"windows-31j", Encoding::kShiftJis},
    {"x-sjis", Encoding::kShiftJis},
    {"cseuckr", Encoding::kEucKr},
    {"csksc56011987", Encoding::kEucKr},
    {"euc-kr", Encoding::kEucKr},
    {"iso-ir-149", Encoding::kEucKr},
    {"korean", Encoding::kEucKr},
    {"ks_c_5601-1987", Encoding::kEucKr},
    {"ks_c_5601-1989", Encoding::kEucKr},
    {"ksc5601", Encoding::kEucKr},
    {"ksc_5601", Encoding::kEucKr},
    {"windows-949", Encoding::kEucKr},
    {"unicodefffe", Encoding::kUtf16Be},
    {"utf-16be", Encoding::kUtf16Be},
    {"csunicode", Encoding::kUtf16Le},
    {"iso-10646-ucs-2", Encoding::kUtf16Le},
    {"ucs-2", Encoding::kUtf16Le},
    {"unicode", Encoding::kUtf16Le},
    {"unicodefeff", Encoding::kUtf16Le},
    {"utf-16", Encoding::kUtf16Le},
    {"utf-16le", Encoding::kUtf16Le},
};

// The blanks allowed around the declaration, its pseudo-attributes, labels and Content-Type
// parameters.
bool IsAsciiBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Trims both ends; an all-blank input gives an empty view.
std::string_view TrimAsciiBlanks(std::string_view s) {
  while (!s.empty() && IsAsciiBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsAsciiBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Used to turn a UTF-16 label read from a single-byte declaration into UTF-8.
bool IsUtf16(Encoding encoding) {
  return encoding == Encoding::kUtf16Le || encoding == Encoding::kUtf16Be;
}

// ---- UTF-8 ----------------------------------------------------------------

bool InRange(uint8_t c, uint8_t low, uint8_t high) { return c >= low && c <= high; }

}  // namespace

// The length, 2 to 4, of the well-formed sequence at bytes[0], or minus the number of bytes to
// replace with one U+FFFD. `cut` is set when the input ended inside the sequence. bytes must not
// be empty; ASCII also gives -1, so callers skip ASCII runs first. Example: E2 82 at the end gives
// cut and -2; E2 41 gives -1, so only E2 is replaced and 41 is read again as ASCII.
int Utf8SequenceAt(std::string_view bytes, bool& cut) {
  cut = false;
  const auto c = static_cast<uint8_t>(bytes[0]);
  int length = 0;
  // Bounds of the second byte only; later bytes are always 80 to BF.
  uint8_t low = 0x80;
  uint8_t high = 0xBF;
  if (InRange(c, 0xC2, 0xDF)) {
    length = 2;
  } else if (InRange(c, 0xE0, 0xEF)) {
    length = 3;
    // A second byte below A0 would spell a character that fits in fewer bytes.
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;  // no surrogates
  } else if (InRange(c, 0xF0, 0xF4)) {
    length = 4;
    // Likewise, a second byte below 90 would spell a character that fits in three bytes.
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    // Continuation bytes, C0, C1, F5 to FF and ASCII start no sequence: one byte is replaced.
    return -1;
  }
  for (int k = 1; k < length; ++k) {
    if (static_cast<size_t>(k) >= bytes.size()) {
      cut = true;
      // The k bytes read so far are one bad sequence; byte k is looked at again as a possible
      // start.
      return -k;
    }
    const auto next = static_cast<uint8_t>(bytes[static_cast<size_t>(k)]);
    if (!(k == 1 ? InRange(next, low, high) : InRange(next, 0x80, 0xBF))) return -k;
  }
  return length;
}

namespace {

// The length of the ASCII run at the start of `bytes`, eight bytes at a time.
size_t AsciiRun(std::string_view bytes) {
  // i never passes bytes.size(), so the subtraction below cannot wrap.
  size_t i = 0;
  while (bytes.size() - i >= 8) {
    uint64_t word = 0;
    // memcpy reads eight bytes at any alignment; a high bit set in any of them ends the fast loop,
    // and the byte loop finds which.
    std::memcpy(&word, bytes.data() + i, 8);
    if ((word & 0x8080808080808080u) != 0) break;
    i += 8;
  }
  while (i < bytes.size() && static_cast<uint8_t>(bytes[i]) < 0x80) ++i;
  return i;
}

// Hands on the UTF-8 at the start of `bytes` in runs as they stand, with
// U+FFFD for each sequence that is no character; the bytes taken, or nothing
// once `emit` has said no. Unless `final`, a character cut off at the end is
// left.
template <typename Emit>
std::optional<size_t> PassUtf8(std::string_view bytes, bool final, Emit&& emit) {
  // Good bytes, ASCII and whole sequences, gather from `start` to `i` and go out as one run before
  // each replacement and at the end.
  size_t start = 0;  // of the run not yet handed on
  size_t i = 0;
  while (i < bytes.size()) {
    i += AsciiRun(bytes.substr(i));
    if (i == bytes.size()) break;
    bool cut = false;
    const int length = Utf8SequenceAt(bytes.substr(i), cut);
    if (length > 0) {
      i += static_cast<size_t>(length);
      continue;
    }
    // An unfinished sequence at the end of a piece that is not the last stops the scan at its
    // first byte, and the return value leaves it for the caller to hold. In the last piece it
    // becomes one replacement.
    if (cut && !final) break;
    if (i > start && !emit(bytes.substr(start, i - start))) return std::nullopt;
    if (!emit(kReplacement)) return std::nullopt;
    // Skips the bad bytes, e.g. 1 for a stray continuation byte or 2 for E2 82 followed by ASCII.
    i += static_cast<size_t>(-length);
    start = i;
  }
  if (i > start && !emit(bytes.substr(start, i - start))) return std::nullopt;
  // The count of bytes used; the caller keeps the bytes from here on.
  return i;
}

// Whether the bytes from the first non-ASCII byte of `bytes` on are UTF-8,
// judged on at most kSampleLength of them; nothing while too few have come.
std::optional<bool> LooksLikeUtf8(std::string_view bytes, bool atEnd) {
  // An all-ASCII input cannot tell yet; at its end it counts as UTF-8, since both readings agree.
  size_t i = AsciiRun(bytes);
  if (i == bytes.size()) {
    if (atEnd) return true;
    return std::nullopt;
  }
  const size_t first = i;
  const size_t sampleEnd = std::min(bytes.size(), first + kSampleLength);
  // Waits until kSampleLength bytes from the first non-ASCII one are in, unless the input has
  // ended.
  if (sampleEnd - first < kSampleLength && !atEnd) return std::nullopt;
  // The sample keeps the ASCII before `first`, and scanning goes on from `first`: with `first` 10
  // and 2000 bytes in, it stops at 1034. Any ill-formed sequence gives false.
  const std::string_view sample = bytes.substr(0, sampleEnd);
  while (i < sample.size()) {
    i += AsciiRun(sample.substr(i));
    if (i == sample.size()) break;
    bool cut = false;
    const int length = Utf8SequenceAt(sample.substr(i), cut);
    if (length < 0) return cut;  // a character cut off by the sample's end counts as one
    i += static_cast<size_t>(length);
  }
  return true;
}

// ---- The choice ------------------------------------------------------------

struct Mark {
  // The byte-order mark, which ChooseFromHead skips through markLength before decoding.
  std::string_view bytes;
  Encoding encoding;
};
// Tried in order; while a head that is not final could still grow into one of these,
// ChooseFromHead waits.
constexpr Mark kMarks[] = {
    {"\xEF\xBB\xBF", Encoding::kUtf8},
    {"\xFF\xFE", Encoding::kUtf16Le},
    {"\xFE\xFF", Encoding::kUtf16Be},
};

// XML's own sign of UTF-16 without a mark: "<?" in 16-bit units.
constexpr Mark kUnmarkedUtf16[] = {
    {std::string_view("<\0?\0", 4), Encoding::kUtf16Le},
    {std::string_view("\0<\0?", 4), Encoding::kUtf16Be},
};

// The value of the encoding pseudo-attribute of the declaration at the start
// of `text`, or nothing; `complete` is false while the declaration may not
// have come whole.
std::optional<std::string_view> DeclaredEncoding(std::string_view text, bool& complete) {
  // `complete` starts true and becomes false only where more bytes could still change the answer.
  complete = true;
  constexpr std::string_view kOpen = "<?xml";
  // A head shorter than "<?xml" waits only if it could still become one: "<?x" waits, "ab" does
  // not.
  if (text.size() < kOpen.size()) {
    complete = !kOpen.starts_with(text);
    return std::nullopt;
  }
  if (!text.starts_with(kOpen)) return std::nullopt;
  // The caller passes at most kHeadLimit bytes, so a declaration with no "?>" within them is never
  // read.
  const size_t end = text.find("?>");
  if (end == std::string_view::npos) {
    complete = false;
    return std::nullopt;
  }
  // Only the text between "<?xml" and "?>" is searched.
  std::string_view rest = text.substr(kOpen.size(), end - kOpen.size());
  // The pseudo-attributes: name, blanks, '=', blanks, a quoted value.
  for (;;) {
    // Each search resumes after the previous "encoding", so a match that is not a pseudo-attribute
    // name is passed over.
    size_t at = rest.find("encoding");
    if (at == std::string_view::npos) return std::nullopt;
    // "encoding" must follow a blank, so a longer name that ends in it does not count.
    const bool separate = at > 0 && IsAsciiBlank(rest[at - 1]);
    rest.remove_prefix(at + 8);
    std::string_view value = rest;
    while (!value.empty() && IsAsciiBlank(value.front())) value.remove_prefix(1);
    // No '=' after the name: it was not this pseudo-attribute, and the search goes on.
    if (!separate || value.empty() || value.front() != '=') continue;
    value.remove_prefix(1);
    while (!value.empty() && IsAsciiBlank(value.front())) value.remove_prefix(1);
    // An unquoted value, or an unclosed quote below, gives no encoding at all.
    if (value.empty() || (value.front() != '"' && value.front() != '\'')) return std::nullopt;
    const char quote = value.front();
    value.remove_prefix(1);
    const size_t close = value.find(quote);
    if (close == std::string_view::npos) return std::nullopt;
    return value.substr(0, close);
  }
}

// The choice made from the first bytes, or nothing while more are needed.
// `undeclared` is set when nothing named an encoding: the bytes then decide.
std::optional<EncodingChoice> ChooseFromHead(std::string_view head, bool final,
                                             std::string_view charset, bool unmarkedUtf16,
                                             bool& undeclared) {
  // Tried in turn: a mark, "<?" in 16-bit units, any '<' in 16-bit units when `unmarkedUtf16`
  // allows, the declaration, the Content-Type charset. The result is nothing only when `final` is
  // false, so with `final` there is always a choice.
  undeclared = false;
  EncodingChoice choice;
  for (const Mark& mark : kMarks) {
    if (head.starts_with(mark.bytes)) {
      choice.encoding = mark.encoding;
      choice.source = EncodingSource::kMark;
      choice.markLength = mark.bytes.size();
      return choice;
    }
    // For example a first byte that begins a two-byte mark: the second decides.
    if (!final && head.size() < mark.bytes.size() && mark.bytes.starts_with(head)) {
      return std::nullopt;
    }
  }
  for (const Mark& mark : kUnmarkedUtf16) {
    if (head.starts_with(mark.bytes)) {
      choice.encoding = mark.encoding;
      // No mark is skipped here, so the "<?" units are decoded as part of the text.
      choice.source = EncodingSource::kDeclaration;
      return choice;
    }
    if (!final && head.size() < mark.bytes.size() && mark.bytes.starts_with(head)) {
      return std::nullopt;
    }
  }
  if (unmarkedUtf16 && head.size() >= 2) {
    // Markup in 16-bit units without mark or declaration, as XML readers take it.
    if (head[0] == '<' && head[1] == '\0') {
      choice.encoding = Encoding::kUtf16Le;
      choice.source = EncodingSource::kDeclaration;
      return choice;
    }
    if (head[0] == '\0' && head[1] == '<') {
      choice.encoding = Encoding::kUtf16Be;
      choice.source = EncodingSource::kDeclaration;
      return choice;
    }
  }

  // Leading blanks are tolerated before the declaration, as before the markup.
  std::string_view text = head;
  while (!text.empty() && IsAsciiBlank(text.front())) text.remove_prefix(1);
  // Only blanks so far: the declaration may still follow.
  if (text.empty() && !final) return std::nullopt;
  bool complete = true;
  const std::optional<std::string_view> declared = DeclaredEncoding(text, complete);
  // A declaration still open waits for more bytes, unless `final`; Put also passes `final` once
  // kHeadLimit bytes are held.
  if (!complete && !final) return std::nullopt;
  if (declared) {
    // Kept even when the label is unknown, so the note can name it.
    choice.label = std::string(TrimAsciiBlanks(*declared));
    if (const std::optional<Encoding> named = EncodingForLabel(*declared)) {
      // A declaration of UTF-16 written in single bytes cannot be true: the
      // bytes are read as UTF-8.
      choice.encoding = IsUtf16(*named) ? Encoding::kUtf8 : *named;
      choice.source = EncodingSource::kDeclaration;
      return choice;
    }
    // An unknown declared label: the charset may still name a known encoding, but the label stays
    // the declared one.
    choice.unread = true;
  }
  charset = TrimAsciiBlanks(charset);
  if (!charset.empty()) {
    if (const std::optional<Encoding> named = EncodingForLabel(charset)) {
      choice.encoding = *named;
      choice.source = EncodingSource::kContentType;
      // The charset's name becomes the label only when the declaration has not already set one.
      if (!choice.unread) choice.label = std::string(charset);
      return choice;
    }
    if (!choice.unread) {
      choice.label = std::string(charset);
      choice.unread = true;
    }
  }
  // A name that was given but is unknown falls back to UTF-8.
  if (choice.unread) {
    choice.encoding = Encoding::kUtf8;
    choice.source = EncodingSource::kUtf8;
    return choice;
  }
  // Nothing named an encoding: the choice stays as constructed, and the caller samples the bytes.
  undeclared = true;
  return choice;
}

}  // namespace

// The name shown in notes for each encoding.
std::string_view EncodingName(Encoding encoding) {
  switch (encoding) {
    case Encoding::kUtf8:
      return "UTF-8";
    case Encoding::kUtf16Le:
      return "UTF-16LE";
    case Encoding::kUtf16Be:
      return "UTF-16BE";
    case Encoding::kGbk:
      return "GBK";
    case Encoding::kGb18030:
      return "GB18030";
    case Encoding::kBig5:
      return "Big5";
    case Encoding::kShiftJis:
      return "Shift_JIS";
    case Encoding::kEucJp:
      return "EUC-JP";
    case Encoding::kEucKr:
      return "EUC-KR";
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
      return "macintosh";
    case Encoding::kMacCyrillic:
      return "x-mac-cyrillic";
    case Encoding::kWindows874:
      return "windows-874";
    case Encoding::kWindows1250:
      return "windows-1250";
    case Encoding::kWindows1251:
      return "windows-1251";
    case Encoding::kWindows1252:
      return "windows-1252";
    case Encoding::kWindows1253:
      return "windows-1253";
    case Encoding::kWindows1254:
      return "windows-1254";
    case Encoding::kWindows1255:
      return "windows-1255";
    case Encoding::kWindows1256:
      return "windows-1256";
    case Encoding::kWindows1257:
      return "windows-1257";
    case Encoding::kWindows1258:
      return "windows-1258";
  }
  // Reached only by a value outside the enumerators.
  return "UTF-8";
}

// A linear search of kLabels, blanks trimmed and ASCII case ignored; nothing for an unknown or
// empty label.
std::optional<Encoding> EncodingForLabel(std::string_view label) {
  label = TrimAsciiBlanks(label);
  for (const Label& entry : kLabels) {
    if (EqualsIgnoringAsciiCase(entry.label, label)) return entry.encoding;
  }
  return std::nullopt;
}

// Looser than EncodingForLabel: only letters and digits count, letters lowercased, so "UTF-8",
// "utf8" and "Utf_8" all become "utf8", and "ISO8859-1" matches "iso-8859-1". A name with no
// letters or digits matches nothing; otherwise the first entry in kLabels that matches wins.
std::optional<Encoding> EncodingForCodeset(std::string_view codeset) {
  auto loose = [](std::string_view name) {
    std::string out;
    for (const char c : name) {
      if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) out += c;
      if (c >= 'A' && c <= 'Z') out += AsciiLower(c);
    }
    return out;
  };
  const std::string wanted = loose(codeset);
  if (wanted.empty()) return std::nullopt;
  for (const Label& entry : kLabels) {
    if (loose(entry.label) == wanted) return entry.encoding;
  }
  return std::nullopt;
}

// The value of the first parameter named charset, in any ASCII case, as a view into `contentType`;
// empty when there is none. Example: text/xml; Charset="UTF-8" gives UTF-8.
std::string_view CharsetOfContentType(std::string_view contentType) {
  // type/subtype, then parameters: ; name=value, a value maybe quoted.
  size_t at = contentType.find(';');
  while (at != std::string_view::npos && at < contentType.size()) {
    ++at;
    const size_t equals = contentType.find_first_of("=;", at);
    if (equals == std::string_view::npos) break;
    // A segment with no '=' is skipped up to its ';'.
    if (contentType[equals] == ';') {
      at = equals;
      continue;
    }
    const std::string_view name = TrimAsciiBlanks(contentType.substr(at, equals - at));
    size_t from = equals + 1;
    while (from < contentType.size() && IsAsciiBlank(contentType[from])) ++from;
    std::string_view value;
    // A quoted value runs to the next quote, with no escapes, and a ';' inside it is passed over.
    // An unclosed quote takes the rest and ends the scan.
    if (from < contentType.size() && contentType[from] == '"') {
      const size_t close = contentType.find('"', from + 1);
      value =
          contentType.substr(from + 1, close == std::string_view::npos ? close : close - from - 1);
      at = close == std::string_view::npos ? close : contentType.find(';', close);
    } else {
      const size_t end = contentType.find(';', from);
      value = TrimAsciiBlanks(
          contentType.substr(from, end == std::string_view::npos ? end : end - from));
      at = end;
    }
    if (EqualsIgnoringAsciiCase(name, "charset")) return value;
  }
  return {};
}

// A note only for a named encoding that is not read, or for a guess from the system's code page;
// empty otherwise.
std::string EncodingNote(const EncodingChoice& choice) {
  if (choice.unread) {
    return "the encoding \"" + choice.label +
           "\" is not one this program reads here; read as UTF-8";
  }
  if (choice.source == EncodingSource::kSystem) {
    return "names no encoding and is not UTF-8; read as " +
           std::string(EncodingName(choice.encoding)) + ", the code page of this system";
  }
  return {};
}

// ---- The decoder -----------------------------------------------------------

struct DocumentDecoder::Impl {
  // Put moves through these stages in order; once at kDecoding every later byte is decoded with
  // the chosen encoding.
  enum class Stage { kHead, kUndeclared, kDecoding };

  // Receives UTF-8 runs; false from it stops the decoder for good.
  Output output;
  // The Content-Type charset, weighed only when no mark or known declaration decides.
  std::string charset;
  bool unmarkedUtf16 = false;
  Stage stage = Stage::kHead;
  // kHead: the first bytes; kUndeclared: the bytes from the first non-ASCII
  // one on; kDecoding: a character cut off at the end of the last piece.
  std::string held;
  // Set only by Start, so it stays empty while bytes are held.
  std::optional<EncodingChoice> choice;
  std::unique_ptr<CodePageDecoder> system;  // none for UTF-8
  // Reused for each piece the code-page decoder converts.
  std::string decoded;
  bool stopped = false;

  // Empty runs are not handed on, and once stopped nothing is.
  bool Emit(std::string_view utf8) {
    if (!stopped && !utf8.empty() && !output(utf8)) stopped = true;
    return !stopped;
  }

  // The encoding is known: from here on every byte is decoded.
  void Start(EncodingChoice chosen) {
    // A code-page decoder that is not Valid leaves the bytes to be read as UTF-8, and the choice
    // records the encoding as not read, naming it.
    if (chosen.encoding != Encoding::kUtf8) {
      system = std::make_unique<CodePageDecoder>(chosen.encoding);
      if (!system->Valid()) {
        system.reset();
        if (chosen.label.empty()) chosen.label = std::string(EncodingName(chosen.encoding));
        chosen.unread = true;
        chosen.encoding = Encoding::kUtf8;
        chosen.markLength = 0;
      }
    }
    choice = std::move(chosen);
    stage = Stage::kDecoding;
  }

  bool Decode(std::string_view bytes, bool final) {
    if (stopped) return false;
    // Bytes held from the last piece, a cut character, come first.
    std::string joined;
    if (!held.empty()) {
      joined = std::move(held) + std::string(bytes);
      held.clear();
      bytes = joined;
    }
    size_t taken = 0;
    if (!system) {
      const std::optional<size_t> passed =
          PassUtf8(bytes, final, [this](std::string_view run) { return Emit(run); });
      if (!passed) return false;
      taken = *passed;
    } else {
      decoded.clear();
      // taken counts the bytes the code-page decoder used; the rest is held.
      taken = system->Decode(bytes, final, decoded);
      if (!Emit(decoded)) return false;
    }
    // The unused tail, a character cut off at the end, waits for the next piece.
    held.assign(bytes.substr(taken));
    return true;
  }

  bool Undeclared(std::string_view bytes, bool final) {
    // held is empty until the first non-ASCII byte has come.
    if (held.empty()) {
      // ASCII reads the same in UTF-8 and in every legacy code page: it goes
      // on at once, and only what follows the first other byte waits.
      const size_t ascii = AsciiRun(bytes);
      if (!Emit(bytes.substr(0, ascii))) return false;
      bytes.remove_prefix(ascii);
      // All ASCII so far: nothing needs to wait.
      if (bytes.empty() && !final) return true;
    }
    held.append(bytes);
    // Decided on held, which starts at the first non-ASCII byte.
    const std::optional<bool> utf8 = LooksLikeUtf8(held, final);
    if (!utf8) return true;
    EncodingChoice chosen;
    if (!*utf8) {
      // Not UTF-8: the bytes are read in the system's legacy code page, and EncodingNote says so.
      chosen.encoding = SystemLegacyEncoding();
      chosen.source = EncodingSource::kSystem;
    }
    Start(std::move(chosen));
    // The sample is decoded in full with the chosen encoding, since nothing of it has been output
    // yet.
    std::string sample = std::move(held);
    held.clear();
    return Decode(sample, final);
  }

  bool Put(std::string_view bytes, bool final) {
    if (stopped) return false;
    if (stage == Stage::kHead) {
      held.append(bytes);
      bool undeclared = false;
      // At most kHeadLimit bytes are looked at, and holding that many counts as final, so an open
      // declaration or a long run of blanks cannot hold bytes without end.
      std::optional<EncodingChoice> chosen =
          ChooseFromHead(std::string_view(held).substr(0, kHeadLimit),
                         final || held.size() >= kHeadLimit, charset, unmarkedUtf16, undeclared);
      if (!chosen) return true;
      // Every held byte goes on, those past kHeadLimit too.
      std::string head = std::move(held);
      held.clear();
      if (undeclared) {
        stage = Stage::kUndeclared;
        // Undeclared gets the whole head, so its leading ASCII is output at once.
        return Undeclared(head, final);
      }
      const size_t mark = chosen->markLength;
      Start(std::move(*chosen));
      // The mark itself is not output.
      return Decode(std::string_view(head).substr(std::min(mark, head.size())), final);
    }
    if (stage == Stage::kUndeclared) return Undeclared(bytes, final);
    return Decode(bytes, final);
  }
};

// contentTypeCharset is copied, so the caller's view may end before the decoder does.
DocumentDecoder::DocumentDecoder(Output output, std::string_view contentTypeCharset,
                                 bool unmarkedUtf16)
    : impl_(std::make_unique<Impl>()) {
  impl_->output = std::move(output);
  impl_->charset = std::string(contentTypeCharset);
  impl_->unmarkedUtf16 = unmarkedUtf16;
}

DocumentDecoder::~DocumentDecoder() = default;

// False once the output has refused a run.
bool DocumentDecoder::Put(std::string_view bytes) { return impl_->Put(bytes, false); }

// A last, empty piece marked final: a cut sequence held at the end becomes one replacement, and a
// head too short to decide is decided now.
bool DocumentDecoder::Finish() { return impl_->Put({}, true); }

// Empty while the encoding is still undecided.
const std::optional<EncodingChoice>& DocumentDecoder::Choice() const { return impl_->choice; }

// Nothing when the document can be read as UTF-8 as it stands, a document with a UTF-8 mark or an
// unknown label included; otherwise its text converted to UTF-8.
std::optional<std::string> DocumentAsUtf8(std::string_view document,
                                          std::string_view contentTypeCharset) {
  bool undeclared = false;
  // final is true, so a choice is always returned.
  std::optional<EncodingChoice> choice =
      ChooseFromHead(document.substr(0, kHeadLimit), true, contentTypeCharset, false, undeclared);
  if (undeclared ? LooksLikeUtf8(document, true).value_or(true)
                 : choice->encoding == Encoding::kUtf8) {
    return std::nullopt;
  }
  std::string text;
  DocumentDecoder decoder(
      [&text](std::string_view utf8) {
        text.append(utf8);
        return true;
      },
      contentTypeCharset);
  // The output never refuses, so the results of Put and Finish need no check.
  decoder.Put(document);
  decoder.Finish();
  // The decoder reads as UTF-8 when its code-page decoder is not Valid: then the document is left
  // as it stands too.
  if (decoder.Choice() && decoder.Choice()->encoding == Encoding::kUtf8) return std::nullopt;
  return text;
}

}  // namespace sl
