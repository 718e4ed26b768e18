// Plain-text sitemaps: one absolute http or https address a line, blank
// lines ignored, LF or CR LF line ends.
#include <string>
#include <string_view>

#include "sitemap/address.h"
#include "sitemap/formats.h"

namespace sl {

namespace {

class TextReader final : public FormatReader {
 public:
  TextReader(DocumentSink& sink, uint64_t linesSkipped) : sink_(sink), line_(linesSkipped) {}

  bool Put(std::span<const uint8_t> bytes, std::string& error) override {
    std::string_view rest(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    while (!rest.empty()) {
      const size_t end = rest.find('\n');
      const std::string_view piece = rest.substr(0, end);
      if (pending_.size() + piece.size() > kMaxFieldLength) {
        error = "line " + std::to_string(line_ + 1) + " is longer than " +
                std::to_string(kMaxFieldLength) + " bytes";
        return false;
      }
      pending_.append(piece);
      if (end == std::string_view::npos) break;
      if (!Line(error)) return false;
      rest.remove_prefix(end + 1);
    }
    return true;
  }

  bool End(std::string& error) override { return pending_.empty() || Line(error); }

  DocumentKind Kind() const override { return DocumentKind::kText; }

 private:
  bool Line(std::string& error) {
    ++line_;
    const std::string_view address = TrimBlanks(pending_);
    if (!address.empty()) {
      if (!IsHttpAddress(address)) {
        error = "line " + std::to_string(line_) + " is not an http or https address";
        return false;
      }
      AssignAddress(entry_.loc, address);
      sink_.Page(entry_);
    }
    pending_.clear();
    return true;
  }

  DocumentSink& sink_;
  uint64_t line_;
  std::string pending_;
  SitemapEntry entry_;
};

}  // namespace

std::unique_ptr<FormatReader> MakeTextReader(DocumentSink& sink, uint64_t linesSkipped) {
  return std::make_unique<TextReader>(sink, linesSkipped);
}

}  // namespace sl
