/*
 * Builds a sitemap as text, with one url entry for each number from 1 to count, and none when
 * count is below 1.
 */
#include "sitemaps.h"

namespace sl::test {

std::string MakeSitemap(int count) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
  for (int i = 1; i <= count; ++i) {
    xml += "  <url><loc>http://example.com/page/" + std::to_string(i) +
           "</loc><lastmod>2024-01-01</lastmod></url>\n";
  }
  xml += "</urlset>\n";
  return xml;
}

}  // namespace sl::test
