// What --tree and --check report instead of the page addresses: the site's
// documents as the crawl finds them (robots.txt, indexes, sitemaps), and each
// document's entries against the sitemap protocol. The crawl tells the audit
// what it lists, reads and fails on; the audit writes its report at the end.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cli/options.h"
#include "sitemap/address.h"
#include "sitemap/document_parser.h"
#include "sitemap/entry.h"

namespace sl {

inline constexpr size_t kNoNode = static_cast<size_t>(-1);

// Addresses seen so far, kept as 64-bit digests in an open table: 16 bytes
// an address at most, so that a site of millions stays small. Each digest
// remembers the first document it came from.
class DigestSet {
 public:
  // The document `address` was first seen in, or kNoNode (and it is now
  // remembered as seen in `document`).
  size_t Insert(std::string_view address, size_t document);
  // The same for an address's digest, taken beforehand (outside a lock).
  size_t Insert(uint64_t digest, size_t document);
  static uint64_t Digest(std::string_view address);

 private:
  struct Slot {
    uint64_t digest = 0;  // 0: empty
    uint32_t document = 0;
  };
  void Grow();
  std::vector<Slot> slots_;
  size_t used_ = 0;
};

class SiteAudit {
 public:
  enum class Mode { kTree, kCheck };

  SiteAudit(Mode mode, OutputFormat format, bool crlf, std::function<bool(std::string_view)> write);
  ~SiteAudit();

  // A document about to be read: robots.txt, a sitemap or a local file,
  // listed by the document at `listedIn` (empty: the command line or a
  // site's fallback) through `entry` (an index's entry, if any). `again`: it
  // was read already, and only the listing counts. Returns its node.
  size_t Listed(const std::string& address, bool robots, const std::string& listedIn,
                const SitemapEntry* entry, bool again);
  // An index entry or robots.txt line that is not read, and why.
  void Unread(const std::string& listedIn, const SitemapEntry& entry, const std::string& reason);
  // The failure the crawl reports for a document.
  void Failed(const std::string& address, const std::string& reason);
  void RobotsRead(size_t node, int status, uint64_t bytes, uint64_t decoded, size_t sitemaps);

  // The check of one document's entries while it is read.
  class Document {
   public:
    virtual ~Document() = default;
    virtual void Page(const SitemapEntry& entry) = 0;
    virtual void Sitemap(const SitemapEntry& entry) = 0;
  };
  std::unique_ptr<Document> Begin(size_t node);
  // The document has been read, whole or not (`status`: the HTTP status of
  // its last response, 0 for none or a file).
  void End(size_t node, Document& document, const DocumentParser& parser, int status);

  // Writes the report; false when it could not be written. Broken() tells
  // whether a rule was broken (or a document failed).
  bool Finish();
  bool Broken() const;

  struct Node;
  struct Finding;
  class Check;

 private:
  void WriteTree(std::string& out) const;
  void WriteFindings(std::string& out);
  void AddFinding(Finding finding);

  const Mode mode_;
  const OutputFormat format_;
  const bool crlf_;
  std::function<bool(std::string_view)> write_;
  mutable std::mutex mutex_;
  std::vector<Node> nodes_;
  std::unordered_map<std::string, size_t> byAddress_;
  std::vector<Finding> findings_;
  std::unordered_map<std::string, uint64_t> ruleCounts_;
  uint64_t findingCount_ = 0;
  uint64_t addresses_ = 0;
  DigestSet seen_;
  bool failed_ = false;
};

// W3C Datetime as the protocol takes it: YYYY, YYYY-MM, YYYY-MM-DD, or a
// date with Thh:mm, Thh:mm:ss or Thh:mm:ss.s and a zone (Z or +hh:mm).
bool IsW3cDatetime(std::string_view text);

}  // namespace sl
