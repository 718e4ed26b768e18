// What a sitemap, feed or text list yields: one entry per page address or
// per child sitemap, with the fields the document gave for it.
#pragma once

#include <string>

namespace sl {

struct SitemapEntry {
  std::string loc;
  std::string lastmod;
  std::string changefreq;
  std::string priority;
};

// The kind of a document, known from its content once its first element (or
// first non-blank byte) has been read.
enum class DocumentKind { kUnknown, kUrlSet, kSitemapIndex, kText, kRss, kAtom };

const char* DocumentKindName(DocumentKind kind);

// Receives entries in document order, each as soon as it is complete.
class DocumentSink {
 public:
  virtual ~DocumentSink() = default;
  // A page address: a urlset's url, a text line, a feed's item or entry.
  virtual void Page(const SitemapEntry& entry) = 0;
  // A child sitemap of a sitemap index.
  virtual void Sitemap(const SitemapEntry& entry) = 0;
};

}  // namespace sl
