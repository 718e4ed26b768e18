// Sitemaps and feeds as XML, on expat. Names are compared by their local
// part, whatever prefix they carry (declared or not), so the parser runs
// without namespace processing. No external entity is ever loaded.
#include <expat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "sitemap/formats.h"

namespace sl {

namespace {

std::string_view LocalName(const XML_Char* name) {
  std::string_view full(name);
  const size_t colon = full.rfind(':');
  return colon == std::string_view::npos ? full : full.substr(colon + 1);
}

class XmlReader final : public FormatReader {
 public:
  XmlReader(DocumentSink& sink, uint64_t linesSkipped, bool addressesOnly)
      : sink_(sink),
        linesSkipped_(linesSkipped),
        addressesOnly_(addressesOnly),
        parser_(XML_ParserCreate(nullptr)) {
    if (!parser_) return;
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &XmlReader::OnStart, &XmlReader::OnEnd);
  }
  ~XmlReader() override {
    if (parser_) XML_ParserFree(parser_);
  }
  XmlReader(const XmlReader&) = delete;
  XmlReader& operator=(const XmlReader&) = delete;

  bool Put(std::span<const uint8_t> bytes, std::string& error) override {
    if (!parser_) return NoParser(error);
    // Pieces go in below int's range, as the parser counts lengths in int.
    constexpr size_t kPiece = 1 << 30;
    while (!bytes.empty()) {
      const size_t n = std::min(bytes.size(), kPiece);
      if (XML_Parse(parser_, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(n),
                    XML_FALSE) != XML_STATUS_OK) {
        error = Describe();
        return false;
      }
      bytes = bytes.subspan(n);
    }
    return true;
  }

  bool End(std::string& error) override {
    if (!parser_) return NoParser(error);
    if (XML_Parse(parser_, nullptr, 0, XML_TRUE) != XML_STATUS_OK) {
      error = Describe();
      return false;
    }
    return true;
  }

  DocumentKind Kind() const override { return kind_; }

 private:
  // What the element being read contributes to the entry.
  enum class Field { kNone, kLoc, kLastmod, kChangefreq, kPriority };

  static bool NoParser(std::string& error) {
    error = "XML: cannot create a parser";
    return false;
  }

  std::string Describe() const {
    const auto line = static_cast<uint64_t>(XML_GetCurrentLineNumber(parser_)) + linesSkipped_;
    const auto column = static_cast<uint64_t>(XML_GetCurrentColumnNumber(parser_)) + 1;
    const std::string where =
        " at line " + std::to_string(line) + ", column " + std::to_string(column);
    if (!stopReason_.empty()) return stopReason_ + where;
    return "XML error" + where + ": " + XML_ErrorString(XML_GetErrorCode(parser_));
  }

  void Stop(std::string reason) {
    stopReason_ = std::move(reason);
    XML_StopParser(parser_, XML_FALSE);
  }

  static void OnStart(void* self, const XML_Char* name, const XML_Char** attributes) {
    static_cast<XmlReader*>(self)->Start(LocalName(name), attributes);
  }
  static void OnEnd(void* self, const XML_Char* name) {
    static_cast<XmlReader*>(self)->End(LocalName(name));
  }
  static void OnText(void* self, const XML_Char* text, int length) {
    static_cast<XmlReader*>(self)->Text(std::string_view(text, static_cast<size_t>(length)));
  }

  void Start(std::string_view name, const XML_Char** attributes) {
    ++depth_;
    if (depth_ == 1) {
      StartRoot(name);
      return;
    }
    switch (kind_) {
      case DocumentKind::kUrlSet:
      case DocumentKind::kSitemapIndex: {
        const std::string_view item = kind_ == DocumentKind::kUrlSet ? "url" : "sitemap";
        if (depth_ == 2 && name == item) {
          Open();
        } else if (depth_ == 3 && inItem_) {
          Capture(name == "loc"          ? Field::kLoc
                  : name == "lastmod"    ? Field::kLastmod
                  : name == "changefreq" ? Field::kChangefreq
                  : name == "priority"   ? Field::kPriority
                                         : Field::kNone);
        }
        break;
      }
      case DocumentKind::kRss:
        if (name == "item" && !inItem_) {
          Open();
          itemDepth_ = depth_;
        } else if (inItem_ && depth_ == itemDepth_ + 1) {
          // Atom links inside an RSS item carry no text: only the item's own <link>.
          Capture(name == "link" && !HasAttribute(attributes, "href") ? Field::kLoc
                  : name == "pubDate"                                 ? Field::kLastmod
                                                                      : Field::kNone);
        }
        break;
      case DocumentKind::kAtom:
        if (depth_ == 2 && name == "entry") {
          Open();
          itemDepth_ = depth_;
        } else if (inItem_ && depth_ == 3) {
          if (name == "link") {
            const std::string_view rel = Attribute(attributes, "rel");
            const std::string_view href = Attribute(attributes, "href");
            if (entry_.loc.empty() && (rel.empty() || rel == "alternate")) {
              AssignAddress(entry_.loc, href);
            }
          } else if (name == "updated" || (name == "published" && !updatedSeen_)) {
            if (name == "updated") {
              updatedSeen_ = true;
              entry_.lastmod.clear();
            }
            Capture(Field::kLastmod);
          }
        }
        break;
      case DocumentKind::kText:
      case DocumentKind::kUnknown:
        break;
    }
  }

  void StartRoot(std::string_view name) {
    if (name == "urlset") {
      kind_ = DocumentKind::kUrlSet;
    } else if (name == "sitemapindex") {
      kind_ = DocumentKind::kSitemapIndex;
    } else if (name == "rss" || name == "RDF") {
      kind_ = DocumentKind::kRss;
    } else if (name == "feed") {
      kind_ = DocumentKind::kAtom;
    } else {
      Stop("not a sitemap or feed: the root element is <" + std::string(name) + ">");
    }
  }

  static std::string_view Attribute(const XML_Char** attributes, std::string_view wanted) {
    for (const XML_Char** a = attributes; a && a[0]; a += 2) {
      if (LocalName(a[0]) == wanted) return a[1];
    }
    return {};
  }
  static bool HasAttribute(const XML_Char** attributes, std::string_view wanted) {
    for (const XML_Char** a = attributes; a && a[0]; a += 2) {
      if (LocalName(a[0]) == wanted) return true;
    }
    return false;
  }

  void Open() {
    inItem_ = true;
    updatedSeen_ = false;
    // Cleared, not replaced: the fields keep their room for the next entry.
    entry_.loc.clear();
    entry_.lastmod.clear();
    entry_.changefreq.clear();
    entry_.priority.clear();
  }

  // Text is taken only while a field is read: the parser calls no handler for
  // the rest.
  void Capture(Field field) {
    if (addressesOnly_ && field != Field::kLoc) field = Field::kNone;
    if (field == Field::kNone) return;
    XML_SetCharacterDataHandler(parser_, &XmlReader::OnText);
    field_ = field;
    fieldDepth_ = depth_;
    text_.clear();
  }

  void End(std::string_view name) {
    (void)name;
    if (field_ != Field::kNone && depth_ == fieldDepth_) {
      std::string* target = field_ == Field::kLoc          ? &entry_.loc
                            : field_ == Field::kLastmod    ? &entry_.lastmod
                            : field_ == Field::kChangefreq ? &entry_.changefreq
                                                           : &entry_.priority;
      // The first value of a field counts; a repeated one is ignored.
      if (target->empty()) {
        if (field_ == Field::kLoc) {
          AssignAddress(*target, text_);
        } else {
          target->assign(TrimBlanks(text_));
        }
      }
      field_ = Field::kNone;
      XML_SetCharacterDataHandler(parser_, nullptr);
    } else if (inItem_ && IsItemEnd()) {
      inItem_ = false;
      if (!entry_.loc.empty()) {
        if (kind_ == DocumentKind::kSitemapIndex) {
          sink_.Sitemap(entry_);
        } else {
          sink_.Page(entry_);
        }
      }
    }
    --depth_;
  }

  bool IsItemEnd() const {
    if (kind_ == DocumentKind::kUrlSet || kind_ == DocumentKind::kSitemapIndex) return depth_ == 2;
    return depth_ == itemDepth_;
  }

  void Text(std::string_view text) {
    if (field_ == Field::kNone) return;
    if (text_.size() + text.size() > kMaxFieldLength) {
      Stop("a field longer than " + std::to_string(kMaxFieldLength) + " bytes");
      return;
    }
    text_.append(text);
  }

  DocumentSink& sink_;
  const uint64_t linesSkipped_;
  const bool addressesOnly_;
  XML_Parser parser_;
  DocumentKind kind_ = DocumentKind::kUnknown;
  std::string stopReason_;
  size_t depth_ = 0;
  bool inItem_ = false;
  size_t itemDepth_ = 0;
  bool updatedSeen_ = false;
  SitemapEntry entry_;
  Field field_ = Field::kNone;
  size_t fieldDepth_ = 0;
  std::string text_;
};

}  // namespace

std::string_view TrimBlanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

void AssignAddress(std::string& out, std::string_view text) {
  text = TrimBlanks(text);
  const auto control = [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  };
  if (std::none_of(text.begin(), text.end(), control)) {
    out.assign(text);
    return;
  }
  out.clear();
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
}

std::unique_ptr<FormatReader> MakeXmlReader(DocumentSink& sink, uint64_t linesSkipped,
                                            bool addressesOnly) {
  return std::make_unique<XmlReader>(sink, linesSkipped, addressesOnly);
}

}  // namespace sl
