// The readers behind DocumentParser, one a format. Each takes the decoded
// document's bytes (after any gzip layer and leading blanks) in pieces.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "sitemap/address.h"
#include "sitemap/entry.h"

namespace sl {

// The longest text an address or other field may have.
inline constexpr size_t kMaxFieldLength = 64 * 1024;
// What one page's images, videos, news and alternates may hold together
// (their text, and a little for each): the rest is left out and counted, so
// that memory stays bounded per page whatever a document repeats.
inline constexpr size_t kMaxExtensionBytes = 1 << 20;

// What the readers do with the addresses they find: page addresses resolved
// against the document's address (or an xml:base) and kept only when they are
// http or https, child sitemaps resolved where there is a base; everything
// skipped is counted for the document's note.
class EntryCheck {
 public:
  explicit EntryCheck(std::optional<HttpAddress> documentAddress)
      : document_(std::move(documentAddress)) {}

  enum class Verdict { kPage, kNotHttp, kNoBase };

  // The document's own address, if it has one.
  const HttpAddress* Document() const { return document_ ? &*document_ : nullptr; }
  // A page's address (trimmed) made absolute against `base`, and whether it
  // is kept: Skip() counts it when it is not.
  Verdict Page(std::string& loc, const HttpAddress* base);
  void Skip(Verdict verdict);
  // A child sitemap's address made absolute where there is a base; whatever
  // it is, the caller decides whether it can be read.
  void Sitemap(std::string& loc, const HttpAddress* base) const;
  void NoAddress() { ++skipped.noAddress; }
  void JunkLine(uint64_t line);
  void Overlong(uint64_t line, uint64_t column);
  void IncompleteExtension(uint64_t line);
  void ExtensionOverLimit(uint64_t line);

  SkippedEntries skipped;
  // The namespace an XML document's root element is in (bound to its prefix,
  // or the default one); nothing when none is declared for it.
  std::optional<std::string> rootNamespace;

 private:
  std::optional<HttpAddress> document_;
  std::string resolved_;
};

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
// `addressesOnly`: the other fields of an entry (extensions included) are
// left empty; `extensions`: a page's extensions are read (not with
// `addressesOnly`).
std::unique_ptr<FormatReader> MakeXmlReader(DocumentSink& sink, EntryCheck& check,
                                            uint64_t linesSkipped, bool addressesOnly,
                                            bool extensions);
std::unique_ptr<FormatReader> MakeTextReader(DocumentSink& sink, EntryCheck& check,
                                             uint64_t linesSkipped);

// The text without blanks at either end: ASCII space, tab, CR, LF, and the
// Unicode spaces that copied text brings along (no-break, the spaces from
// U+2000 to U+200B, the ideographic space, a stray byte-order mark).
std::string_view TrimBlanks(std::string_view text);

// An address as the output carries it: blanks trimmed, and control bytes
// inside it (a line break in a CDATA section, say) written as %XX, so that an
// address is always one line of output.
void AssignAddress(std::string& out, std::string_view text);

}  // namespace sl
