// A word of each encoding's script, its bytes in that encoding (made with
// iconv) and the same word in UTF-8, and sitemaps that carry it in an
// address, named in each way a document can name its encoding. Shared by the
// tests of the decoder, the window's click and the command-line program.
#pragma once

#include <string>
#include <vector>

#include "system/document_encoding.h"

namespace sl::test {

struct EncodingSample {
  Encoding encoding;
  const char* label;  // as a document names it
  std::string bytes;
  std::string utf8;
};

inline const std::vector<EncodingSample>& EncodingSamples() {
  static const std::vector<EncodingSample> samples = {
      {Encoding::kUtf8, "UTF-8", "\xe4\xb8\xad\xe6\x96\x87", "\xe4\xb8\xad\xe6\x96\x87"},
      {Encoding::kUtf16Le, "UTF-16",
       std::string("\x2d\x4e\x87\x65\x2f\x00\xe9\x00\x2f\x00\x3d\xd8\x00\xde", 14), "中文/é/😀"},
      {Encoding::kUtf16Be, "UTF-16BE",
       std::string("\x4e\x2d\x65\x87\x00\x2f\x00\xe9\x00\x2f\xd8\x3d\xde\x00", 14), "中文/é/😀"},
      {Encoding::kGbk, "GBK", "\xd6\xd0\xce\xc4\xb5\xd8\xcd\xbc", "中文地图"},
      {Encoding::kGbk, "GB2312", "\xd6\xd0\xce\xc4\xb5\xd8\xcd\xbc", "中文地图"},
      {Encoding::kGb18030, "GB18030", "\xd6\xd0\xce\xc4\xb5\xd8\xcd\xbc", "中文地图"},
      {Encoding::kBig5, "Big5", "\xa4\xa4\xa4\xe5\xba\xf4\xaf\xb8", "中文網站"},
      {Encoding::kShiftJis, "Shift_JIS", "\x93\xfa\x96\x7b\x8c\xea\x83\x54\x83\x43\x83\x67",
       "日本語サイト"},
      {Encoding::kEucJp, "EUC-JP", "\xc6\xfc\xcb\xdc\xb8\xec\xa5\xb5\xa5\xa4\xa5\xc8",
       "日本語サイト"},
      {Encoding::kEucKr, "EUC-KR", "\xc7\xd1\xb1\xb9\xbe\xee", "한국어"},
      {Encoding::kIbm866, "IBM866", "\x8f\xe0\xa8\xa2\xa5\xe2", "Привет"},
      {Encoding::kIso8859_2, "ISO-8859-2", "\xae\x6c\x75\xbb\x6f\x75\xe8\x6b\xfd", "Žluťoučký"},
      {Encoding::kIso8859_3, "ISO-8859-3", "\xa1\x61\xf5\x61\x72", "Ħaġar"},
      {Encoding::kIso8859_4, "ISO-8859-4", "\xab\x69\x72\x74\x73", "Ģirts"},
      {Encoding::kIso8859_5, "ISO-8859-5", "\xbf\xe0\xd8\xd2\xd5\xe2", "Привет"},
      {Encoding::kIso8859_6, "ISO-8859-6", "\xd9\xd1\xc8\xea", "عربي"},
      {Encoding::kIso8859_7, "ISO-8859-7", "\xc5\xeb\xeb\xdc\xe4\xe1", "Ελλάδα"},
      {Encoding::kIso8859_8, "ISO-8859-8", "\xf2\xe1\xf8\xe9\xfa", "עברית"},
      {Encoding::kIso8859_10, "ISO-8859-10", "\xab\xbf", "Ŧŋ"},
      {Encoding::kIso8859_13, "ISO-8859-13", "\x4c\x69\x65\x74\x75\x76\x69\xf8", "Lietuvių"},
      {Encoding::kIso8859_14, "ISO-8859-14", "\xd0\xfe", "Ŵŷ"},
      {Encoding::kIso8859_15, "ISO-8859-15", "\xa4\xbd", "€œ"},
      {Encoding::kIso8859_16, "ISO-8859-16", "\xaa\x74\x69\x69\x6e\xfe\xe3", "Știință"},
      {Encoding::kKoi8R, "KOI8-R", "\xf0\xd2\xc9\xd7\xc5\xd4", "Привет"},
      {Encoding::kKoi8U, "KOI8-U", "\xf5\xcb\xd2\xc1\xa7\xce\xc1", "Україна"},
      {Encoding::kWindows874, "windows-874", "\xc0\xd2\xc9\xd2\xe4\xb7\xc2", "ภาษาไทย"},
      {Encoding::kWindows1250, "windows-1250", "\xaf\xf3\xb3\xe6", "Żółć"},
      {Encoding::kWindows1251, "windows-1251", "\xcf\xf0\xe8\xe2\xe5\xf2", "Привет"},
      {Encoding::kWindows1252, "windows-1252", "\x63\x61\x66\xe9\x80", "café€"},
      {Encoding::kWindows1252, "ISO-8859-1", "\x63\x61\x66\xe9\x80", "café€"},
      {Encoding::kWindows1253, "windows-1253", "\xc5\xeb\xeb\xdc\xe4\xe1", "Ελλάδα"},
      {Encoding::kWindows1254, "windows-1254", "\x54\xfc\x72\x6b\xe7\x65\x20\xf0\xfd\xfe",
       "Türkçe ğış"},
      {Encoding::kWindows1255, "windows-1255", "\xf2\xe1\xf8\xe9\xfa", "עברית"},
      {Encoding::kWindows1256, "windows-1256", "\xda\xd1\xc8\xed", "عربي"},
      {Encoding::kWindows1257, "windows-1257", "\x4c\x69\x65\x74\x75\x76\x69\xf8", "Lietuvių"},
      {Encoding::kWindows1258, "windows-1258", "\xd0\xe2\x75", "Đâu"},
  };
  return samples;
}

inline bool IsUtf16(Encoding encoding) {
  return encoding == Encoding::kUtf16Le || encoding == Encoding::kUtf16Be;
}

// ASCII text in the sample's encoding: as it is, or widened to 16-bit units.
inline std::string Encoded(Encoding encoding, const std::string& ascii) {
  if (!IsUtf16(encoding)) return ascii;
  std::string wide;
  for (const char c : ascii) {
    if (encoding == Encoding::kUtf16Le) {
      wide += c;
      wide += '\0';
    } else {
      wide += '\0';
      wide += c;
    }
  }
  return wide;
}

// How a document names its encoding.
enum class Naming { kMark, kDeclaration, kContentType, kNothing };

inline const char* NamingName(Naming naming) {
  switch (naming) {
    case Naming::kMark:
      return "mark";
    case Naming::kDeclaration:
      return "declaration";
    case Naming::kContentType:
      return "Content-Type";
    case Naming::kNothing:
      return "nothing";
  }
  return "";
}

// Where the sample's address goes: http://e.com/ + the word + /x.
inline const char* kAddressStart = "http://e.com/";
inline const char* kAddressEnd = "/x";

// A one-address sitemap of the sample, named as `naming` says (the charset
// for kContentType goes with the response, not in the document).
inline std::string SampleSitemap(const EncodingSample& sample, Naming naming) {
  std::string document;
  if (naming == Naming::kMark) {
    document = sample.encoding == Encoding::kUtf8      ? "\xEF\xBB\xBF"
               : sample.encoding == Encoding::kUtf16Le ? "\xFF\xFE"
                                                       : "\xFE\xFF";
  }
  const std::string declaration =
      naming == Naming::kDeclaration
          ? "<?xml version=\"1.0\" encoding=\"" + std::string(sample.label) + "\"?>\n"
          : "<?xml version=\"1.0\"?>\n";
  document += Encoded(sample.encoding, declaration + "<urlset><url><loc>" + kAddressStart);
  document += sample.bytes;
  document += Encoded(sample.encoding, std::string(kAddressEnd) + "</loc></url></urlset>\n");
  return document;
}

inline std::string SampleAddress(const EncodingSample& sample) {
  return kAddressStart + sample.utf8 + kAddressEnd;
}

// The ways each sample is named where it can be: a mark only for Unicode,
// nothing only for UTF-8 and the legacy code page of the system.
inline std::vector<Naming> NamingsOf(const EncodingSample& sample, Encoding systemLegacy) {
  std::vector<Naming> namings = {Naming::kDeclaration, Naming::kContentType};
  if (sample.encoding == Encoding::kUtf8 || IsUtf16(sample.encoding)) {
    namings.push_back(Naming::kMark);
  }
  if (sample.encoding == Encoding::kUtf8 || sample.encoding == systemLegacy) {
    namings.push_back(Naming::kNothing);
  }
  return namings;
}

// Encodings for which Windows has no code page: read there as UTF-8, with a note.
inline bool SystemLacks(Encoding encoding) {
#ifdef SL_TEST_WINDOWS_CODE_PAGES
  return encoding == Encoding::kIso8859_10 || encoding == Encoding::kIso8859_14 ||
         encoding == Encoding::kIso8859_16;
#else
  (void)encoding;
  return false;
#endif
}

}  // namespace sl::test
