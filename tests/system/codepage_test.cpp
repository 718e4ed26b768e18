// The system code page, UTF-8 (on Linux always, on Windows under the
// program's manifest), to UTF-16 and back.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "system/codepage.h"

namespace sl::codepage {
namespace {

struct DecodeCase {
  const char* name;
  std::string_view bytes;
  std::u16string_view wide;
  // Windows's decoder replaces such a sequence too, but its own way decides
  // into how many U+FFFD (Wine's makes fewer than Linux's).
  bool replacementCountIsTheSystems = false;
};

// The Windows build decodes with the system's converter.
#ifdef SL_SYSTEM_CODEPAGE_CONVERTER
constexpr bool kSystemConverter = true;
#else
constexpr bool kSystemConverter = false;
#endif

// Each maximal ill-formed subsequence becomes one U+FFFD.
const DecodeCase kDecodeCases[] = {
    {"empty", "", u""},
    {"ascii", "abc", u"abc"},
    {"two bytes", "\xC3\xA9", u"\u00E9"},
    {"three bytes", "\xE4\xB8\xAD", u"\u4E2D"},
    {"four bytes to a pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
    {"lone continuation", "a\x80z", u"a\uFFFDz"},
    {"truncated sequence", "\xE4\xB8z", u"\uFFFDz"},
    {"truncated at end", "z\xF0\x9F\x98", u"z\uFFFD"},
    {"overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
    {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", true},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", true},
    {"byte FF", "\xFF", u"\uFFFD"},
    {"two-byte code page text", "\xD6\xD0\xCE\xC4", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    // Runs of ASCII are converted eight bytes at a time: what follows a run,
    // and what interrupts one, must still be decoded one by one.
    {"ill-formed after a long run", "https://x/\xFFy", u"https://x/\uFFFDy"},
    {"sequence across a block edge",
     "1234567\xE4\xB8\xAD"
     "89abcdefgh",
     u"1234567\u4E2D89abcdefgh"},
};

TEST(CodePage, DecodesUtf8AndReplacesIllFormedSequences) {
  for (const DecodeCase& c : kDecodeCases) {
    SCOPED_TRACE(c.name);
    const std::u16string wide = ToWide(c.bytes);
    if (kSystemConverter && c.replacementCountIsTheSystems) {
      EXPECT_FALSE(wide.empty());
      EXPECT_EQ(wide.find_first_not_of(u'\uFFFD'), std::u16string::npos);
    } else {
      EXPECT_EQ(wide, c.wide);
    }
  }
}

// Runs of 32 ASCII bytes are widened at once: a character decodes the same
// wherever it falls, inside, at the edge of or right after such a run, and
// the conversion into caller storage writes no unit beyond those it counts.
TEST(CodePage, CharactersDecodeTheSameWhereverARunEnds) {
  struct Insert {
    std::string_view bytes;
    std::u16string_view wide;
  };
  const Insert inserts[] = {
      {"\xC3\xA9", u"\u00E9"},
      {"\xE4\xB8\xAD", u"\u4E2D"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xFF", u"\uFFFD"},
  };
  constexpr size_t kAround = 70;
  for (const Insert& insert : inserts) {
    for (size_t before = 0; before <= kAround; ++before) {
      SCOPED_TRACE(testing::Message() << testing::PrintToString(std::string(insert.bytes))
                                      << " after " << before << " bytes");
      const std::string bytes =
          std::string(before, 'a') + std::string(insert.bytes) + std::string(kAround - before, 'b');
      const std::u16string want = std::u16string(before, u'a') + std::u16string(insert.wide) +
                                  std::u16string(kAround - before, u'b');
      EXPECT_EQ(ToWide(bytes), want);
      constexpr char16_t kGuard = u'#';
      std::u16string out(bytes.size() + 4, kGuard);
      const size_t written = ToWide(bytes, out.data());
      ASSERT_EQ(written, want.size());
      EXPECT_EQ(out.substr(0, written), want);
      EXPECT_EQ(out.find_first_not_of(kGuard, written), std::u16string::npos);
    }
  }
  // Nothing to convert writes nothing.
  char16_t untouched = u'#';
  EXPECT_EQ(ToWide(std::string_view(), &untouched), 0u);
  EXPECT_EQ(untouched, u'#');
}

// Leading ASCII is narrowed straight into place: whatever ends it (a unit
// that takes more bytes, a lone surrogate, the NUL) is encoded the same
// wherever it falls.
TEST(CodePage, EncodingIsTheSameWhereverTheAsciiEnds) {
  struct Insert {
    std::u16string_view wide;
    std::string_view bytes;
  };
  const Insert inserts[] = {
      {u"\u00E9", "\xC3\xA9"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {std::u16string_view(u"\xD800"), "\xEF\xBF\xBD"},
  };
  constexpr size_t kAround = 20;
  for (const Insert& insert : inserts) {
    for (size_t before = 0; before <= kAround; ++before) {
      SCOPED_TRACE(testing::Message() << "after " << before << " units");
      const std::u16string wide = std::u16string(before, u'a') + std::u16string(insert.wide) +
                                  std::u16string(kAround - before, u'b');
      EXPECT_EQ(FromWide(wide), std::string(before, 'a') + std::string(insert.bytes) +
                                    std::string(kAround - before, 'b'));
      std::u16string cut = std::u16string(before, u'a') + u'\0' + std::u16string(kAround, u'b');
      EXPECT_EQ(FromWide(cut), std::string(before, 'a'));
    }
  }
}

TEST(CodePage, ValidTextSurvivesTheRoundTrip) {
  const std::string_view text =
      "<loc>http://例子.com/é?q=😀</loc>\r\n<loc>https://example.com/a/b</loc>";
  EXPECT_EQ(FromWide(ToWide(text)), text);
}

TEST(CodePage, EncodingGivesValidUtf8) {
  struct Case {
    const char* name;
    std::u16string_view wide;
    std::string_view bytes;
  };
  const Case cases[] = {
      {"pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
      {"lone high surrogate", std::u16string_view(u"a\xD800z"), "a\xEF\xBF\xBDz"},
      {"lone low surrogate", std::u16string_view(u"a\xDC00z"), "a\xEF\xBF\xBDz"},
      {"high surrogate at end", std::u16string_view(u"a\xD83D"), "a\xEF\xBF\xBD"},
      {"reversed pair", std::u16string_view(u"\xDE00\xD83D"), "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"stops at NUL", std::u16string_view(u"ab\0cd", 5), "ab"},
      {"stops at NUL inside a long run", std::u16string_view(u"0123456789\0abcdefgh", 19),
       "0123456789"},
      {"pair after a long run", u"0123456789abcdef\U0001F600", "0123456789abcdef\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FromWide(c.wide), c.bytes);
  }
}

}  // namespace
}  // namespace sl::codepage
