/*
 * Tests parsing of http and https addresses, resolution of references against a document's
 * address, and reading Sitemap fields from robots text. ParseHttpAddress refuses every other
 * scheme and lower-cases the scheme and host. It also drops the fragment and a default port, and
 * writes an empty path as "/". ResolveReference applies a reference to such a parsed base, and
 * RobotsSitemaps returns each Sitemap value in order.
 */
#include "sitemap/address.h"

#include <gtest/gtest.h>

#include "sitemap/robots.h"

namespace sl {
namespace {

TEST(AddressTest, ParsesOnlyHttpAndHttps) {
  struct Case {
    const char* text;
    const char* parsed;  // null: refused
  };
  // Port 80 on http is dropped as the default and 8443 on https is kept; user information, port 0,
  // port 65536 and an empty host are refused.
  const Case cases[] = {
      {"https://Example.COM/a/b?q=1#frag", "https://example.com/a/b?q=1"},
      {"HTTP://example.com", "http://example.com/"},
      {"http://example.com:80/x", "http://example.com/x"},
      {"https://example.com:8443?q", "https://example.com:8443/?q"},
      {"http://[::1]:8080/s.xml", "http://[::1]:8080/s.xml"},
      {"file:///etc/passwd", nullptr},
      {"ftp://example.com/", nullptr},
      {"http://user@example.com/", nullptr},
      {"http://example.com:0/", nullptr},
      {"http://example.com:65536/", nullptr},
      {"http:///path", nullptr},
      {"example.com/sitemap.xml", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto address = ParseHttpAddress(c.text);
    ASSERT_EQ(address.has_value(), c.parsed != nullptr);
    if (address) {
      EXPECT_EQ(address->ToString(), c.parsed);
    }
  }
}

TEST(AddressTest, ResolvesReferencesAgainstTheDocument) {
  const HttpAddress base = *ParseHttpAddress("https://e.com:8443/dir/sub/index.xml?x=1");
  // Dot segments stop at the root: "./../../../top.xml" from /dir/sub/ climbs past /dir to
  // /top.xml. A scheme-relative reference keeps https, and an absolute reference is returned as
  // given, even with the file scheme.
  const std::pair<const char*, const char*> cases[] = {
      {"child.xml", "https://e.com:8443/dir/sub/child.xml"},
      {"../up.xml", "https://e.com:8443/dir/up.xml"},
      {"./../../../top.xml", "https://e.com:8443/top.xml"},
      {"/root.xml?y=2#f", "https://e.com:8443/root.xml?y=2"},
      {"?page=2", "https://e.com:8443/dir/sub/index.xml?page=2"},
      {"//other.org/s.xml", "https://other.org/s.xml"},
      {"http://other.org/s.xml", "http://other.org/s.xml"},
      {"file:///etc/passwd", "file:///etc/passwd"},
  };
  for (const auto& [reference, resolved] : cases) {
    EXPECT_EQ(ResolveReference(base, reference), resolved) << reference;
  }
  // A site root has the path "/" and no query; the empty path parses to "/", while a query or
  // another path makes it no root.
  EXPECT_TRUE(IsSiteRoot(*ParseHttpAddress("https://e.com")));
  EXPECT_TRUE(IsSiteRoot(*ParseHttpAddress("https://e.com/")));
  EXPECT_FALSE(IsSiteRoot(*ParseHttpAddress("https://e.com/?q")));
  EXPECT_FALSE(IsSiteRoot(*ParseHttpAddress("https://e.com/sitemap.xml")));
}

TEST(RobotsTest, EverySitemapLineInAnyCase) {
  // The field name matches in any case and with blanks before the colon. "   # the news" after
  // b.xml is dropped, but "#part" inside c.xml's value is kept. Commented lines, "Sitemaps" and an
  // empty value give nothing, and a relative value is returned unresolved.
  const std::string robots =
      "\xEF\xBB\xBFUser-agent: *\r\nDisallow: /private\r\n"
      "Sitemap: https://e.com/a.xml\r\n"
      "  sitemap:https://e.com/b.xml   # the news\n"
      "SITEMAP : https://e.com/c.xml#part\n"
      "# Sitemap: https://e.com/commented.xml\n"
      "Sitemaps: https://e.com/not-a-field.xml\n"
      "Sitemap:\n"
      "sitemap: /relative.xml";
  EXPECT_EQ(RobotsSitemaps(robots),
            (std::vector<std::string>{"https://e.com/a.xml", "https://e.com/b.xml",
                                      "https://e.com/c.xml#part", "/relative.xml"}));
}

}  // namespace
}  // namespace sl
