// The system's own converters from the encodings of documents into UTF-8:
// the C library's iconv on Linux, MultiByteToWideChar with the matching code
// page on Windows. One file per platform beside this one.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "system/document_encoding.h"

namespace sl {

class CodePageDecoder {
 public:
  explicit CodePageDecoder(Encoding encoding);
  ~CodePageDecoder();
  CodePageDecoder(const CodePageDecoder&) = delete;
  CodePageDecoder& operator=(const CodePageDecoder&) = delete;

  // False when this system has no converter for the encoding.
  bool Valid() const;

  // Decodes the characters at the start of `bytes` onto the end of `out` as
  // UTF-8 and returns how many bytes they took. A byte sequence that is no
  // character becomes U+FFFD. Unless `final`, a character cut off at the end
  // is left undecoded for the next call, with the bytes that follow it.
  size_t Decode(std::string_view bytes, bool final, std::string& out);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// The legacy code page of the user's system, in which a document that is not
// UTF-8 and names no encoding is read. Windows: the ANSI code page of the
// system's locale (the program's own is UTF-8). Linux: the locale's character
// set, or, for a UTF-8 locale, the code page Windows gives its language;
// windows-1252 when the locale names neither.
Encoding SystemLegacyEncoding();

}  // namespace sl
