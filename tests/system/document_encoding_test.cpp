#include "system/document_encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "support/encoding_samples.h"
#include "system/codepage_decoder.h"

namespace sl {
namespace {

using test::EncodingSample;
using test::EncodingSamples;
using test::Naming;

struct Decoded {
  std::string text;
  std::optional<EncodingChoice> choice;
};

// Decodes `document` handed over in pieces of `piece` bytes (0: at once).
Decoded Decode(std::string_view document, std::string_view charset = {}, size_t piece = 0,
               bool unmarkedUtf16 = false) {
  Decoded out;
  DocumentDecoder decoder(
      [&out](std::string_view utf8) {
        out.text.append(utf8);
        return true;
      },
      charset, unmarkedUtf16);
  const size_t step = piece == 0 ? std::max<size_t>(document.size(), 1) : piece;
  for (size_t at = 0; at < document.size(); at += step) {
    EXPECT_TRUE(decoder.Put(document.substr(at, step)));
  }
  EXPECT_TRUE(decoder.Finish());
  out.choice = decoder.Choice();
  return out;
}

// The document as a UTF-8 reader should see it: the same sitemap in UTF-8,
// without a mark, its declaration as written.
std::string Utf8Sitemap(const EncodingSample& sample, Naming naming) {
  EncodingSample utf8 = sample;
  utf8.encoding = Encoding::kUtf8;
  utf8.bytes = sample.utf8;
  return test::SampleSitemap(utf8, naming == Naming::kMark ? Naming::kNothing : naming);
}

TEST(DocumentEncodingTest, LabelsAreMatchedAsBrowsersMatchThem) {
  struct Case {
    const char* label;
    std::optional<Encoding> encoding;
  };
  const Case cases[] = {
      {"utf-8", Encoding::kUtf8},
      {"  UTF8 ", Encoding::kUtf8},
      {"\tUnicode-1-1-UTF-8\r\n", Encoding::kUtf8},
      {"latin1", Encoding::kWindows1252},
      {"ISO-8859-1", Encoding::kWindows1252},
      {"us-ascii", Encoding::kWindows1252},
      {"cp1252", Encoding::kWindows1252},
      {"iso-8859-9", Encoding::kWindows1254},
      {"gb2312", Encoding::kGbk},
      {"x-gbk", Encoding::kGbk},
      {"GB18030", Encoding::kGb18030},
      {"big5-hkscs", Encoding::kBig5},
      {"sjis", Encoding::kShiftJis},
      {"Windows-31J", Encoding::kShiftJis},
      {"x-euc-jp", Encoding::kEucJp},
      {"ks_c_5601-1987", Encoding::kEucKr},
      {"koi8_r", Encoding::kKoi8R},
      {"koi8-ru", Encoding::kKoi8U},
      {"tis-620", Encoding::kWindows874},
      {"utf-16", Encoding::kUtf16Le},
      {"unicodeFFFE", Encoding::kUtf16Be},
      // Not labels, or encodings the program does not read.
      {"utf 8", std::nullopt},
      {"gb 2312", std::nullopt},
      {"utf-7", std::nullopt},
      {"iso-2022-jp", std::nullopt},
      {"x-user-defined", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodingForLabel(c.label), c.encoding) << c.label;
}

TEST(DocumentEncodingTest, CharsetOfContentType) {
  const std::pair<const char*, const char*> cases[] = {
      {"text/xml; charset=GBK", "GBK"},
      {"application/xml;charset=\"Shift_JIS\"", "Shift_JIS"},
      {"text/xml; foo=bar; CHARSET = windows-1251 ; q=1", "windows-1251"},
      {"text/xml; boundary=\"a;charset=x\"; charset=utf-8", "utf-8"},
      {"text/xml", ""},
      {"text/xml; charset=", ""},
  };
  for (const auto& [value, charset] : cases) {
    EXPECT_EQ(CharsetOfContentType(value), charset) << value;
  }
}

// Every encoding, named in each way it can be, decoded whole and in pieces
// that cut its characters apart.
TEST(DocumentEncodingTest, EveryEncodingInEveryNamingBecomesTheSameUtf8) {
  const Encoding legacy = SystemLegacyEncoding();
  for (const EncodingSample& sample : EncodingSamples()) {
    for (const Naming naming : test::NamingsOf(sample, legacy)) {
      SCOPED_TRACE(std::string(sample.label) + " named by " + test::NamingName(naming));
      const std::string document = test::SampleSitemap(sample, naming);
      const std::string charset = naming == Naming::kContentType ? sample.label : "";
      for (const size_t piece : {size_t{0}, size_t{1}, size_t{3}, size_t{64}}) {
        SCOPED_TRACE(piece);
        const Decoded decoded = Decode(document, charset, piece);
        ASSERT_TRUE(decoded.choice);
        if (test::SystemLacks(sample.encoding)) {
          EXPECT_TRUE(decoded.choice->unread);
          EXPECT_EQ(decoded.choice->encoding, Encoding::kUtf8);
          continue;
        }
        EXPECT_EQ(decoded.text, Utf8Sitemap(sample, naming));
        EXPECT_EQ(decoded.choice->encoding, sample.encoding);
        EXPECT_FALSE(decoded.choice->unread);
        EXPECT_EQ(EncodingNote(*decoded.choice).empty(),
                  naming != Naming::kNothing || sample.encoding == Encoding::kUtf8)
            << EncodingNote(*decoded.choice);
      }
      // A reader with the whole document: a UTF-8 one is left as it is.
      const std::optional<std::string> whole = DocumentAsUtf8(document, charset);
      if (sample.encoding == Encoding::kUtf8 || test::SystemLacks(sample.encoding)) {
        EXPECT_FALSE(whole);
      } else {
        EXPECT_EQ(whole.value_or("(unchanged)"), Utf8Sitemap(sample, naming));
      }
    }
  }
}

// The first rule that applies wins; a label that names nothing the program
// reads leaves the document UTF-8, and says so.
TEST(DocumentEncodingTest, WhichNamingWins) {
  const std::string gbk = "\xd6\xd0\xce\xc4";
  struct Case {
    const char* name;
    std::string document;
    const char* charset;
    Encoding encoding;
    EncodingSource source;
    bool unread;
    std::string text;  // of the <a> element
  };
  const std::vector<Case> cases = {
      {"declaration over charset", "<?xml version='1.0' encoding='GBK'?><a>" + gbk + "</a>",
       "Shift_JIS", Encoding::kGbk, EncodingSource::kDeclaration, false, "中文"},
      {"mark over declaration", "\xEF\xBB\xBF<?xml version='1.0' encoding='GBK'?><a>中文</a>", "",
       Encoding::kUtf8, EncodingSource::kMark, false, "中文"},
      {"blanks before the declaration",
       " \r\n<?xml version=\"1.0\" encoding =\t\"gbk\" ?><a>" + gbk + "</a>", "", Encoding::kGbk,
       EncodingSource::kDeclaration, false, "中文"},
      {"charset spelt oddly", "<?xml version=\"1.0\"?><a>" + gbk + "</a>", "  X-GBK  ",
       Encoding::kGbk, EncodingSource::kContentType, false, "中文"},
      {"unknown declaration, known charset",
       "<?xml version=\"1.0\" encoding=\"klingon\"?><a>" + gbk + "</a>", "gb2312", Encoding::kGbk,
       EncodingSource::kContentType, true, "中文"},
      {"unknown label", "<?xml version=\"1.0\" encoding=\"klingon\"?><a>中文</a>", "",
       Encoding::kUtf8, EncodingSource::kUtf8, true, "中文"},
      {"unknown label, bytes not UTF-8: still UTF-8",
       "<?xml version=\"1.0\" encoding=\"utf 8\"?><a>" + gbk + "</a>", "", Encoding::kUtf8,
       EncodingSource::kUtf8, true, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"unknown charset", "<a>中文</a>", "x-klingon", Encoding::kUtf8, EncodingSource::kUtf8, true,
       "中文"},
      {"UTF-16 declared in single bytes is UTF-8",
       "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>中文</a>", "", Encoding::kUtf8,
       EncodingSource::kDeclaration, false, "中文"},
      {"encoding named outside the declaration", "<a encoding=\"GBK\">中文</a>", "",
       Encoding::kUtf8, EncodingSource::kUtf8, false, "中文"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded decoded = Decode(c.document, c.charset, 5);
    ASSERT_TRUE(decoded.choice);
    EXPECT_EQ(decoded.choice->encoding, c.encoding);
    EXPECT_EQ(decoded.choice->source, c.source);
    EXPECT_EQ(decoded.choice->unread, c.unread);
    EXPECT_EQ(!EncodingNote(*decoded.choice).empty(), c.unread);
    const size_t open = decoded.text.find("<a");
    ASSERT_NE(open, std::string::npos) << decoded.text;
    const size_t start = decoded.text.find('>', open) + 1;
    EXPECT_EQ(decoded.text.substr(start, decoded.text.find("</a>") - start), c.text);
  }
}

// Bytes that are no character become U+FFFD, one for each broken sequence;
// the text around them stays.
TEST(DocumentEncodingTest, UndecodableBytesBecomeReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    const char* name;
    std::string document;
    const char* charset;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"GBK lead byte before ASCII", "\xd6\xd0\x81<a>", "GBK", "中" + r + "<a>"},
      {"GBK cut off at the end", "ab\xd6", "GBK", "ab" + r},
      {"Shift_JIS lead byte before a blank", "\x93\xfa\x81 x", "Shift_JIS", "日" + r + " x"},
      {"UTF-16LE odd byte at the end", std::string("a\0b", 3), "UTF-16LE", "a" + r},
      {"UTF-16LE lone surrogates",
       std::string("\x3d\xd8"
                   "a\0"
                   "\x00\xde",
                   6),
       "UTF-16LE", r + "a" + r},
      {"UTF-8 declared, broken sequences", "a\xe4\xb8 \xff\xc0\x80z", "utf-8",
       "a" + r + " " + r + r + r + "z"},
      {"UTF-8 cut off at the end", "a\xf0\x9f\x98", "utf-8", "a" + r},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const size_t piece : {size_t{0}, size_t{1}, size_t{2}}) {
      EXPECT_EQ(Decode(c.document, c.charset, piece).text, c.text) << piece;
    }
  }
}

// Whatever the bytes, pieces give what the whole gives, and the text is
// UTF-8: characters cut apart at any point are put back together, and
// nothing is lost or doubled at the seams.
TEST(DocumentEncodingTest, AnyBytesInAnyPiecesGiveTheSameUtf8) {
  uint32_t state = 12345;  // a fixed sequence: the same bytes every run
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return static_cast<char>((state >> 16) & 0xFF);
  };
  for (const EncodingSample& sample : EncodingSamples()) {
    if (test::SystemLacks(sample.encoding)) continue;
    SCOPED_TRACE(sample.label);
    for (int round = 0; round < 4; ++round) {
      // Characters of the sample among random bytes, ASCII and not.
      std::string bytes;
      for (int k = 0; k < 200; ++k) {
        bytes += k % 3 == 0 ? sample.bytes : std::string(1, next());
      }
      const std::string whole = Decode(bytes, sample.label).text;
      for (size_t i = 0; i < whole.size();) {
        bool cut = false;
        const auto byte = static_cast<unsigned char>(whole[i]);
        const int length = byte < 0x80 ? 1 : Utf8SequenceAt(std::string_view(whole).substr(i), cut);
        ASSERT_GT(length, 0) << "not UTF-8 at " << i;
        i += static_cast<size_t>(length);
      }
      for (const size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{64}}) {
        EXPECT_EQ(Decode(bytes, sample.label, piece).text, whole) << piece;
      }
    }
  }
}

// XML's sign of UTF-16 without a mark, and for an XML reader the markup of
// 16-bit units alone.
TEST(DocumentEncodingTest, Utf16WithoutAMark) {
  const std::string declared("<\0?\0x\0m\0l\0?\0>\0<\0a\0/\0>\0", 22);
  EXPECT_EQ(Decode(declared).text, "<?xml?><a/>");
  const std::string bigEndian = '\0' + declared.substr(0, declared.size() - 1);
  EXPECT_EQ(Decode(bigEndian, {}, 1).text, "<?xml?><a/>");
  const std::string markup("<\0a\0/\0>\0", 8);
  EXPECT_EQ(Decode(markup, {}, 3, true).text, "<a/>");
  // Left to a reader that takes it byte for byte, it stays as it is.
  EXPECT_EQ(Decode(markup).text, markup);
  EXPECT_FALSE(DocumentAsUtf8(markup));
}

// With no name at all, UTF-8 stays UTF-8 however far its first non-ASCII
// byte lies, and other bytes are read in the system's legacy code page.
TEST(DocumentEncodingTest, UndeclaredBytesThatAreNotUtf8AreTheSystemsCodePage) {
  const std::string ascii(5000, 'a');
  const Decoded utf8 = Decode(ascii + "中文" + ascii, {}, 100);
  EXPECT_EQ(utf8.text, ascii + "中文" + ascii);
  EXPECT_EQ(utf8.choice->source, EncodingSource::kUtf8);
  EXPECT_TRUE(EncodingNote(*utf8.choice).empty());

  // 0xE9 0x80 reads as two characters in every single-byte code page and as
  // one character or a broken one in the others: it is never UTF-8.
  const std::string legacy = ascii + "\x63\x61\x66\xe9\x80 " + ascii;
  const Decoded decoded = Decode(legacy, {}, 100);
  EXPECT_EQ(decoded.choice->source, EncodingSource::kSystem);
  EXPECT_EQ(decoded.choice->encoding, SystemLegacyEncoding());
  EXPECT_NE(EncodingNote(*decoded.choice).find(EncodingName(SystemLegacyEncoding())),
            std::string::npos);
  EXPECT_EQ(decoded.text.substr(0, ascii.size() + 3), ascii + "caf");
  EXPECT_EQ(decoded.text.substr(decoded.text.size() - ascii.size() - 1), " " + ascii);
  EXPECT_EQ(DocumentAsUtf8(legacy).value_or(""), decoded.text);
}

// Run by CTest once for each locale here: the samples of the locale's code
// page, named nowhere, are read as the system's.
TEST(DocumentEncodingTest, SystemCodePageOfTheLocale) {
  const std::pair<std::string_view, Encoding> kCodePages[] = {
      {"zh_CN.UTF-8", Encoding::kGbk},         {"zh_TW.UTF-8", Encoding::kBig5},
      {"ja_JP.UTF-8", Encoding::kShiftJis},    {"ko_KR.UTF-8", Encoding::kEucKr},
      {"ru_RU.UTF-8", Encoding::kWindows1251}, {"pl_PL.UTF-8", Encoding::kWindows1250},
      {"fr_FR.UTF-8", Encoding::kWindows1252}, {"el_GR.UTF-8", Encoding::kWindows1253},
  };
  const char* locale = std::getenv("LC_ALL");
  const auto row = std::find_if(std::begin(kCodePages), std::end(kCodePages),
                                [&](const auto& r) { return locale && r.first == locale; });
  if (row == std::end(kCodePages)) GTEST_SKIP() << "run with a locale by CTest";
  EXPECT_EQ(EncodingName(SystemLegacyEncoding()), EncodingName(row->second));
  size_t checked = 0;
  for (const EncodingSample& sample : EncodingSamples()) {
    if (sample.encoding != SystemLegacyEncoding()) continue;
    ++checked;
    const std::string document = test::SampleSitemap(sample, Naming::kNothing);
    EXPECT_EQ(Decode(document, {}, 7).text, Utf8Sitemap(sample, Naming::kNothing));
    EXPECT_EQ(DocumentAsUtf8(document).value_or(""), Utf8Sitemap(sample, Naming::kNothing));
  }
  EXPECT_GT(checked, 0u);
}

// What the output refuses stops the decoding.
TEST(DocumentEncodingTest, TheOutputCanStopIt) {
  int calls = 0;
  DocumentDecoder decoder([&calls](std::string_view) { return ++calls < 2; }, "GBK");
  EXPECT_TRUE(decoder.Put("<?xml version=\"1.0\"?>"));
  EXPECT_FALSE(decoder.Put("<a>\xd6\xd0</a>"));
  EXPECT_FALSE(decoder.Finish());
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace sl
