// The readers behind DocumentParser, one a format. Each takes the decoded
// document's bytes (after any gzip layer and leading blanks) in pieces.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "sitemap/entry.h"

namespace sl {

// The longest text an address or other field may have.
inline constexpr size_t kMaxFieldLength = 64 * 1024;

class FormatReader {
 public:
  virtual ~FormatReader() = default;
  // False once the document has failed; `error` then says why.
  virtual bool Put(std::span<const uint8_t> bytes, std::string& error) = 0;
  virtual bool End(std::string& error) = 0;
  virtual DocumentKind Kind() const = 0;
};

// `linesSkipped`: line breaks that came before the bytes the reader gets,
// counted into the line numbers it reports.
// `addressesOnly`: the other fields of an entry are left empty.
std::unique_ptr<FormatReader> MakeXmlReader(DocumentSink& sink, uint64_t linesSkipped,
                                            bool addressesOnly);
std::unique_ptr<FormatReader> MakeTextReader(DocumentSink& sink, uint64_t linesSkipped);

// The text without blanks (space, tab, CR, LF) at either end.
std::string_view TrimBlanks(std::string_view text);

// An address as the output carries it: blanks trimmed, and control bytes
// inside it (a line break in a CDATA section, say) written as %XX, so that an
// address is always one line of output.
void AssignAddress(std::string& out, std::string_view text);

}  // namespace sl
