// What a sitemap, feed or text list yields: one entry per page address or
// per child sitemap, with the fields the document gave for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sl {

// A place in a document's text: line and column from 1, 0 when not known.
struct TextPosition {
  uint64_t line = 0;
  uint64_t column = 0;
};

// What the image, video and news extensions and the alternate language
// links of a page give, read when the output wants more than the address.
struct PageImage {
  std::string loc;
  std::string title;
  std::string caption;
};

struct PageVideo {
  std::string contentLoc;
  std::string playerLoc;
  std::string thumbnailLoc;
  std::string title;
  std::string description;
  std::string duration;
  std::string publicationDate;
};

struct PageNews {
  std::string publicationName;
  std::string publicationLanguage;
  std::string publicationDate;
  std::string title;

  bool Empty() const {
    return publicationName.empty() && publicationLanguage.empty() && publicationDate.empty() &&
           title.empty();
  }
};

// An xhtml:link rel="alternate": the page in another language or region.
struct PageAlternate {
  std::string hreflang;
  std::string href;
};

struct SitemapEntry {
  std::string loc;
  std::string lastmod;
  std::string changefreq;
  std::string priority;
  // Where each field began, and how the address was written: relative to
  // the document (resolved here), or with ' " or > as themselves where XML
  // wants entities. What a check of the document reports.
  TextPosition locAt;
  TextPosition lastmodAt;
  TextPosition changefreqAt;
  TextPosition priorityAt;
  bool locRelative = false;
  bool locUnescaped = false;
  // A page's extensions, in document order (never for a child sitemap).
  std::vector<PageImage> images;
  std::vector<PageVideo> videos;
  PageNews news;
  std::vector<PageAlternate> alternates;
};

// What a document held that gave no address, for the one note about it.
struct SkippedEntries {
  uint64_t junkLines = 0;  // lines of a text list that are not http or https addresses
  uint64_t firstJunkLine = 0;
  uint64_t notHttp = 0;    // page addresses of another scheme (mailto:, javascript:, ftp: ...)
  uint64_t noBase = 0;     // relative addresses in a document without an address of its own
  uint64_t noAddress = 0;  // entries with no address at all
  uint64_t overlong = 0;   // fields longer than the limit, left out
  uint64_t firstOverlongLine = 0;
  uint64_t firstOverlongColumn = 0;
  // Images and videos without an address, alternates without a language or
  // an address; and extensions beyond what one page may carry.
  uint64_t incompleteExtensions = 0;
  uint64_t firstIncompleteLine = 0;
  uint64_t extensionsOverLimit = 0;
  uint64_t firstOverLimitLine = 0;

  bool Any() const {
    return junkLines + notHttp + noBase + noAddress + overlong + incompleteExtensions +
               extensionsOverLimit >
           0;
  }
};

// One line that says what was skipped and where the first of each was, or
// empty when nothing was.
std::string DescribeSkipped(const SkippedEntries& skipped);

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
