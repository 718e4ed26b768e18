// The sitemap reader the command-line program runs on every downloaded
// document: any bytes, in any pieces, gzipped or not, with or without the
// document's address. An address never holds a line break, a page address is
// always an absolute http or https one, and the pieces a document arrives in
// change nothing of what is read.
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "sitemap/address.h"
#include "sitemap/document_parser.h"
#include "sitemap/formats.h"

namespace sl::fuzz {
namespace {

class Recorder final : public DocumentSink {
 public:
  void Page(const SitemapEntry& e) override { Record('P', e); }
  void Sitemap(const SitemapEntry& e) override { Record('S', e); }
  std::vector<std::string> entries;
  bool pagesAbsolute = true;

 private:
  void Record(char kind, const SitemapEntry& e) {
    // An address is one line of output (the other fields are quoted or
    // escaped by the formats that carry them).
    SL_FUZZ_CHECK(e.loc.find_first_of("\r\n") == std::string::npos);
    SL_FUZZ_CHECK(!e.loc.empty());
    if (kind == 'P' && !IsHttpAddress(e.loc)) pagesAbsolute = false;
    std::string entry = kind + e.loc + '|' + e.lastmod + '|' + e.changefreq + '|' + e.priority;
    // A page's extensions: each image and video with its address, each
    // alternate with its language and address, addresses on one line, and
    // no more of them than a page may carry.
    size_t bytes = 0;
    const auto address = [&](const std::string& text) {
      SL_FUZZ_CHECK(text.find_first_of("\r\n") == std::string::npos);
      entry += '|' + text;
      bytes += text.size();
    };
    const auto field = [&](const std::string& text) {
      entry += '|' + text;
      bytes += text.size();
    };
    for (const PageImage& i : e.images) {
      SL_FUZZ_CHECK(!i.loc.empty());
      address(i.loc);
      field(i.title);
      field(i.caption);
    }
    for (const PageVideo& v : e.videos) {
      SL_FUZZ_CHECK(!v.contentLoc.empty() || !v.playerLoc.empty());
      for (const std::string* a : {&v.contentLoc, &v.playerLoc, &v.thumbnailLoc}) address(*a);
      for (const std::string* f : {&v.title, &v.description, &v.duration, &v.publicationDate}) {
        field(*f);
      }
    }
    for (const std::string* f : {&e.news.publicationName, &e.news.publicationLanguage,
                                 &e.news.publicationDate, &e.news.title}) {
      field(*f);
    }
    for (const PageAlternate& a : e.alternates) {
      SL_FUZZ_CHECK(!a.hreflang.empty() && !a.href.empty());
      field(a.hreflang);
      address(a.href);
    }
    SL_FUZZ_CHECK(bytes <= kMaxExtensionBytes);
    entries.push_back(std::move(entry));
  }
};

struct Outcome {
  std::vector<std::string> entries;
  bool ok = false;
  SkippedEntries skipped;
  uint64_t decoded = 0;
};

Outcome Read(const std::string& document, size_t piece, uint64_t maxSize, bool addressesOnly,
             const std::optional<HttpAddress>& address) {
  Recorder recorder;
  DocumentParser parser(recorder, maxSize, addressesOnly, address);
  bool ok = true;
  for (size_t at = 0; ok && at < document.size(); at += piece) {
    const std::string_view part = std::string_view(document).substr(at, piece);
    ok = parser.Feed(std::span(reinterpret_cast<const uint8_t*>(part.data()), part.size()));
  }
  ok = ok && parser.Finish();
  SL_FUZZ_CHECK(ok || !parser.Error().empty());
  SL_FUZZ_CHECK(recorder.pagesAbsolute);
  SL_FUZZ_CHECK(parser.DecodedSize() <= maxSize);
  return {recorder.entries, ok, parser.Skipped(), parser.DecodedSize()};
}

std::string Gzip(const std::string& data) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) abort();
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  SL_FUZZ_CHECK(deflate(&z, Z_FINISH) == Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace
}  // namespace sl::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  using namespace sl;
  FuzzedDataProvider data(bytes, size);
  const bool gzip = data.ConsumeBool();
  const bool addressesOnly = data.ConsumeBool();
  const bool withAddress = data.ConsumeBool();
  const size_t piece = data.ConsumeIntegralInRange<size_t>(1, 64);
  const uint64_t maxSize =
      data.ConsumeBool() ? data.ConsumeIntegralInRange<uint64_t>(1, 4096) : uint64_t{1} << 20;
  std::string document = data.ConsumeRemainingBytesAsString();
  if (gzip) document = fuzz::Gzip(document);
  const std::optional<HttpAddress> address =
      withAddress ? ParseHttpAddress("https://e.test/dir/sitemap.xml?x=1") : std::nullopt;

  const fuzz::Outcome whole =
      fuzz::Read(document, document.size() + 1, maxSize, addressesOnly, address);
  const fuzz::Outcome pieces = fuzz::Read(document, piece, maxSize, addressesOnly, address);
  // The same document read in pieces gives the same entries and the same end.
  SL_FUZZ_CHECK(whole.entries == pieces.entries);
  SL_FUZZ_CHECK(whole.ok == pieces.ok);
  // A document read whole is read to its end, one that fails only to its fault.
  if (whole.ok) {
    SL_FUZZ_CHECK(whole.decoded == pieces.decoded);
    SL_FUZZ_CHECK(whole.skipped.noAddress == pieces.skipped.noAddress);
    SL_FUZZ_CHECK(whole.skipped.incompleteExtensions == pieces.skipped.incompleteExtensions);
    SL_FUZZ_CHECK(whole.skipped.extensionsOverLimit == pieces.skipped.extensionsOverLimit);
  }
  // Without the document's address no relative page can be kept.
  if (!withAddress) {
    for (const std::string& e : whole.entries) {
      if (e[0] == 'P') SL_FUZZ_CHECK(IsHttpAddress(e.substr(1, e.find('|') - 1)));
    }
  }
  return 0;
}
