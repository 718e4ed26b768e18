// Sitemaps and feeds as XML, on expat. The sitemap's own names are compared
// by their local part, whatever prefix they carry (declared or not), so the
// parser runs without namespace processing. A page's extensions (image,
// video, news, alternate links) are known by the namespace their prefix is
// bound to, which the reader follows itself: a familiar prefix bound to
// another namespace, or bound to none, is not taken for one. No external
// entity is ever loaded. Relative addresses are read against the nearest
// xml:base, else the document's own address.
#include <expat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sitemap/formats.h"
#include "text/text.h"

namespace sl {

namespace {

std::string_view LocalName(std::string_view name) {
  const size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

constexpr std::string_view kImageNamespace = "http://www.google.com/schemas/sitemap-image/1.1";
constexpr std::string_view kVideoNamespace = "http://www.google.com/schemas/sitemap-video/1.1";
constexpr std::string_view kNewsNamespace = "http://www.google.com/schemas/sitemap-news/0.9";
constexpr std::string_view kXhtmlNamespace = "http://www.w3.org/1999/xhtml";

// The parser is given the document already decoded into UTF-8: whatever its
// declaration names, it reads UTF-8.
constexpr XML_Char kDecodedEncoding[] = "UTF-8";

class XmlReader final : public FormatReader {
 public:
  XmlReader(DocumentSink& sink, EntryCheck& check, uint64_t linesSkipped, bool addressesOnly,
            bool extensions)
      : sink_(sink),
        check_(check),
        linesSkipped_(linesSkipped),
        addressesOnly_(addressesOnly),
        extensions_(extensions && !addressesOnly),
        parser_(XML_ParserCreate(kDecodedEncoding)) {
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
  enum class Field { kNone, kLoc, kLastmod, kChangefreq, kPriority, kGuid, kExtension };
  enum class Extension { kNone, kImage, kVideo, kNews };

  static bool NoParser(std::string& error) {
    error = "XML: cannot create a parser";
    return false;
  }

  uint64_t Line() const {
    return static_cast<uint64_t>(XML_GetCurrentLineNumber(parser_)) + linesSkipped_;
  }
  uint64_t Column() const { return static_cast<uint64_t>(XML_GetCurrentColumnNumber(parser_)) + 1; }

  std::string Describe() const {
    const std::string where =
        " at line " + std::to_string(Line()) + ", column " + std::to_string(Column());
    if (!stopReason_.empty()) return stopReason_ + where;
    return "XML error" + where + ": " + XML_ErrorString(XML_GetErrorCode(parser_));
  }

  void Stop(std::string reason) {
    stopReason_ = std::move(reason);
    XML_StopParser(parser_, XML_FALSE);
  }

  static void OnStart(void* self, const XML_Char* name, const XML_Char** attributes) {
    auto* reader = static_cast<XmlReader*>(self);
    if (reader->depth_ == 0) reader->RootNamespace(name, attributes);
    reader->Start(name, attributes);
  }
  static void OnEnd(void* self, const XML_Char* name) {
    static_cast<XmlReader*>(self)->End(LocalName(name));
  }
  static void OnText(void* self, const XML_Char* text, int length) {
    static_cast<XmlReader*>(self)->Text(std::string_view(text, static_cast<size_t>(length)));
  }

  void Start(std::string_view qualified, const XML_Char** attributes) {
    ++depth_;
    const std::string_view name = LocalName(qualified);
    if (extensions_) Bind(attributes);
    if (const XML_Char* base = XmlBase(attributes)) PushBase(base);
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
          itemDepth_ = depth_;
          // The entry's own text is its address when it has no <loc>.
          XML_SetCharacterDataHandler(parser_, &XmlReader::OnText);
        } else if (depth_ == 3 && inItem_) {
          XML_SetCharacterDataHandler(parser_, nullptr);
          if (kind_ == DocumentKind::kUrlSet && extensions_ &&
              StartExtension(qualified, name, attributes)) {
            break;
          }
          Capture(name == "loc"          ? Field::kLoc
                  : name == "lastmod"    ? Field::kLastmod
                  : name == "changefreq" ? Field::kChangefreq
                  : name == "priority"   ? Field::kPriority
                                         : Field::kNone);
        } else if (extension_ != Extension::kNone && field_ == Field::kNone) {
          ExtensionField(qualified, name);
        }
        break;
      }
      case DocumentKind::kRss:
        if (name == "item" && !inItem_) {
          Open();
          itemDepth_ = depth_;
        } else if (inItem_ && depth_ == itemDepth_ + 1) {
          // Atom links inside an RSS item carry no text: only the item's own
          // <link>, else a <guid> that is a permanent link.
          Capture(name == "link" && !HasAttribute(attributes, "href")                 ? Field::kLoc
                  : name == "guid" && Attribute(attributes, "isPermaLink") != "false" ? Field::kGuid
                  : name == "pubDate" ? Field::kLastmod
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
              entry_.locAt = {Line(), Column()};
              entry_.locRelative = !entry_.loc.empty() && !HasScheme(entry_.loc);
              if (!entry_.loc.empty()) locVerdict_ = check_.Page(entry_.loc, CurrentBase());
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

  // The namespace bound to the root element's prefix (or the default one).
  void RootNamespace(std::string_view name, const XML_Char** attributes) {
    const size_t colon = name.rfind(':');
    const std::string wanted =
        colon == std::string_view::npos ? "xmlns" : "xmlns:" + std::string(name.substr(0, colon));
    for (const XML_Char** a = attributes; a && a[0]; a += 2) {
      if (wanted == a[0]) check_.rootNamespace = a[1];
    }
  }

  // Namespace declarations, in force until their element ends.
  void Bind(const XML_Char** attributes) {
    for (const XML_Char** a = attributes; a && a[0]; a += 2) {
      const std::string_view name(a[0]);
      if (name == "xmlns") {
        bindings_.push_back({depth_, {}, a[1]});
      } else if (name.starts_with("xmlns:")) {
        bindings_.push_back({depth_, std::string(name.substr(6)), a[1]});
      }
    }
  }

  // The namespace a qualified name is in; empty when its prefix (or the
  // default) is bound to none.
  std::string_view NamespaceOf(std::string_view qualified) const {
    const size_t colon = qualified.rfind(':');
    const std::string_view prefix =
        colon == std::string_view::npos ? std::string_view() : qualified.substr(0, colon);
    for (auto b = bindings_.rbegin(); b != bindings_.rend(); ++b) {
      if (b->prefix == prefix) return b->uri;
    }
    return {};
  }

  static std::string_view NamespaceOfExtension(Extension extension) {
    return extension == Extension::kImage   ? kImageNamespace
           : extension == Extension::kVideo ? kVideoNamespace
                                            : kNewsNamespace;
  }

  // An element of a page's: true when it is one of the extensions.
  bool StartExtension(std::string_view qualified, std::string_view name,
                      const XML_Char** attributes) {
    const std::string_view ns = NamespaceOf(qualified);
    Extension extension = Extension::kNone;
    if (ns == kImageNamespace && name == "image") {
      extension = Extension::kImage;
      image_ = {};
    } else if (ns == kVideoNamespace && name == "video") {
      extension = Extension::kVideo;
      video_ = {};
    } else if (ns == kNewsNamespace && name == "news") {
      extension = Extension::kNews;
      news_ = {};
    } else if (ns == kXhtmlNamespace && name == "link") {
      Alternate(attributes);
      return true;
    } else {
      return false;
    }
    extension_ = extension;
    extensionLine_ = Line();
    return true;
  }

  // A field of the extension being read: in its namespace, at any depth
  // below it (news keeps its name and language inside <publication>).
  void ExtensionField(std::string_view qualified, std::string_view name) {
    if (NamespaceOf(qualified) != NamespaceOfExtension(extension_)) return;
    std::string* target = nullptr;
    bool address = false;
    switch (extension_) {
      case Extension::kImage:
        address = name == "loc";
        target = address             ? &image_.loc
                 : name == "title"   ? &image_.title
                 : name == "caption" ? &image_.caption
                                     : nullptr;
        break;
      case Extension::kVideo:
        address = name == "content_loc" || name == "player_loc" || name == "thumbnail_loc";
        target = name == "content_loc"        ? &video_.contentLoc
                 : name == "player_loc"       ? &video_.playerLoc
                 : name == "thumbnail_loc"    ? &video_.thumbnailLoc
                 : name == "title"            ? &video_.title
                 : name == "description"      ? &video_.description
                 : name == "duration"         ? &video_.duration
                 : name == "publication_date" ? &video_.publicationDate
                                              : nullptr;
        break;
      case Extension::kNews:
        target = name == "name"               ? &news_.publicationName
                 : name == "language"         ? &news_.publicationLanguage
                 : name == "publication_date" ? &news_.publicationDate
                 : name == "title"            ? &news_.title
                                              : nullptr;
        break;
      case Extension::kNone:
        break;
    }
    if (!target) return;
    extensionTarget_ = target;
    extensionAddress_ = address;
    Capture(Field::kExtension);
  }

  // An xhtml:link: only rel="alternate" counts, and only with both its
  // language and its address.
  void Alternate(const XML_Char** attributes) {
    if (!EqualsIgnoringAsciiCase(TrimBlanks(Attribute(attributes, "rel")), "alternate")) return;
    PageAlternate alternate;
    alternate.hreflang = TrimBlanks(Attribute(attributes, "hreflang"));
    ExtensionAddress(alternate.href, Attribute(attributes, "href"));
    if (alternate.hreflang.size() > kMaxFieldLength || alternate.href.size() > kMaxFieldLength) {
      check_.Overlong(Line(), Column());
    } else if (alternate.hreflang.empty() || alternate.href.empty()) {
      check_.IncompleteExtension(Line());
    } else if (Budget(alternate.hreflang.size() + alternate.href.size() + sizeof alternate,
                      Line())) {
      entry_.alternates.push_back(std::move(alternate));
    }
  }

  // An extension's address: trimmed, and made absolute where it can be.
  void ExtensionAddress(std::string& out, std::string_view text) const {
    AssignAddress(out, text);
    if (out.empty() || HasScheme(out)) return;
    if (const HttpAddress* base = CurrentBase()) out = ResolveReference(*base, out);
  }

  // Whether the page may keep `bytes` more of extensions.
  bool Budget(size_t bytes, uint64_t line) {
    if (extensionBytes_ + bytes > kMaxExtensionBytes) {
      check_.ExtensionOverLimit(line);
      return false;
    }
    extensionBytes_ += bytes;
    return true;
  }

  void EndExtension() {
    const uint64_t line = extensionLine_;
    switch (extension_) {
      case Extension::kImage:
        if (image_.loc.empty()) {
          check_.IncompleteExtension(line);
        } else if (Budget(image_.loc.size() + image_.title.size() + image_.caption.size() +
                              sizeof image_,
                          line)) {
          entry_.images.push_back(std::move(image_));
        }
        break;
      case Extension::kVideo:
        if (video_.contentLoc.empty() && video_.playerLoc.empty()) {
          check_.IncompleteExtension(line);
        } else if (Budget(video_.contentLoc.size() + video_.playerLoc.size() +
                              video_.thumbnailLoc.size() + video_.title.size() +
                              video_.description.size() + video_.duration.size() +
                              video_.publicationDate.size() + sizeof video_,
                          line)) {
          entry_.videos.push_back(std::move(video_));
        }
        break;
      case Extension::kNews:
        // A page is one news article: the first <news:news> counts.
        if (!news_.Empty() && entry_.news.Empty() &&
            Budget(news_.publicationName.size() + news_.publicationLanguage.size() +
                       news_.publicationDate.size() + news_.title.size() + sizeof news_,
                   line)) {
          entry_.news = std::move(news_);
        }
        break;
      case Extension::kNone:
        break;
    }
    extension_ = Extension::kNone;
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

  // xml:base, the one attribute whose prefix counts.
  static const XML_Char* XmlBase(const XML_Char** attributes) {
    for (const XML_Char** a = attributes; a && a[0]; a += 2) {
      if (std::string_view(a[0]) == "xml:base") return a[1];
    }
    return nullptr;
  }

  // The base an element's relative addresses are read against.
  const HttpAddress* CurrentBase() const {
    return bases_.empty()         ? check_.Document()
           : bases_.back().second ? &*bases_.back().second
                                  : nullptr;
  }

  void PushBase(std::string_view value) {
    // Blanks trimmed and controls escaped, as an address is.
    std::string base;
    AssignAddress(base, value);
    const HttpAddress* outer = CurrentBase();
    std::optional<HttpAddress> address = ParseHttpAddress(base);
    if (!address && outer && !HasScheme(base)) {
      address = ParseHttpAddress(ResolveReference(*outer, base));
    }
    bases_.emplace_back(depth_, std::move(address));
  }

  void Open() {
    inItem_ = true;
    updatedSeen_ = false;
    overlongLoc_ = false;
    // Cleared, not replaced: the fields keep their room for the next entry.
    guid_.clear();
    ownText_.clear();
    entry_.loc.clear();
    entry_.lastmod.clear();
    entry_.changefreq.clear();
    entry_.priority.clear();
    entry_.locAt = entry_.lastmodAt = entry_.changefreqAt = entry_.priorityAt = {};
    entry_.locRelative = entry_.locUnescaped = false;
    entry_.images.clear();
    entry_.videos.clear();
    entry_.news = {};
    entry_.alternates.clear();
    extension_ = Extension::kNone;
    extensionBytes_ = 0;
    itemAt_ = {Line(), Column()};
  }

  // Text is taken only while a field is read: the parser calls no handler for
  // the rest.
  void Capture(Field field) {
    if (addressesOnly_ && field != Field::kLoc && field != Field::kGuid) field = Field::kNone;
    if (field == Field::kNone) return;
    XML_SetCharacterDataHandler(parser_, &XmlReader::OnText);
    field_ = field;
    fieldDepth_ = depth_;
    fieldLine_ = Line();
    fieldColumn_ = Column();
    fieldOverlong_ = false;
    text_.clear();
  }

  void End(std::string_view name) {
    (void)name;
    if (field_ != Field::kNone && depth_ == fieldDepth_) {
      EndField();
    } else if (inItem_ && depth_ == itemDepth_) {
      EndItem();
    } else if (inItem_ && depth_ == itemDepth_ + 1 && IsSitemapKind()) {
      if (extension_ != Extension::kNone) EndExtension();
      XML_SetCharacterDataHandler(parser_, &XmlReader::OnText);
    }
    if (!bases_.empty() && bases_.back().first == depth_) bases_.pop_back();
    while (!bindings_.empty() && bindings_.back().depth == depth_) bindings_.pop_back();
    --depth_;
  }

  bool IsSitemapKind() const {
    return kind_ == DocumentKind::kUrlSet || kind_ == DocumentKind::kSitemapIndex;
  }

  void EndField() {
    std::string* target = field_ == Field::kExtension    ? extensionTarget_
                          : field_ == Field::kLoc        ? &entry_.loc
                          : field_ == Field::kGuid       ? &guid_
                          : field_ == Field::kLastmod    ? &entry_.lastmod
                          : field_ == Field::kChangefreq ? &entry_.changefreq
                                                         : &entry_.priority;
    if (fieldOverlong_) {
      // Left out and reported; an entry whose address it was is skipped.
      check_.Overlong(fieldLine_, fieldColumn_);
      if (field_ == Field::kLoc) overlongLoc_ = true;
    } else if (target->empty()) {
      // The first value of a field counts; a repeated one is ignored.
      const TextPosition at{fieldLine_, fieldColumn_};
      if (field_ == Field::kExtension) {
        if (extensionAddress_) {
          ExtensionAddress(*target, text_);
        } else {
          target->assign(TrimBlanks(text_));
        }
      } else if (field_ == Field::kLoc || field_ == Field::kGuid) {
        AssignAddress(*target, text_);
        const bool relative = !target->empty() && !HasScheme(*target);
        Resolve(*target, field_ == Field::kLoc ? locVerdict_ : guidVerdict_);
        (field_ == Field::kLoc ? entry_.locAt : guidAt_) = at;
        (field_ == Field::kLoc ? entry_.locRelative : guidRelative_) = relative;
      } else {
        target->assign(TrimBlanks(text_));
        (field_ == Field::kLastmod      ? entry_.lastmodAt
         : field_ == Field::kChangefreq ? entry_.changefreqAt
                                        : entry_.priorityAt) = at;
      }
    }
    field_ = Field::kNone;
    XML_SetCharacterDataHandler(parser_, inItem_ && IsSitemapKind() ? &XmlReader::OnText : nullptr);
  }

  // An address made absolute where it was read, against the base there.
  void Resolve(std::string& address, EntryCheck::Verdict& verdict) {
    if (address.empty()) return;
    if (kind_ == DocumentKind::kSitemapIndex) {
      check_.Sitemap(address, CurrentBase());
    } else {
      verdict = check_.Page(address, CurrentBase());
    }
  }

  void EndItem() {
    inItem_ = false;
    XML_SetCharacterDataHandler(parser_, nullptr);
    if (entry_.loc.empty() && !guid_.empty()) {
      entry_.loc.swap(guid_);
      locVerdict_ = guidVerdict_;
      entry_.locAt = guidAt_;
      entry_.locRelative = guidRelative_;
    }
    if (entry_.loc.empty() && !ownText_.empty()) {
      AssignAddress(entry_.loc, ownText_);
      entry_.locAt = itemAt_;
      if (IsHttpAddress(entry_.loc)) {
        locVerdict_ = EntryCheck::Verdict::kPage;
      } else {
        entry_.loc.clear();
      }
    }
    if (entry_.loc.empty()) {
      // An over-long address has been counted as such.
      if (!overlongLoc_) check_.NoAddress();
    } else if (kind_ == DocumentKind::kSitemapIndex) {
      sink_.Sitemap(entry_);
    } else if (locVerdict_ == EntryCheck::Verdict::kPage) {
      sink_.Page(entry_);
    } else {
      check_.Skip(locVerdict_);
    }
  }

  void Text(std::string_view text) {
    if (field_ == Field::kNone) {
      // The item's own text, between its elements.
      if (depth_ == itemDepth_ && ownText_.size() + text.size() <= kMaxFieldLength) {
        ownText_.append(text);
      }
      return;
    }
    if (fieldOverlong_) return;
    // ' " and > written as themselves: a reference comes as a piece of its
    // own whose source is longer than the character it stands for.
    if (field_ == Field::kLoc && !entry_.locUnescaped &&
        text.find_first_of("'\">") != std::string_view::npos &&
        static_cast<size_t>(XML_GetCurrentByteCount(parser_)) == text.size()) {
      entry_.locUnescaped = true;
    }
    if (text_.size() + text.size() > kMaxFieldLength) {
      fieldOverlong_ = true;
      text_.clear();
      return;
    }
    text_.append(text);
  }

  DocumentSink& sink_;
  EntryCheck& check_;
  const uint64_t linesSkipped_;
  const bool addressesOnly_;
  const bool extensions_;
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
  uint64_t fieldLine_ = 0;
  uint64_t fieldColumn_ = 0;
  bool fieldOverlong_ = false;
  bool overlongLoc_ = false;
  std::string text_;
  std::string guid_;
  TextPosition guidAt_;
  bool guidRelative_ = false;
  TextPosition itemAt_;
  std::string ownText_;
  EntryCheck::Verdict locVerdict_ = EntryCheck::Verdict::kPage;
  EntryCheck::Verdict guidVerdict_ = EntryCheck::Verdict::kPage;
  // Namespace declarations in force, innermost last.
  struct Binding {
    size_t depth;
    std::string prefix;
    std::string uri;
  };
  std::vector<Binding> bindings_;
  // The extension being read, and the field of it the text goes to.
  Extension extension_ = Extension::kNone;
  uint64_t extensionLine_ = 0;
  std::string* extensionTarget_ = nullptr;
  bool extensionAddress_ = false;
  size_t extensionBytes_ = 0;
  PageImage image_;
  PageVideo video_;
  PageNews news_;
  // xml:base values by the depth of the element that carries them (nothing:
  // no usable base).
  std::vector<std::pair<size_t, std::optional<HttpAddress>>> bases_;
};

}  // namespace

namespace {

// The length of the blank the text starts or (at_end) ends with, 0 if none.
size_t BlankAt(std::string_view text, bool atEnd) {
  if (text.empty()) return 0;
  const char edge = atEnd ? text.back() : text.front();
  if (edge == ' ' || edge == '\t' || edge == '\r' || edge == '\n') return 1;
  // U+00A0, U+2000 to U+200B, U+3000, U+FEFF in UTF-8.
  static constexpr std::string_view kWide[] = {
      "\xC2\xA0",     "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
      "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
      "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\x8B", "\xE3\x80\x80", "\xEF\xBB\xBF"};
  if (static_cast<unsigned char>(edge) < 0x80) return 0;
  for (const std::string_view blank : kWide) {
    if (atEnd ? text.ends_with(blank) : text.starts_with(blank)) return blank.size();
  }
  return 0;
}

}  // namespace

std::string_view TrimBlanks(std::string_view text) {
  while (const size_t n = BlankAt(text, false)) text.remove_prefix(n);
  while (const size_t n = BlankAt(text, true)) text.remove_suffix(n);
  return text;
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

std::unique_ptr<FormatReader> MakeXmlReader(DocumentSink& sink, EntryCheck& check,
                                            uint64_t linesSkipped, bool addressesOnly,
                                            bool extensions) {
  return std::make_unique<XmlReader>(sink, check, linesSkipped, addressesOnly, extensions);
}

}  // namespace sl
