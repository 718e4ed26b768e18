// The program's records: one line per entry as txt, csv or jsonl.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "sitemap/entry.h"

namespace sl {

// A JSON string, quoted; bytes that are not UTF-8 become U+FFFD, one for
// each broken sequence, as the document decoder replaces them.
void AppendJsonString(std::string& out, std::string_view text);

// Where a page was listed: its sitemap, and the sitemap indexes above it,
// the outermost first.
struct RecordSource {
  std::string sitemap;
  std::vector<std::string> indexes;
};

// Several values in one csv cell (a page's images, say) are joined by this;
// the cells of one extension hold as many values each, in the same order.
inline constexpr std::string_view kCsvSeparator = "@@";

// The first line of the output (csv's column names), or empty.
std::string OutputHeader(OutputFormat format, bool crlf);
// One record: the entry's fields, its extensions (csv and jsonl) and where
// it was listed.
void AppendRecord(std::string& out, const SitemapEntry& entry, const RecordSource& source,
                  OutputFormat format, bool crlf);

}  // namespace sl
