#include "cli/records.h"

#include <array>

#include "system/document_encoding.h"

namespace sl {

namespace {

const char* LineEnd(bool crlf) { return crlf ? "\r\n" : "\n"; }

void AppendCsvField(std::string& out, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.append(field);
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void AppendJsonField(std::string& out, const char* name, std::string_view value,
                     bool nullWhenEmpty) {
  out += '"';
  out += name;
  out += "\":";
  if (nullWhenEmpty && value.empty()) {
    out += "null";
  } else {
    AppendJsonString(out, value);
  }
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  out += '"';
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c < 0x20 || c == 0x7F) {
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    bool cut = false;
    const int length = Utf8SequenceAt(text.substr(i), cut);
    if (length > 0) {
      out.append(text.substr(i, static_cast<size_t>(length)));
      i += static_cast<size_t>(length);
    } else {
      out += "\xEF\xBF\xBD";
      i += static_cast<size_t>(-length);
    }
  }
  out += '"';
}

std::string OutputHeader(OutputFormat format, bool crlf) {
  if (format != OutputFormat::kCsv) return {};
  return std::string("loc,lastmod,changefreq,priority,sitemap") + LineEnd(crlf);
}

void AppendRecord(std::string& out, const SitemapEntry& entry, std::string_view sitemap,
                  OutputFormat format, bool crlf) {
  switch (format) {
    case OutputFormat::kTxt:
      out += entry.loc;
      break;
    case OutputFormat::kCsv:
      AppendCsvField(out, entry.loc);
      out += ',';
      AppendCsvField(out, entry.lastmod);
      out += ',';
      AppendCsvField(out, entry.changefreq);
      out += ',';
      AppendCsvField(out, entry.priority);
      out += ',';
      AppendCsvField(out, sitemap);
      break;
    case OutputFormat::kJsonl:
      out += '{';
      AppendJsonField(out, "loc", entry.loc, false);
      out += ',';
      AppendJsonField(out, "lastmod", entry.lastmod, true);
      out += ',';
      AppendJsonField(out, "changefreq", entry.changefreq, true);
      out += ',';
      AppendJsonField(out, "priority", entry.priority, true);
      out += ',';
      AppendJsonField(out, "sitemap", sitemap, false);
      out += '}';
      break;
  }
  out += LineEnd(crlf);
}

}  // namespace sl
