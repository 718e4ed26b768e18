// Sitemap documents for the tests and benchmarks.
#pragma once

#include <string>

namespace sl::test {

// A sitemap of `count` addresses http://example.com/page/<n>.
std::string MakeSitemap(int count);

}  // namespace sl::test
