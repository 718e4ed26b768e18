/*
 * Builds the crawl's audit. SiteAudit keeps one Node per listed document, linked to the document
 * that listed it, and a DigestSet of the page addresses checked. The crawl calls Listed for each
 * document, then Begin to get a Check that takes the document's entries through Page and Sitemap,
 * then End, which merges the Check's counts and findings into the audit under the mutex. Unread,
 * Failed and RobotsRead add facts to nodes along the way. Finish then writes either the indented
 * tree or the sorted findings with a summary through the write callback.
 */
#include "cli/audit.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "cli/filter.h"
#include "cli/records.h"

namespace sl {

namespace {

// End compares the root element namespace of a urlset or sitemap index against this value.
constexpr std::string_view kProtocolNamespace = "http://www.sitemaps.org/schemas/sitemap/0.9";
// End applies these limits to each document separately: entries of one kind, decompressed bytes,
// and the length of one address.
constexpr uint64_t kMostEntries = 50000;
constexpr uint64_t kMostBytes = 50 * 1024 * 1024;
constexpr size_t kLongestAddress = 2048;
// A document's findings of one rule beyond these are counted, not listed.
constexpr uint64_t kListedPerRule = 100;

// Puts a comma before each group of three digits, working from the right. For 1234567 the loop
// inserts at 4, giving "1234,567", then at 1, giving "1,234,567". Numbers under 1000 are returned
// unchanged.
std::string Grouped(uint64_t n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
  return digits;
}

// Zero takes the plural form: Counted(0, "line", "lines") gives "0 lines".
std::string Counted(uint64_t n, const char* one, const char* many) {
  return Grouped(n) + " " + (n == 1 ? one : many);
}

// scheme://host[:port]: whose pages a document may list.
std::string Origin(const HttpAddress& address) {
  // Sets the target to the root and drops the last character of the printed address, which is the
  // root's slash, so the result ends at the host or port.
  HttpAddress root = address;
  root.target = "/";
  std::string text = root.ToString();
  text.pop_back();
  return text;
}

// The folder a sitemap sits in: its path up to the last slash.
std::string Folder(const HttpAddress& address) {
  // Cuts the query off first, so a slash inside the query is not taken as a folder. A target such
  // as /maps/a.xml?x=1 gives /maps/. A path with no slash gives an empty folder, because rfind's
  // npos plus one wraps to 0.
  const std::string_view path =
      std::string_view(address.target).substr(0, address.target.find('?'));
  return std::string(path.substr(0, path.rfind('/') + 1));
}

bool IsChangefreq(std::string_view value) {
  for (const std::string_view known :
       {"always", "hourly", "daily", "weekly", "monthly", "yearly", "never"}) {
    if (value == known) return true;
  }
  return false;
}

// A decimal from 0.0 to 1.0: digits, at most one point.
bool IsPriority(std::string_view value) {
  // A leading plus sign is accepted. A minus sign is not, because '-' fails the digit test.
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  const size_t point = value.find('.');
  const std::string_view whole = value.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : value.substr(point + 1);
  const auto digits = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // A lone "." has no digits on either side and is rejected.
  if (whole.empty() && fraction.empty()) return false;
  if (!digits(whole) || !digits(fraction)) return false;
  // Leading zeros in the whole part are skipped. With "0.5" or "00.75" nothing else remains, so
  // the value is below one and passes. With "1.0" the rest is exactly "1" and the fraction is all
  // zeros, so it passes. "1.5" and "2" are rejected.
  const size_t lead = whole.find_first_not_of('0');
  if (lead == std::string_view::npos) return true;  // 0.x
  if (whole.substr(lead) != "1") return false;
  return fraction.find_first_not_of('0') == std::string_view::npos;  // 1, 1.0, 1.00
}

std::string Shortened(std::string_view text) {
  // A 3000-byte address is shown as its first 80 bytes followed by "... (3,000 bytes)".
  constexpr size_t kShown = 80;
  if (text.size() <= kShown) return std::string(text);
  return std::string(text.substr(0, kShown)) + "... (" + Grouped(text.size()) + " bytes)";
}

}  // namespace

bool IsW3cDatetime(std::string_view text) {
  // What the filters read, without what they forgive: blanks, a space for the
  // T, a time without a zone, a zone without its colon.
  if (text.find_first_of(" \t") != std::string_view::npos || !ParseW3cDatetime(text)) return false;
  // A value of at most 10 characters is a date alone, and a trailing Z is a UTC time; either one
  // passes once ParseW3cDatetime has accepted it. Any other value must end in a six-character zone
  // of the form +hh:mm or -hh:mm, so a zone written as +0100 fails.
  if (text.size() <= 10 || text.back() == 'Z') return true;
  const size_t zone = text.size() - 6;
  return (text[zone] == '+' || text[zone] == '-') && text[zone + 3] == ':';
}

// 64 bits of FNV-1a, its bits mixed once more (so that the low bits that
// pick a slot depend on every byte); never 0, which marks an empty slot.
uint64_t DigestSet::Digest(std::string_view text) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (const char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  // A zero result is moved to 1. That address then shares its digest with any address that hashes
  // to 1.
  return h == 0 ? 1 : h;
}

size_t DigestSet::Insert(std::string_view address, size_t document) {
  return Insert(Digest(address), document);
}

size_t DigestSet::Insert(uint64_t digest, size_t document) {
  // Keeps at least half of the slots free, so the probe loop below always reaches an empty slot.
  // On an empty table (0+1)*2 > 0 holds, so the first Insert allocates the first 1024 slots. Sizes
  // stay powers of two, which lets the mask stand in for a modulo.
  if ((used_ + 1) * 2 > slots_.size()) Grow();
  const size_t mask = slots_.size() - 1;
  // Linear probing: starts at the slot picked by the digest's low bits and steps forward, wrapping
  // at the end of the table.
  for (size_t i = static_cast<size_t>(digest) & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    // A digest already present returns the document that first inserted it. That document may be
    // the same one as `document`, which Check::Flush tells apart.
    if (slot.digest == digest) return slot.document;
    if (slot.digest == 0) {
      // The document index is stored in 32 bits to keep each slot small.
      slot = {digest, static_cast<uint32_t>(document)};
      ++used_;
      return kNoNode;
    }
  }
}

void DigestSet::Grow() {
  // Reinserts every occupied slot into a table twice the size. Positions depend on the mask, so
  // each slot must be probed again and cannot simply be copied.
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
  const size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.digest == 0) continue;
    size_t i = static_cast<size_t>(slot.digest) & mask;
    while (slots_[i].digest != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

// One document of the crawl, identified by its index in nodes_. The parent and children fields
// hold such indexes, and kNoNode marks a root.
struct SiteAudit::Node {
  std::string address;
  size_t parent = kNoNode;
  std::vector<size_t> children;
  // The document is a robots.txt. Its children's origins then gain its site, and it is reported as
  // "robots.txt".
  bool robots = false;
  bool again = false;                // listed once more, read once (elsewhere in the tree)
  std::string unread;                // why it is not read
  std::string lastmod;               // as the index that lists it gave it
  std::vector<std::string> origins;  // sites whose robots.txt vouches for it
  // Set by RobotsRead or End once the document has been read, whole or not. Only read nodes show a
  // format, sizes and counts.
  bool read = false;
  DocumentKind kind = DocumentKind::kUnknown;
  bool compressed = false;
  // Page entries counted by the document's Check; sitemaps counts index entries or robots.txt
  // sitemap lines.
  uint64_t addresses = 0;
  uint64_t sitemaps = 0;
  // Raw bytes received. decoded holds the size after decompression, and the two differ only for a
  // compressed document.
  uint64_t bytes = 0;
  uint64_t decoded = 0;
  // HTTP status of the last response. 0 means none, or a local file.
  int status = 0;
  // Only the first failure reported through Failed is kept.
  std::string error;
  bool parseError = false;
};

struct SiteAudit::Finding {
  // An index into nodes_. A line of 0 in `at` means the finding has no place in the text.
  size_t node = kNoNode;
  TextPosition at;
  std::string rule;
  std::string value;
};

// One document's entries against the rules, findings held until its end.
class SiteAudit::Check final : public SiteAudit::Document {
 public:
  // Begin runs this constructor under the mutex, so the node's origins are copied without a race.
  // For an address that is not http or https, such as a local file, web_ stays false and the host
  // and folder rules are skipped. A sitemap at /maps/a.xml gets folder_ /maps/, and prefix_
  // becomes its origin followed by /maps/.
  Check(SiteAudit& audit, size_t node, const Node& of, bool rules)
      : audit_(audit), node_(node), rules_(rules), origins_(of.origins) {
    if (const std::optional<HttpAddress> where = ParseHttpAddress(of.address)) {
      origin_ = Origin(*where);
      folder_ = Folder(*where);
      prefix_ = origin_ + folder_;
      web_ = true;
    }
  }

  void Page(const SitemapEntry& entry) override {
    // Entries are counted even in tree mode, where rules_ is false, because the tree shows the
    // totals.
    ++pages_;
    if (!rules_) return;
    Address(entry, false);
    Fields(entry, true);
    // The addresses go to the site's table a batch at a time: one lock for
    // many, so that the documents read at once do not queue for it.
    if (held_ == pending_.size()) pending_.emplace_back();
    Pending& pending = pending_[held_++];
    pending.digest = DigestSet::Digest(entry.loc);
    pending.at = entry.locAt;
    pending.loc.assign(entry.loc);
    if (held_ == kBatch) Flush();
  }

  // The addresses held, against those of the whole site.
  void Flush() {
    // Repeats are collected while the lock is held, but turned into findings after it is released.
    // Add touches only this Check's own state.
    std::vector<std::pair<size_t, std::string>> repeats;  // pending index, first document
    {
      std::lock_guard lock(audit_.mutex_);
      for (size_t i = 0; i < held_; ++i) {
        const size_t first = audit_.seen_.Insert(pending_[i].digest, node_);
        // The address was already in this same document. The empty string marks that case for the
        // loop below.
        if (first == node_) {
          repeats.emplace_back(i, std::string());
        } else if (first != kNoNode) {
          repeats.emplace_back(i, audit_.nodes_[first].address);
        }
      }
    }
    for (const auto& [i, first] : repeats) {
      const Pending& p = pending_[i];
      if (first.empty()) {
        Add(p.at, "loc-repeated", p.loc);
      } else {
        Add(p.at, "loc-in-several-sitemaps", p.loc + " (also in " + first + ")");
      }
    }
    // Must run before the next Page. Flush also runs from End, so a last batch smaller than kBatch
    // is still checked.
    held_ = 0;
  }

  void Sitemap(const SitemapEntry& entry) override {
    // Index entries get the address and lastmod checks but are not added to the site's
    // page-address table.
    ++sitemaps_;
    if (!rules_) return;
    Address(entry, true);
    Fields(entry, false);
  }

  void Add(TextPosition at, std::string rule, std::string value) {
    // Every finding raises its rule's count, but only the first kListedPerRule findings are kept.
    // End reports the rest as one "N more" finding.
    if (++perRule_[rule] > kListedPerRule) return;
    findings_.push_back({node_, at, std::move(rule), std::move(value)});
  }

  // These members stay public because End reads and edits them directly after the document has
  // been read.
  uint64_t pages_ = 0;
  uint64_t sitemaps_ = 0;
  std::vector<Finding> findings_;
  struct Pending {
    uint64_t digest = 0;
    TextPosition at;
    std::string loc;
  };
  static constexpr size_t kBatch = 1024;
  std::vector<Pending> pending_;
  size_t held_ = 0;
  std::map<std::string, uint64_t> perRule_;

 private:
  // Checks one loc against the address rules. `sitemap` marks an index entry, whose target may sit
  // anywhere on its host but not on another host.
  void Address(const SitemapEntry& entry, bool sitemap) {
    const std::string& loc = entry.loc;
    if (entry.locRelative) Add(entry.locAt, "loc-not-absolute", loc);
    if (loc.size() > kLongestAddress) Add(entry.locAt, "loc-too-long", Shortened(loc));
    if (entry.locUnescaped) Add(entry.locAt, "loc-not-entity-escaped", loc);
    // Bytes the document's encoding could not decode.
    if (loc.find("\xEF\xBF\xBD") != std::string::npos) Add(entry.locAt, "not-utf8", loc);
    if (!web_) return;
    // Most addresses start with the sitemap's own site and folder, as written.
    if (!sitemap && loc.size() > prefix_.size() && loc.starts_with(prefix_)) return;
    const std::optional<HttpAddress> address = ParseHttpAddress(loc);
    if (!address) {
      Add(entry.locAt, "loc-not-http", loc);
      return;
    }
    const std::string origin = Origin(*address);
    // Named in that site's robots.txt: the site vouches for the document.
    if (std::find(origins_.begin(), origins_.end(), origin) != origins_.end()) return;
    if (origin != origin_) {
      Add(entry.locAt, sitemap ? "sitemap-on-other-host" : "loc-on-other-host", loc);
    } else if (!sitemap && !address->target.starts_with(folder_)) {
      Add(entry.locAt, "loc-outside-folder", loc);
    }
  }

  void Fields(const SitemapEntry& entry, bool page) {
    // The lastmod format applies to both pages and index entries. changefreq and priority are
    // checked only on pages.
    if (!entry.lastmod.empty() && !IsW3cDatetime(entry.lastmod)) {
      Add(entry.lastmodAt, "lastmod-not-w3c-datetime", entry.lastmod);
    }
    if (!page) return;
    if (!entry.changefreq.empty() && !IsChangefreq(entry.changefreq)) {
      Add(entry.changefreqAt, "changefreq-unknown", entry.changefreq);
    }
    if (!entry.priority.empty() && !IsPriority(entry.priority)) {
      Add(entry.priorityAt, "priority-out-of-range", entry.priority);
    }
  }

  SiteAudit& audit_;
  const size_t node_;
  const bool rules_;
  // A copy made at Begin. Origins added to the node after that do not reach this Check.
  const std::vector<std::string> origins_;
  bool web_ = false;
  std::string origin_;
  std::string folder_;
  std::string prefix_;
};

SiteAudit::SiteAudit(Mode mode, OutputFormat format, bool crlf,
                     std::function<bool(std::string_view)> write)
    : mode_(mode), format_(format), crlf_(crlf), write_(std::move(write)) {}

SiteAudit::~SiteAudit() = default;

size_t SiteAudit::Listed(const std::string& address, bool robots, const std::string& listedIn,
                         const SitemapEntry* entry, bool again) {
  // The new node's id is its index in nodes_. Ids stay valid because nodes are only appended.
  std::lock_guard lock(mutex_);
  const size_t id = nodes_.size();
  Node& node = nodes_.emplace_back();
  node.address = address;
  node.robots = robots;
  node.again = again;
  if (entry) node.lastmod = entry->lastmod;
  // The parent is found by address. An empty or unknown listedIn leaves the node as a root.
  if (const auto parent = byAddress_.find(listedIn); parent != byAddress_.end()) {
    node.parent = parent->second;
    Node& above = nodes_[node.parent];
    above.children.push_back(id);
    // Inherits the origins its parent trusts. If the parent is a robots.txt, that robots.txt's own
    // site is added, so the sitemaps it names may list that site's pages, and so may everything
    // below them.
    node.origins = above.origins;
    if (above.robots) {
      if (const std::optional<HttpAddress> site = ParseHttpAddress(above.address)) {
        node.origins.push_back(Origin(*site));
      }
    }
  }
  // Only the first listing of an address is registered, so parents and Failed always resolve to
  // the node that is actually read.
  if (!again) {
    byAddress_.emplace(address, id);
  } else if (const auto first = byAddress_.find(address); first != byAddress_.end()) {
    // Named again in another site's robots.txt: that site vouches for it too
    // (when it has not been read yet).
    std::vector<std::string>& origins = nodes_[first->second].origins;
    for (const std::string& origin : nodes_[id].origins) {
      if (std::find(origins.begin(), origins.end(), origin) == origins.end()) {
        origins.push_back(origin);
      }
    }
  }
  return id;
}

void SiteAudit::Unread(const std::string& listedIn, const SitemapEntry& entry,
                       const std::string& reason) {
  // Registers the entry as a repeat listing so it does not take over the address's lookup. It then
  // turns the repeat mark into the reason it went unread. The two steps take the lock separately.
  const size_t id = Listed(entry.loc, false, listedIn, &entry, true);
  std::lock_guard lock(mutex_);
  nodes_[id].again = false;
  nodes_[id].unread = reason;
}

void SiteAudit::Failed(const std::string& address, const std::string& reason) {
  std::lock_guard lock(mutex_);
  // failed_ is set even when the address has no node, so Broken still reports the failure.
  failed_ = true;
  const auto found = byAddress_.find(address);
  if (found != byAddress_.end() && nodes_[found->second].error.empty()) {
    nodes_[found->second].error = reason;
  }
}

void SiteAudit::RobotsRead(size_t node, int status, uint64_t bytes, uint64_t decoded,
                           size_t sitemaps) {
  std::lock_guard lock(mutex_);
  Node& n = nodes_[node];
  n.read = true;
  n.status = status;
  n.bytes = bytes;
  n.decoded = decoded;
  // The robots.txt counts as compressed when its decoded size differs from its raw size.
  n.compressed = decoded != bytes;
  n.sitemaps = sitemaps;
}

std::unique_ptr<SiteAudit::Document> SiteAudit::Begin(size_t node) {
  std::lock_guard lock(mutex_);
  // Rules are checked only in check mode. In tree mode the Check just counts entries.
  return std::make_unique<Check>(*this, node, nodes_[node], mode_ == Mode::kCheck);
}

void SiteAudit::End(size_t node, Document& document, const DocumentParser& parser, int status) {
  // The document must be the Check that Begin returned for this same node.
  auto& check = static_cast<Check&>(document);
  // Flushes the last partial batch, so its repeats are added before the findings are merged.
  check.Flush();
  const DocumentKind kind = parser.Kind();
  if (mode_ == Mode::kCheck) {
    const bool xml = kind == DocumentKind::kUrlSet || kind == DocumentKind::kSitemapIndex;
    // Removes the rule's count as well as its listed findings, so no "N more" finding appears for
    // it either.
    if (kind == DocumentKind::kRss) {
      // A feed's dates are RFC 822, not the protocol's.
      std::erase_if(check.findings_,
                    [](const Finding& f) { return f.rule == "lastmod-not-w3c-datetime"; });
      check.perRule_.erase("lastmod-not-w3c-datetime");
    }
    if (check.pages_ > kMostEntries) {
      // Findings about the document as a whole take an empty position and are sorted after the
      // positioned ones.
      check.Add({}, "too-many-urls", Grouped(check.pages_) + " (at most 50,000)");
    }
    if (check.sitemaps_ > kMostEntries) {
      check.Add({}, "too-many-sitemaps", Grouped(check.sitemaps_) + " (at most 50,000)");
    }
    if (parser.DecodedSize() > kMostBytes) {
      check.Add({}, "too-large",
                Grouped(parser.DecodedSize()) + " bytes decompressed (at most 52,428,800)");
    }
    if (xml) {
      const std::optional<std::string>& ns = parser.RootNamespace();
      if (!ns || *ns != kProtocolNamespace) {
        check.Add({1, 1}, "namespace", ns ? *ns : "(none declared)");
      }
    }
    if (const std::optional<EncodingChoice>& encoding = parser.Encoding();
        encoding && (encoding->encoding != Encoding::kUtf8 || encoding->unread)) {
      check.Add({}, "not-utf8",
                encoding->label.empty() ? std::string(EncodingName(encoding->encoding))
                                        : encoding->label);
    }
    // Entries the parser dropped are reported as one counted finding per kind, not one per entry.
    const SkippedEntries& skipped = parser.Skipped();
    if (skipped.junkLines > 0) {
      check.Add({skipped.firstJunkLine, 1}, "text-line-not-url",
                Counted(skipped.junkLines, "line", "lines"));
    }
    if (skipped.notHttp > 0) {
      check.Add({}, "loc-not-http", Counted(skipped.notHttp, "address", "addresses"));
    }
    if (skipped.noBase > 0) {
      // A local document's relative addresses, which nothing resolves.
      check.Add({}, "loc-not-absolute",
                Counted(skipped.noBase, "relative address", "relative addresses"));
    }
    if (skipped.noAddress > 0) {
      check.Add({}, "entry-without-loc", Counted(skipped.noAddress, "entry", "entries"));
    }
    if (skipped.overlong > 0) {
      check.Add({skipped.firstOverlongLine, skipped.firstOverlongColumn}, "field-too-long",
                Counted(skipped.overlong, "field", "fields"));
    }
  }
  // Merging into the shared nodes, findings and totals needs the lock.
  std::lock_guard lock(mutex_);
  Node& n = nodes_[node];
  n.read = true;
  n.kind = kind;
  n.compressed = parser.Compressed();
  n.addresses = check.pages_;
  n.sitemaps = check.sitemaps_;
  n.bytes = parser.RawSize();
  n.decoded = parser.DecodedSize();
  n.status = status;
  n.parseError = !parser.Error().empty();
  addresses_ += check.pages_;
  for (Finding& finding : check.findings_) findings_.push_back(std::move(finding));
  // ruleCounts_ and findingCount_ take every finding, including those not listed. For example, 130
  // findings of one rule add 130 to the counts, keep 100 findings, and add one finding "30 more"
  // that is not counted again.
  for (const auto& [rule, count] : check.perRule_) {
    ruleCounts_[rule] += count;
    findingCount_ += count;
    if (count > kListedPerRule) {
      findings_.push_back({node, {}, rule, Grouped(count - kListedPerRule) + " more"});
    }
  }
}

void SiteAudit::AddFinding(Finding finding) {
  // The caller must hold the mutex. WriteFindings calls this from within Finish's lock.
  ++ruleCounts_[finding.rule];
  ++findingCount_;
  findings_.push_back(std::move(finding));
}

bool SiteAudit::Broken() const {
  std::lock_guard lock(mutex_);
  return failed_ || findingCount_ > 0;
}

bool SiteAudit::Finish() {
  std::string out;
  {
    // The whole report is built while the lock is held, and written out only after it is released.
    // The result of write_ becomes the return value.
    std::lock_guard lock(mutex_);
    if (mode_ == Mode::kTree) {
      WriteTree(out);
    } else {
      WriteFindings(out);
    }
  }
  return write_(out);
}

namespace {

// Declared here because WriteTree uses it and its definition comes further down.
const char* KindName(const SiteAudit::Node& node);

}  // namespace

void SiteAudit::WriteTree(std::string& out) const {
  const char* end = crlf_ ? "\r\n" : "\n";
  std::vector<std::pair<size_t, size_t>> stack;  // node, depth
  // Roots are pushed last-first, so the first root is popped first. Children are pushed in reverse
  // for the same reason. The result is a depth-first listing in the order documents were listed.
  for (size_t i = nodes_.size(); i-- > 0;) {
    if (nodes_[i].parent == kNoNode) stack.emplace_back(i, 0);
  }
  while (!stack.empty()) {
    const auto [id, depth] = stack.back();
    stack.pop_back();
    const Node& n = nodes_[id];
    for (auto child = n.children.rbegin(); child != n.children.rend(); ++child) {
      stack.emplace_back(*child, depth + 1);
    }
    const std::string kind =
        !n.read || (!n.robots && n.kind == DocumentKind::kUnknown) ? "" : KindName(n);
    if (format_ == OutputFormat::kJsonl) {
      out += "{\"address\":";
      AppendJsonString(out, n.address);
      out += ",\"depth\":" + std::to_string(depth) + ",\"parent\":";
      if (n.parent == kNoNode) {
        out += "null";
      } else {
        AppendJsonString(out, nodes_[n.parent].address);
      }
      out += ",\"format\":";
      if (kind.empty()) {
        out += "null";
      } else {
        AppendJsonString(out, kind);
      }
      out += std::string(",\"gzip\":") + (n.compressed ? "true" : "false");
      out += ",\"addresses\":" + std::to_string(n.addresses);
      out += ",\"sitemaps\":" + std::to_string(n.sitemaps);
      out += ",\"bytes\":" + std::to_string(n.bytes);
      out += ",\"decompressed\":" + std::to_string(n.decoded);
      out += ",\"status\":" + (n.status ? std::to_string(n.status) : std::string("null"));
      out += ",\"error\":";
      // A repeat listing takes precedence over an unread reason, and an unread reason takes
      // precedence over a failure.
      const std::string error = n.again            ? "listed again: read once"
                                : n.unread.empty() ? n.error
                                                   : n.unread;
      if (error.empty()) {
        out += "null";
      } else {
        AppendJsonString(out, error);
      }
      out += ",\"lastmod\":";
      if (n.lastmod.empty()) {
        out += "null";
      } else {
        AppendJsonString(out, n.lastmod);
      }
      out += "}";
      out += end;
      continue;
    }
    // Each level of depth indents the line by two spaces.
    out.append(depth * 2, ' ');
    out += n.address;
    std::vector<std::string> parts;
    if (n.again) {
      parts.push_back("listed again: read once");
    } else if (!n.unread.empty()) {
      parts.push_back("not read: " + n.unread);
    } else if (n.read && (n.robots || n.kind != DocumentKind::kUnknown)) {
      parts.push_back(kind + (n.compressed ? " (gzip)" : ""));
      if (n.robots) {
        parts.push_back(Counted(n.sitemaps, "sitemap", "sitemaps"));
      } else if (n.kind == DocumentKind::kSitemapIndex) {
        parts.push_back(Counted(n.sitemaps, "sitemap", "sitemaps"));
      } else {
        parts.push_back(Counted(n.addresses, "address", "addresses"));
      }
      std::string size = Counted(n.bytes, "byte", "bytes");
      if (n.decoded != n.bytes) size += " (" + Grouped(n.decoded) + " decompressed)";
      parts.push_back(size);
      if (n.status != 0) parts.push_back("HTTP " + std::to_string(n.status));
    } else if (n.read && n.status != 0 && !n.error.starts_with("HTTP ")) {
      parts.push_back("HTTP " + std::to_string(n.status));
    }
    if (!n.error.empty()) parts.push_back("failed: " + n.error);
    if (!n.lastmod.empty()) parts.push_back("lastmod " + n.lastmod);
    for (size_t i = 0; i < parts.size(); ++i) out += (i == 0 ? "  " : ", ") + parts[i];
    out += end;
  }
}

// This method is not const because it adds the findings that only the whole crawl can reveal
// before sorting them.
void SiteAudit::WriteFindings(std::string& out) {
  // What only the whole crawl knows: failed documents, and what an index
  // listed that is no sitemap.
  for (size_t id = 0; id < nodes_.size(); ++id) {
    const Node& n = nodes_[id];
    // Repeat and unread listings were never read on their own, so they produce no findings of
    // their own.
    if (n.again || !n.unread.empty()) continue;
    const bool inIndex =
        n.parent != kNoNode && nodes_[n.parent].kind == DocumentKind::kSitemapIndex;
    // An index whose entry turns out to be another index breaks the nesting rule.
    if (inIndex && n.read && n.kind == DocumentKind::kSitemapIndex) {
      AddFinding({id, {}, "index-entry-not-sitemap", "a sitemap index"});
    } else if (inIndex && n.parseError && n.addresses == 0) {
      AddFinding({id, {}, "index-entry-not-sitemap", n.error});
    } else if (!n.error.empty()) {
      AddFinding({id, {}, n.parseError ? "unreadable" : "unreachable", n.error});
    }
  }
  // By document, then by place; what has no place at the document's end.
  const auto place = [](const Finding& f) {
    // A line of 0 sorts after every real line, so findings without a place close their document's
    // group.
    return std::pair(f.at.line == 0 ? UINT64_MAX : f.at.line, f.at.column);
  };
  // The stable sort keeps findings at the same place in the order they were added.
  std::stable_sort(findings_.begin(), findings_.end(), [&](const Finding& a, const Finding& b) {
    return a.node != b.node ? a.node < b.node : place(a) < place(b);
  });
  const char* end = crlf_ ? "\r\n" : "\n";
  for (const Finding& f : findings_) {
    const std::string& document = nodes_[f.node].address;
    if (format_ == OutputFormat::kJsonl) {
      out += "{\"document\":";
      AppendJsonString(out, document);
      out += ",\"line\":" + (f.at.line ? std::to_string(f.at.line) : std::string("null"));
      out += ",\"column\":" + (f.at.column ? std::to_string(f.at.column) : std::string("null"));
      out += ",\"rule\":";
      AppendJsonString(out, f.rule);
      out += ",\"value\":";
      AppendJsonString(out, f.value);
      out += "}";
    } else {
      out += document;
      if (f.at.line) out += ":" + std::to_string(f.at.line) + ":" + std::to_string(f.at.column);
      out += ": " + f.rule + ": " + f.value;
    }
    out += end;
  }
  uint64_t documents = 0;
  // Robots.txt files are not counted as checked documents.
  for (const Node& n : nodes_) documents += n.read && !n.robots;
  if (format_ == OutputFormat::kJsonl) {
    out += "{\"summary\":{\"documents\":" + std::to_string(documents) +
           ",\"addresses\":" + std::to_string(addresses_) +
           ",\"findings\":" + std::to_string(findingCount_) + ",\"rules\":{";
    bool first = true;
    // Copying the counts into a std::map lists the rules in name order, which the unordered map
    // does not guarantee.
    for (const auto& [rule, count] : std::map(ruleCounts_.begin(), ruleCounts_.end())) {
      if (!first) out += ",";
      first = false;
      AppendJsonString(out, rule);
      out += ":" + std::to_string(count);
    }
    out += "}}}";
    out += end;
    return;
  }
  out += "checked " + Counted(documents, "document", "documents") + ", " +
         Counted(addresses_, "address", "addresses") + ": ";
  if (findingCount_ == 0) {
    out += "no rule broken";
  } else {
    out += Counted(findingCount_, "finding", "findings") + " (";
    bool first = true;
    for (const auto& [rule, count] : std::map(ruleCounts_.begin(), ruleCounts_.end())) {
      out += (first ? "" : ", ") + rule + " " + Grouped(count);
      first = false;
    }
    out += ")";
  }
  out += end;
}

namespace {

// A robots.txt is named by its role. Other documents are named by the kind the parser found.
const char* KindName(const SiteAudit::Node& node) {
  return node.robots ? "robots.txt" : DocumentKindName(node.kind);
}

}  // namespace

}  // namespace sl
