// The program's records: one line per entry as txt, csv or jsonl.
#pragma once

#include <string>
#include <string_view>

#include "cli/options.h"
#include "sitemap/entry.h"

namespace sl {

// A JSON string, quoted; bytes that are not UTF-8 become U+FFFD, one for
// each broken sequence, as the document decoder replaces them.
void AppendJsonString(std::string& out, std::string_view text);

// The first line of the output (csv's column names), or empty.
std::string OutputHeader(OutputFormat format, bool crlf);
// One record: the entry's fields and the sitemap it came from.
void AppendRecord(std::string& out, const SitemapEntry& entry, std::string_view sitemap,
                  OutputFormat format, bool crlf);

}  // namespace sl
