// Plain-text sitemaps: one absolute http or https address a line, LF or CR LF
// line ends. Blank lines are passed over; other lines that are not addresses
// (comments, junk, a line over the length limit) are skipped and counted. A
// list in which no line is an address is no list of addresses.
#include <string>
#include <string_view>

#include "sitemap/address.h"
#include "sitemap/formats.h"

namespace sl {

namespace {

class TextReader final : public FormatReader {
 public:
  TextReader(DocumentSink& sink, EntryCheck& check, uint64_t linesSkipped)
      : sink_(sink), check_(check), line_(linesSkipped) {}

  bool Put(std::span<const uint8_t> bytes, std::string&) override {
    std::string_view rest(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    while (!rest.empty()) {
      const size_t end = rest.find('\n');
      const std::string_view piece = rest.substr(0, end);
      if (!overlong_ && pending_.size() + piece.size() > kMaxFieldLength) {
        // The rest of this line is passed over, not kept.
        overlong_ = true;
        pending_.clear();
      }
      if (!overlong_) pending_.append(piece);
      if (end == std::string_view::npos) break;
      Line();
      rest.remove_prefix(end + 1);
    }
    return true;
  }

  bool End(std::string& error) override {
    if (!pending_.empty() || overlong_) Line();
    if (addresses_ == 0 && check_.skipped.junkLines > 0) {
      error = "not a list of addresses: no line is an http or https address";
      return false;
    }
    return true;
  }

  DocumentKind Kind() const override { return DocumentKind::kText; }

 private:
  void Line() {
    ++line_;
    if (overlong_) {
      overlong_ = false;
      check_.Overlong(line_, 1);
      return;
    }
    const std::string_view address = TrimBlanks(pending_);
    if (!address.empty()) {
      if (IsHttpAddress(address)) {
        AssignAddress(entry_.loc, address);
        entry_.locAt = {line_, 1};
        ++addresses_;
        sink_.Page(entry_);
      } else {
        check_.JunkLine(line_);
      }
    }
    pending_.clear();
  }

  DocumentSink& sink_;
  EntryCheck& check_;
  uint64_t line_;
  uint64_t addresses_ = 0;
  bool overlong_ = false;
  std::string pending_;
  SitemapEntry entry_;
};

}  // namespace

std::unique_ptr<FormatReader> MakeTextReader(DocumentSink& sink, EntryCheck& check,
                                             uint64_t linesSkipped) {
  return std::make_unique<TextReader>(sink, check, linesSkipped);
}

}  // namespace sl
