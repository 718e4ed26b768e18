// The sitemaps a robots.txt names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sl {

// The value of every "Sitemap:" line (name in any letter case), in order,
// blanks and a trailing comment removed.
std::vector<std::string> RobotsSitemaps(std::string_view robotsText);

}  // namespace sl
