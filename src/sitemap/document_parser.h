// Reads one sitemap document as its bytes arrive, whatever its format: an
// XML urlset or sitemap index (any namespace prefix or none), a plain-text
// list of addresses, an RSS 2.0 or Atom feed; gzip-compressed or not. The
// format is known from the content alone: gzip by its magic bytes, XML by its
// first non-blank character, the kind of XML by its root element. Entries go
// to the sink as soon as each is complete, so memory does not grow with the
// number of addresses.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sitemap/address.h"
#include "sitemap/entry.h"
#include "system/document_encoding.h"

namespace sl {

class DocumentParser {
 public:
  // `maxSize`: the most bytes the document may have once decompressed; the
  // bytes beyond it are not read and the document fails. With `addressesOnly`
  // the entries carry their address alone (less work for a plain list).
  // `address`: where the document came from, against which its relative
  // addresses are read; a local file has none, and its relative page
  // addresses are skipped.
  DocumentParser(DocumentSink& sink, uint64_t maxSize, bool addressesOnly = false,
                 std::optional<HttpAddress> address = std::nullopt);
  ~DocumentParser();
  DocumentParser(const DocumentParser&) = delete;
  DocumentParser& operator=(const DocumentParser&) = delete;

  // Whether a page's images, videos, news and alternates are read (they are
  // unless told otherwise, and never with `addressesOnly`); before the first
  // byte.
  void SetExtensions(bool read);

  // The Content-Type of the response that carries the document, before its
  // first byte: its charset names the encoding when the document does not.
  void SetContentType(std::string_view value);

  // The next bytes of the document. False once the document has failed:
  // the entries before the fault have gone to the sink, Error() says why.
  bool Feed(std::span<const uint8_t> bytes);
  // The end of the document: false when it is incomplete or empty.
  bool Finish();

  const std::string& Error() const;
  // What gave no address so far (see DescribeSkipped for the note).
  const SkippedEntries& Skipped() const;
  DocumentKind Kind() const;
  // The namespace of an XML document's root element; nothing when it has
  // none declared (or is no XML).
  const std::optional<std::string>& RootNamespace() const;
  // What to tell of the document's encoding (read in the system's code page,
  // or as UTF-8 for want of one the program reads); empty when nothing.
  std::string EncodingNote() const;
  bool Compressed() const;
  // Bytes of the document after decompression, so far, and as they came.
  uint64_t DecodedSize() const;
  uint64_t RawSize() const;
  // The encoding the document was read in, once its first bytes have come.
  const std::optional<EncodingChoice>& Encoding() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace sl
