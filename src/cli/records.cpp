/*
 * Builds the output records: txt lines of addresses, csv rows whose columns match OutputHeader,
 * and jsonl objects. Beyond the core fields, a record carries the sitemap, its index chain, and
 * the image, video, news and alternate extensions. JSON keys are written as prebuilt pieces that
 * include the preceding comma or opening brace, so a record takes a few appends. AppendJsonString
 * escapes text and replaces bytes that Utf8SequenceAt does not accept. AppendRecord's csv order
 * and AppendCsvExtensions must follow the header string column for column.
 */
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

// `key`: the member's name quoted, its colon, and what goes before it
// (`,"lastmod":`), as one piece: records are written a few pieces each.
void AppendJsonField(std::string& out, std::string_view key, std::string_view value,
                     bool nullWhenEmpty) {
  out += key;
  if (nullWhenEmpty && value.empty()) {
    out += "null";
  } else {
    AppendJsonString(out, value);
  }
}

// A comma, then each item's `field` joined into one cell.
template <typename Item, typename Projection>
void AppendCsvJoined(std::string& out, const std::vector<Item>& items, Projection field) {
  // The comma is written even for an empty list so the column count stays fixed. One item is
  // appended with no copy, while several are joined with kCsvSeparator and quoted as one cell.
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
  // News is a single object, so each of its four fields takes one column as it is, with nothing
  // joined.
  for (const std::string* field : {&entry.news.publicationName, &entry.news.publicationLanguage,
                                   &entry.news.publicationDate, &entry.news.title}) {
    out += ',';
    AppendCsvField(out, *field);
  }
  AppendCsvJoined(out, entry.alternates, &PageAlternate::hreflang);
  AppendCsvJoined(out, entry.alternates, &PageAlternate::href);
}

// An empty vector gives []; the address check puts a comma before every value but the first.
void AppendJsonStrings(std::string& out, std::string_view key,
                       const std::vector<std::string>& values) {
  out += key;
  out += '[';
  for (const std::string& value : values) {
    if (&value != &values.front()) out += ',';
    AppendJsonString(out, value);
  }
  out += ']';
}

// An array of objects, each with the given fields (null when empty); `key`
// as AppendJsonField's, with the opening bracket.
template <typename Item, size_t N>
void AppendJsonObjects(std::string& out, std::string_view key, const std::vector<Item>& items,
                       const std::pair<std::string_view, std::string Item::*> (&fields)[N]) {
  // Each object's first key begins with "{", so the loop adds only the closing brace; an empty
  // list gives the key then "]", as in ,"images":[].
  out += key;
  for (const Item& item : items) {
    if (&item != &items.front()) out += ',';
    for (const auto& [name, field] : fields) AppendJsonField(out, name, item.*field, true);
    out += '}';
  }
  out += ']';
}

// Only the first piece opens the object and the rest start with a comma; the array order is the
// member order in the output.
constexpr std::pair<std::string_view, std::string PageImage::*> kImageFields[] = {
    {R"({"loc":)", &PageImage::loc},
    {R"(,"title":)", &PageImage::title},
    {R"(,"caption":)", &PageImage::caption}};
constexpr std::pair<std::string_view, std::string PageVideo::*> kVideoFields[] = {
    {R"({"content_loc":)", &PageVideo::contentLoc},
    {R"(,"player_loc":)", &PageVideo::playerLoc},
    {R"(,"thumbnail_loc":)", &PageVideo::thumbnailLoc},
    {R"(,"title":)", &PageVideo::title},
    {R"(,"description":)", &PageVideo::description},
    {R"(,"duration":)", &PageVideo::duration},
    {R"(,"publication_date":)", &PageVideo::publicationDate}};
constexpr std::pair<std::string_view, std::string PageAlternate::*> kAlternateFields[] = {
    {R"({"hreflang":)", &PageAlternate::hreflang}, {R"(,"href":)", &PageAlternate::href}};

// The shortcut writes the same text the general path gives when every extension is empty.
void AppendJsonExtensions(std::string& out, const SitemapEntry& entry) {
  // Most pages have none: one piece.
  if (entry.images.empty() && entry.videos.empty() && entry.news.Empty() &&
      entry.alternates.empty()) {
    out += R"(,"images":[],"videos":[],"news":null,"alternates":[])";
    return;
  }
  AppendJsonObjects(out, R"(,"images":[)", entry.images, kImageFields);
  AppendJsonObjects(out, R"(,"videos":[)", entry.videos, kVideoFields);
  out += ",\"news\":";
  if (entry.news.Empty()) {
    out += "null";
  } else {
    AppendJsonField(out, R"({"publication_name":)", entry.news.publicationName, true);
    AppendJsonField(out, R"(,"publication_language":)", entry.news.publicationLanguage, true);
    AppendJsonField(out, R"(,"publication_date":)", entry.news.publicationDate, true);
    AppendJsonField(out, R"(,"title":)", entry.news.title, true);
    out += '}';
  }
  AppendJsonObjects(out, R"(,"alternates":[)", entry.alternates, kAlternateFields);
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  out += '"';
  for (size_t i = 0; i < text.size();) {
    // Printable ASCII other than " and \ goes out as it is, a run at a time.
    size_t plain = i;
    // Runs stop at control bytes, DEL, quote, backslash and any byte of 0x80 or above.
    while (plain < text.size()) {
      const auto p = static_cast<unsigned char>(text[plain]);
      if (p < 0x20 || p >= 0x7F || p == '"' || p == '\\') break;
      ++plain;
    }
    out.append(text.substr(i, plain - i));
    i = plain;
    // The run reached the end of `text`, so nothing is left to escape.
    if (i == text.size()) break;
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
    // A positive result is copied as a whole sequence. Otherwise one U+FFFD stands for the negated
    // count of bytes, which are skipped.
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
  // 22 columns: six core and source columns, then image 3, video 7, news 4 and alternate 2, in the
  // order AppendRecord writes them.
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
      // `std::identity` is used because the indexes are strings themselves, joined into one cell.
      AppendCsvJoined(out, source.indexes, std::identity{});
      AppendCsvExtensions(out, entry);
      break;
    case OutputFormat::kJsonl:
      // `loc` and `sitemap` pass false, so they stay strings and an empty value is written as ""
      // rather than null.
      AppendJsonField(out, R"({"loc":)", entry.loc, false);
      AppendJsonField(out, R"(,"lastmod":)", entry.lastmod, true);
      AppendJsonField(out, R"(,"changefreq":)", entry.changefreq, true);
      AppendJsonField(out, R"(,"priority":)", entry.priority, true);
      AppendJsonField(out, R"(,"sitemap":)", source.sitemap, false);
      AppendJsonStrings(out, R"(,"indexes":)", source.indexes);
      AppendJsonExtensions(out, entry);
      out += '}';
      break;
  }
  out += LineEnd(crlf);
}

}  // namespace sl
