// The Sitemap lines of any robots.txt: each value is one line's, without
// blanks at either end, never empty, never more values than lines.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "sitemap/robots.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  const std::vector<std::string> sitemaps = sl::RobotsSitemaps(text);
  size_t lines = 1;
  for (char c : text) lines += c == '\n' || c == '\r';
  SL_FUZZ_CHECK(sitemaps.size() <= lines);
  for (const std::string& sitemap : sitemaps) {
    SL_FUZZ_CHECK(!sitemap.empty());
    SL_FUZZ_CHECK(sitemap.find_first_of("\r\n") == std::string::npos);
    SL_FUZZ_CHECK(sitemap.front() != ' ' && sitemap.front() != '\t');
    SL_FUZZ_CHECK(sitemap.back() != ' ' && sitemap.back() != '\t');
    SL_FUZZ_CHECK(sl::fuzz::Contains(text, sitemap));
  }
  return 0;
}
