// The legacy code page that Linux takes from the locale's environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "system/codepage_decoder.h"

namespace sl {
namespace {

// Saves LC_ALL, LC_CTYPE and LANG when built and puts each back when destroyed, unsetting any that
// was unset, so that the cases' setenv calls do not leak into later tests.
class ScopedLocaleEnvironment {
 public:
  ScopedLocaleEnvironment() {
    for (int k = 0; k < 3; ++k) {
      if (const char* value = std::getenv(kNames[k])) saved_[k] = value;
    }
  }
  ~ScopedLocaleEnvironment() {
    for (int k = 0; k < 3; ++k) {
      if (saved_[k]) {
        setenv(kNames[k], saved_[k]->c_str(), 1);
      } else {
        unsetenv(kNames[k]);
      }
    }
  }
  ScopedLocaleEnvironment(const ScopedLocaleEnvironment&) = delete;
  ScopedLocaleEnvironment& operator=(const ScopedLocaleEnvironment&) = delete;

  // Public so that the test sets the same three variables the guard restores, in the same order as
  // saved_.
  static constexpr const char* kNames[3] = {"LC_ALL", "LC_CTYPE", "LANG"};

 private:
  // One slot for each kNames entry; an empty slot means the variable was not set.
  std::optional<std::string> saved_[3];
};

TEST(CodePageDecoderPosixTest, TheLocaleNamesTheLegacyCodePage) {
  struct Case {
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    Encoding encoding;
  };
  const Case cases[] = {
      {"zh_CN.UTF-8", "", "", Encoding::kGbk},
      {"zh_TW.UTF-8", "", "", Encoding::kBig5},
      {"zh_HK", "", "", Encoding::kBig5},
      {"ja_JP.UTF-8", "", "", Encoding::kShiftJis},
      {"ko_KR.utf8", "", "", Encoding::kEucKr},
      {"ru_RU.UTF-8", "", "", Encoding::kWindows1251},
      {"pl_PL.UTF-8", "", "", Encoding::kWindows1250},
      {"el_GR.UTF-8", "", "", Encoding::kWindows1253},
      {"tr_TR.UTF-8", "", "", Encoding::kWindows1254},
      {"he_IL.UTF-8", "", "", Encoding::kWindows1255},
      {"ar_EG.UTF-8", "", "", Encoding::kWindows1256},
      {"lt_LT.UTF-8", "", "", Encoding::kWindows1257},
      {"vi_VN.UTF-8", "", "", Encoding::kWindows1258},
      {"th_TH.UTF-8", "", "", Encoding::kWindows874},
      {"de_DE.UTF-8", "", "", Encoding::kWindows1252},
      // A legacy character set in the locale's name is the code page itself.
      {"zh_CN.GB18030", "", "", Encoding::kGb18030},
      {"zh_CN.gb2312", "", "", Encoding::kGbk},
      {"ja_JP.eucJP", "", "", Encoding::kEucJp},
      {"ru_RU.KOI8-R", "", "", Encoding::kKoi8R},
      {"uk_UA.koi8u", "", "", Encoding::kKoi8U},
      {"ru_RU.ISO-8859-5", "", "", Encoding::kIso8859_5},
      {"en_US.ISO-8859-1", "", "", Encoding::kWindows1252},
      // The first variable set counts, as for setlocale().
      {"", "ja_JP.UTF-8", "ko_KR.UTF-8", Encoding::kShiftJis},
      {"", "", "ko_KR.UTF-8", Encoding::kEucKr},
      {"C", "", "zh_CN.UTF-8", Encoding::kWindows1252},
      {"C.UTF-8", "", "", Encoding::kWindows1252},
      {"POSIX", "", "", Encoding::kWindows1252},
      {"", "", "", Encoding::kWindows1252},
  };
  // Restores the environment at scope end, after every case has overwritten it.
  ScopedLocaleEnvironment restore;
  for (const Case& c : cases) {
    const char* values[3] = {c.lcAll, c.lcCtype, c.lang};
    // All three variables are set for each case, an empty string included, so no value lingers
    // from the previous case. For example, the row {"", "", "ko_KR.UTF-8"} leaves LC_ALL and
    // LC_CTYPE empty, and kEucKr is expected from LANG.
    for (int k = 0; k < 3; ++k) setenv(ScopedLocaleEnvironment::kNames[k], values[k], 1);
    EXPECT_EQ(EncodingName(SystemLegacyEncoding()), EncodingName(c.encoding))
        << c.lcAll << " / " << c.lcCtype << " / " << c.lang;
  }
}

// GB18030's four-byte characters, which iconv reads.
TEST(CodePageDecoderPosixTest, Gb18030FourByteCharacters) {
  CodePageDecoder decoder(Encoding::kGb18030);
  ASSERT_TRUE(decoder.Valid());
  std::string out;
  // With the second argument true, all 8 bytes are consumed, which are two four-byte sequences.
  EXPECT_EQ(decoder.Decode("\x81\x30\x89\x38\x94\x39\xfc\x36", true, out), 8u);
  EXPECT_EQ(out, "ß😀");
  out.clear();
  // Unlike the call above, the second argument is false here, and the three bytes of a four-byte
  // sequence are left unconsumed.
  EXPECT_EQ(decoder.Decode("\x81\x30\x89", false, out), 0u);  // waits for its last byte
}

}  // namespace
}  // namespace sl
