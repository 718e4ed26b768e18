// The character encoding of a downloaded document and its conversion to
// UTF-8, the encoding of every text the program holds. The encoding is the
// first that applies: a byte-order mark; the encoding named by the XML
// declaration; the charset of the response's Content-Type; otherwise UTF-8,
// unless the bytes are not UTF-8, in which case they are taken in the legacy
// code page of the user's system. Labels are matched as browsers match them
// (case-insensitive, blanks trimmed, their aliases), and ISO-8859-1 and ASCII
// are read as windows-1252, as browsers read them.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sl {

enum class Encoding {
  kUtf8,
  kUtf16Le,
  kUtf16Be,
  kGbk,
  kGb18030,
  kBig5,
  kShiftJis,
  kEucJp,
  kEucKr,
  kIbm866,
  kIso8859_2,
  kIso8859_3,
  kIso8859_4,
  kIso8859_5,
  kIso8859_6,
  kIso8859_7,
  kIso8859_8,
  kIso8859_10,
  kIso8859_13,
  kIso8859_14,
  kIso8859_15,
  kIso8859_16,
  kKoi8R,
  kKoi8U,
  kMacintosh,
  kMacCyrillic,
  kWindows874,
  kWindows1250,
  kWindows1251,
  kWindows1252,
  kWindows1253,
  kWindows1254,
  kWindows1255,
  kWindows1256,
  kWindows1257,
  kWindows1258,
};
// The last of them, for a walk over every one.
inline constexpr Encoding kLastEncoding = Encoding::kWindows1258;

// The encoding's usual name: "UTF-8", "GBK", "Shift_JIS", "windows-1251".
std::string_view EncodingName(Encoding encoding);

// The encoding a label names ("utf8", " Latin1 ", "x-gbk", "ks_c_5601-1987"),
// or nothing for a label that names none the program reads.
std::optional<Encoding> EncodingForLabel(std::string_view label);

// The encoding a locale's character set names ("GB18030", "eucJP",
// "iso88595"), its letters compared without regard to case and its other
// characters ignored, as the C library compares them.
std::optional<Encoding> EncodingForCodeset(std::string_view codeset);

// The UTF-8 sequence at the start of `bytes`, whose first byte is 0x80 or
// above: its length when it is a whole character; otherwise, as a negative
// number, the length of its longest start that could begin one (at least 1),
// which stands for one U+FFFD. `cut` tells that the bytes ended inside a
// character that could still be whole.
int Utf8SequenceAt(std::string_view bytes, bool& cut);

// The charset parameter of a Content-Type value, unquoted; empty when it has
// none.
std::string_view CharsetOfContentType(std::string_view contentType);

// Where the encoding of a document came from.
enum class EncodingSource {
  kMark,         // a byte-order mark
  kDeclaration,  // the XML declaration
  kContentType,  // the charset of the response
  kUtf8,         // nothing named one, and the bytes are UTF-8
  kSystem,       // nothing named one, the bytes are not UTF-8: the system's legacy code page
};

struct EncodingChoice {
  Encoding encoding = Encoding::kUtf8;
  EncodingSource source = EncodingSource::kUtf8;
  // Bytes of the byte-order mark at the start, which are no text.
  size_t markLength = 0;
  // The label as the document or the response named it, if one did.
  std::string label;
  // The label names no encoding this program reads on this system: the
  // document is read as UTF-8.
  bool unread = false;
};

// What a program should say about the choice, or nothing when there is
// nothing to say (a document that is UTF-8, or that names what it is).
std::string EncodingNote(const EncodingChoice& choice);

// Turns a document's bytes, as they arrive, into UTF-8 text handed to
// `output` in pieces. Decides the encoding from the first bytes and the
// response's charset; holds back no more than it needs to: the first 1 KB
// while the XML declaration may still be coming, and, for a document that
// names no encoding, the first 1 KB after its first non-ASCII byte. Bytes
// the encoding cannot decode become U+FFFD; nothing else is lost, and a
// character split between two pieces is decoded whole.
class DocumentDecoder {
 public:
  // False from `output` stops the decoding.
  using Output = std::function<bool(std::string_view utf8)>;

  // With `unmarkedUtf16`, markup whose first or second byte is zero is taken
  // for UTF-16 even without a mark or declaration, as XML readers take it.
  explicit DocumentDecoder(Output output, std::string_view contentTypeCharset = {},
                           bool unmarkedUtf16 = false);
  ~DocumentDecoder();
  DocumentDecoder(const DocumentDecoder&) = delete;
  DocumentDecoder& operator=(const DocumentDecoder&) = delete;

  // False once `output` has said no.
  bool Put(std::string_view bytes);
  // The end of the document: what was held back goes out.
  bool Finish();

  // Known once the first bytes have come (at the latest after Finish).
  const std::optional<EncodingChoice>& Choice() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// A whole document as UTF-8, for a reader that has all of it at once.
// Nothing when the document is UTF-8 already: it is then to be taken as it
// is, byte for byte.
std::optional<std::string> DocumentAsUtf8(std::string_view document,
                                          std::string_view contentTypeCharset = {});

}  // namespace sl
