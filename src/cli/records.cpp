#include "cli/records.h"

#include <array>
#include <functional>
#include <utility>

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

// A comma, then each item's `field` joined into one cell.
template <typename Item, typename Projection>
void AppendCsvJoined(std::string& out, const std::vector<Item>& items, Projection field) {
  out += ',';
  if (items.empty()) return;
  if (items.size() == 1) {
    AppendCsvField(out, std::invoke(field, items.front()));
    return;
  }
  std::string cell;
  for (const Item& item : items) {
    if (&item != &items.front()) cell += kCsvSeparator;
    cell += std::invoke(field, item);
  }
  AppendCsvField(out, cell);
}

void AppendCsvExtensions(std::string& out, const SitemapEntry& entry) {
  AppendCsvJoined(out, entry.images, &PageImage::loc);
  AppendCsvJoined(out, entry.images, &PageImage::title);
  AppendCsvJoined(out, entry.images, &PageImage::caption);
  AppendCsvJoined(out, entry.videos, &PageVideo::contentLoc);
  AppendCsvJoined(out, entry.videos, &PageVideo::playerLoc);
  AppendCsvJoined(out, entry.videos, &PageVideo::thumbnailLoc);
  AppendCsvJoined(out, entry.videos, &PageVideo::title);
  AppendCsvJoined(out, entry.videos, &PageVideo::description);
  AppendCsvJoined(out, entry.videos, &PageVideo::duration);
  AppendCsvJoined(out, entry.videos, &PageVideo::publicationDate);
  for (const std::string* field : {&entry.news.publicationName, &entry.news.publicationLanguage,
                                   &entry.news.publicationDate, &entry.news.title}) {
    out += ',';
    AppendCsvField(out, *field);
  }
  AppendCsvJoined(out, entry.alternates, &PageAlternate::hreflang);
  AppendCsvJoined(out, entry.alternates, &PageAlternate::href);
}

void AppendJsonStrings(std::string& out, const char* name, const std::vector<std::string>& values) {
  out += '"';
  out += name;
  out += "\":[";
  for (const std::string& value : values) {
    if (&value != &values.front()) out += ',';
    AppendJsonString(out, value);
  }
  out += ']';
}

// An array of objects, each with the given fields (null when empty).
template <typename Item, size_t N>
void AppendJsonObjects(std::string& out, const char* name, const std::vector<Item>& items,
                       const std::pair<const char*, std::string Item::*> (&fields)[N]) {
  out += ",\"";
  out += name;
  out += "\":[";
  for (const Item& item : items) {
    if (&item != &items.front()) out += ',';
    out += '{';
    for (size_t k = 0; k < N; ++k) {
      if (k > 0) out += ',';
      AppendJsonField(out, fields[k].first, item.*fields[k].second, true);
    }
    out += '}';
  }
  out += ']';
}

constexpr std::pair<const char*, std::string PageImage::*> kImageFields[] = {
    {"loc", &PageImage::loc}, {"title", &PageImage::title}, {"caption", &PageImage::caption}};
constexpr std::pair<const char*, std::string PageVideo::*> kVideoFields[] = {
    {"content_loc", &PageVideo::contentLoc},          {"player_loc", &PageVideo::playerLoc},
    {"thumbnail_loc", &PageVideo::thumbnailLoc},      {"title", &PageVideo::title},
    {"description", &PageVideo::description},         {"duration", &PageVideo::duration},
    {"publication_date", &PageVideo::publicationDate}};
constexpr std::pair<const char*, std::string PageAlternate::*> kAlternateFields[] = {
    {"hreflang", &PageAlternate::hreflang}, {"href", &PageAlternate::href}};

void AppendJsonExtensions(std::string& out, const SitemapEntry& entry) {
  AppendJsonObjects(out, "images", entry.images, kImageFields);
  AppendJsonObjects(out, "videos", entry.videos, kVideoFields);
  out += ",\"news\":";
  if (entry.news.Empty()) {
    out += "null";
  } else {
    out += '{';
    AppendJsonField(out, "publication_name", entry.news.publicationName, true);
    out += ',';
    AppendJsonField(out, "publication_language", entry.news.publicationLanguage, true);
    out += ',';
    AppendJsonField(out, "publication_date", entry.news.publicationDate, true);
    out += ',';
    AppendJsonField(out, "title", entry.news.title, true);
    out += '}';
  }
  AppendJsonObjects(out, "alternates", entry.alternates, kAlternateFields);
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
  return std::string(
             "loc,lastmod,changefreq,priority,sitemap,indexes,"
             "image_loc,image_title,image_caption,"
             "video_content_loc,video_player_loc,video_thumbnail_loc,video_title,"
             "video_description,video_duration,video_publication_date,"
             "news_publication_name,news_publication_language,news_publication_date,news_title,"
             "alternate_hreflang,alternate_href") +
         LineEnd(crlf);
}

void AppendRecord(std::string& out, const SitemapEntry& entry, const RecordSource& source,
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
      AppendCsvField(out, source.sitemap);
      AppendCsvJoined(out, source.indexes, std::identity{});
      AppendCsvExtensions(out, entry);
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
      AppendJsonField(out, "sitemap", source.sitemap, false);
      out += ',';
      AppendJsonStrings(out, "indexes", source.indexes);
      AppendJsonExtensions(out, entry);
      out += '}';
      break;
  }
  out += LineEnd(crlf);
}

}  // namespace sl
