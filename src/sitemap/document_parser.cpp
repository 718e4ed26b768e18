#include "sitemap/document_parser.h"

#include <algorithm>
#include <vector>

#include "sitemap/formats.h"
#include "sitemap/gzip_stream.h"
#include "system/document_encoding.h"

namespace sl {

namespace {

// A gzip member holding another gzip member is read too (a .gz file sent
// with a gzip content encoding); deeper nesting is refused.
constexpr int kMaxGzipLayers = 2;
// What gzip headers and stored blocks may add to a document's size.
constexpr uint64_t kGzipSlack = 64 * 1024;

std::string SizeError(uint64_t maxSize) {
  return "larger than the size limit of " + std::to_string(maxSize) + " bytes";
}

bool IsBlank(uint8_t byte) { return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n'; }

}  // namespace

const char* DocumentKindName(DocumentKind kind) {
  switch (kind) {
    case DocumentKind::kUrlSet:
      return "urlset";
    case DocumentKind::kSitemapIndex:
      return "sitemapindex";
    case DocumentKind::kText:
      return "text";
    case DocumentKind::kRss:
      return "rss";
    case DocumentKind::kAtom:
      return "atom";
    case DocumentKind::kUnknown:
      break;
  }
  return "unknown";
}

// One layer of the document: it waits for enough bytes to tell gzip from
// anything else, then hands the bytes to a gzip stream (whose output goes to
// the next layer) or, at the innermost layer, to the reader of the format.
struct DocumentParser::Impl {
  struct Layer {
    std::vector<uint8_t> head;  // bytes held until the layer knows what it carries
    std::unique_ptr<GzipStream> gzip;
    bool decided = false;
  };

  DocumentSink& sink;
  EntryCheck check;
  const uint64_t maxSize;
  const bool addressesOnly;
  bool extensions = true;
  std::vector<Layer> layers;
  std::unique_ptr<FormatReader> reader;
  std::string error;
  bool failed = false;
  bool compressed = false;
  uint64_t decoded = 0;
  uint64_t raw = 0;
  // Before the format is known: the line breaks among the leading blanks.
  uint64_t leadingLines = 0;
  // The document's characters turn into UTF-8 here, before any reader sees them.
  std::string contentType;
  std::unique_ptr<DocumentDecoder> characters;

  Impl(DocumentSink& s, uint64_t limit, bool locOnly, std::optional<HttpAddress> address)
      : sink(s), check(std::move(address)), maxSize(limit), addressesOnly(locOnly) {
    // Layers are never moved: a gzip stream calls into the next one while it runs.
    layers.reserve(kMaxGzipLayers + 1);
    layers.resize(1);
  }

  bool Fail(std::string why) {
    if (!failed) error = std::move(why);
    failed = true;
    return false;
  }

  bool Put(size_t depth, std::span<const uint8_t> bytes) {
    if (failed) return false;
    Layer& layer = layers[depth];
    if (!layer.decided) {
      layer.head.insert(layer.head.end(), bytes.begin(), bytes.end());
      if (layer.head.size() < 2) return true;
      return Decide(depth);
    }
    if (layer.gzip) {
      if (!layer.gzip->Put(bytes)) return failed ? false : Fail(layer.gzip->Error());
      return !failed;
    }
    return Content(bytes);
  }

  bool Decide(size_t depth) {
    Layer& layer = layers[depth];
    layer.decided = true;
    std::vector<uint8_t> head = std::move(layer.head);
    layer.head.clear();
    if (StartsWithGzipMagic(head)) {
      if (depth >= kMaxGzipLayers) return Fail("gzip: compressed more than twice");
      compressed = true;
      layers.resize(depth + 2);
      layers[depth].gzip = std::make_unique<GzipStream>(
          [this, depth](std::span<const uint8_t> out) { return Put(depth + 1, out); });
      return Put(depth, head);
    }
    return Content(head);
  }

  bool End(size_t depth) {
    if (failed) return false;
    Layer& layer = layers[depth];
    if (!layer.decided) {
      if (!layer.head.empty()) {
        layer.decided = true;
        std::vector<uint8_t> head = std::move(layer.head);
        if (!Content(head)) return false;
      }
      return EndContent();
    }
    if (layer.gzip) {
      if (!layer.gzip->End()) return failed ? false : Fail(layer.gzip->Error());
      return End(depth + 1);
    }
    return EndContent();
  }

  // The document's own bytes, decompressed.
  bool Content(std::span<const uint8_t> bytes) {
    if (failed) return false;
    bool overflow = false;
    if (decoded + bytes.size() > maxSize) {
      bytes = bytes.first(static_cast<size_t>(maxSize - decoded));
      overflow = true;
    }
    decoded += bytes.size();
    if (!bytes.empty()) {
      if (!characters) {
        characters = std::make_unique<DocumentDecoder>(
            [this](std::string_view utf8) {
              return Decoded(std::span(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size()));
            },
            CharsetOfContentType(contentType), true);
      }
      if (!characters->Put(
              std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
        return false;
      }
    }
    if (overflow) {
      return Fail(SizeError(maxSize));
    }
    return true;
  }

  // The document's characters, in UTF-8.
  bool Decoded(std::span<const uint8_t> bytes) {
    if (failed) return false;
    if (!reader) return Sniff(bytes);
    return reader->Put(bytes, error) || Fail(error);
  }

  // Picks the reader from the first bytes that are not blank, and gives it
  // the rest. A byte-order mark never comes here: the decoder took it.
  bool Sniff(std::span<const uint8_t> bytes) {
    std::span<const uint8_t> rest = bytes;
    if (!SkipBlanks(rest)) return true;
    return Choose(rest);
  }

  bool SkipBlanks(std::span<const uint8_t>& rest) {
    while (!rest.empty() && IsBlank(rest.front())) {
      if (rest.front() == '\n') ++leadingLines;
      rest = rest.subspan(1);
    }
    return !rest.empty();
  }

  bool Choose(std::span<const uint8_t> rest) {
    // "<": XML. Anything else is a list of addresses.
    const bool xml = rest[0] == '<';
    reader = xml ? MakeXmlReader(sink, check, leadingLines, addressesOnly, extensions)
                 : MakeTextReader(sink, check, leadingLines);
    return reader->Put(rest, error) || Fail(error);
  }

  bool EndContent() {
    if (characters && !characters->Finish()) return false;
    if (!reader) return Fail("the document is empty");
    return reader->End(error) || Fail(error);
  }
};

DocumentParser::DocumentParser(DocumentSink& sink, uint64_t maxSize, bool addressesOnly,
                               std::optional<HttpAddress> address)
    : impl_(std::make_unique<Impl>(sink, maxSize, addressesOnly, std::move(address))) {}

DocumentParser::~DocumentParser() = default;

bool DocumentParser::Feed(std::span<const uint8_t> bytes) {
  if (impl_->failed) return false;
  impl_->raw += bytes.size();
  // Compressed data well beyond the limit (deflate adds at most a few bytes
  // in 64 KB, and a header): it holds more than the limit, or else nothing
  // but empty members or padding, which would never end.
  const uint64_t compressedLimit = impl_->maxSize + impl_->maxSize / 1024 + kGzipSlack;
  if (impl_->compressed && impl_->raw > compressedLimit) {
    return impl_->Fail(SizeError(impl_->maxSize));
  }
  return impl_->Put(0, bytes);
}

bool DocumentParser::Finish() { return impl_->End(0); }

void DocumentParser::SetExtensions(bool read) { impl_->extensions = read; }

void DocumentParser::SetContentType(std::string_view value) {
  if (!impl_->characters) impl_->contentType = value;
}

std::string DocumentParser::EncodingNote() const {
  if (!impl_->characters || !impl_->characters->Choice()) return {};
  return sl::EncodingNote(*impl_->characters->Choice());
}

const std::string& DocumentParser::Error() const { return impl_->error; }

const SkippedEntries& DocumentParser::Skipped() const { return impl_->check.skipped; }

DocumentKind DocumentParser::Kind() const {
  return impl_->reader ? impl_->reader->Kind() : DocumentKind::kUnknown;
}

bool DocumentParser::Compressed() const { return impl_->compressed; }

uint64_t DocumentParser::DecodedSize() const { return impl_->decoded; }

uint64_t DocumentParser::RawSize() const { return impl_->raw; }

const std::optional<EncodingChoice>& DocumentParser::Encoding() const {
  static const std::optional<EncodingChoice> kNone;
  return impl_->characters ? impl_->characters->Choice() : kNone;
}

const std::optional<std::string>& DocumentParser::RootNamespace() const {
  return impl_->check.rootNamespace;
}

}  // namespace sl
