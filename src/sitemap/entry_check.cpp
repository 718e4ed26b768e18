#include <string>

#include "sitemap/formats.h"

namespace sl {

namespace {

std::string Counted(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

EntryCheck::Verdict EntryCheck::Page(std::string& loc, const HttpAddress* base) {
  if (IsHttpAddress(loc)) return Verdict::kPage;
  if (HasScheme(loc)) return Verdict::kNotHttp;
  if (!base) return Verdict::kNoBase;
  resolved_ = ResolveReference(*base, loc);
  if (!IsHttpAddress(resolved_)) return Verdict::kNotHttp;
  loc.swap(resolved_);
  return Verdict::kPage;
}

void EntryCheck::Skip(Verdict verdict) {
  if (verdict == Verdict::kNotHttp) ++skipped.notHttp;
  if (verdict == Verdict::kNoBase) ++skipped.noBase;
}

void EntryCheck::Sitemap(std::string& loc, const HttpAddress* base) const {
  if (base && !IsHttpAddress(loc)) loc = ResolveReference(*base, loc);
}

void EntryCheck::JunkLine(uint64_t line) {
  if (skipped.junkLines++ == 0) skipped.firstJunkLine = line;
}

void EntryCheck::Overlong(uint64_t line, uint64_t column) {
  if (skipped.overlong++ == 0) {
    skipped.firstOverlongLine = line;
    skipped.firstOverlongColumn = column;
  }
}

void EntryCheck::IncompleteExtension(uint64_t line) {
  if (skipped.incompleteExtensions++ == 0) skipped.firstIncompleteLine = line;
}

void EntryCheck::ExtensionOverLimit(uint64_t line) {
  if (skipped.extensionsOverLimit++ == 0) skipped.firstOverLimitLine = line;
}

std::string DescribeSkipped(const SkippedEntries& s) {
  std::string out;
  const auto add = [&out](const std::string& part) {
    out += (out.empty() ? "skipped " : "; ") + part;
  };
  if (s.junkLines > 0) {
    add(Counted(s.junkLines, "line that is not an http or https address",
                "lines that are not http or https addresses") +
        " (the first: line " + std::to_string(s.firstJunkLine) + ")");
  }
  if (s.notHttp > 0) {
    add(Counted(s.notHttp, "page address that is not http or https",
                "page addresses that are not http or https"));
  }
  if (s.noBase > 0) {
    add(Counted(s.noBase, "relative address", "relative addresses") +
        " (a local document has no address to resolve them against)");
  }
  if (s.noAddress > 0)
    add(Counted(s.noAddress, "entry without an address", "entries without an address"));
  if (s.overlong > 0) {
    add(Counted(s.overlong, "field", "fields") + " longer than " + std::to_string(kMaxFieldLength) +
        " bytes (the first: line " + std::to_string(s.firstOverlongLine) + ", column " +
        std::to_string(s.firstOverlongColumn) + ")");
  }
  if (s.incompleteExtensions > 0) {
    add(Counted(s.incompleteExtensions, "image, video or alternate link",
                "images, videos or alternate links") +
        " without an address or language (the first: line " +
        std::to_string(s.firstIncompleteLine) + ")");
  }
  if (s.extensionsOverLimit > 0) {
    add(Counted(s.extensionsOverLimit, "image, video, news or alternate link",
                "images, videos, news or alternate links") +
        " beyond the " + std::to_string(kMaxExtensionBytes) +
        " bytes one page may carry (the first: line " + std::to_string(s.firstOverLimitLine) + ")");
  }
  return out;
}

}  // namespace sl
