/*
 * Text and byte operations over strings in a double-byte encoding, where a byte of 0x80 or above
 * leads a two-byte character. Text keeps its bytes only up to the first zero byte, while
 * ByteBuffer keeps every byte, zeros included. Both cap their lengths at 32 bits. Positions are
 * 1-based, and searches, replacing and splitting step one character at a time, so a match never
 * starts on the second byte of a character. Result turns every empty outcome into the default
 * Text.
 */
#include "text/text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace sl {

namespace {

using Bytes = std::string_view;

unsigned char At(Bytes b, size_t i) { return static_cast<unsigned char>(b[i]); }

// Width of the character that starts at byte index i: a byte of 0x80 or above
// leads a two-byte character, unless it is the last byte of the text.
size_t CharWidth(Bytes b, size_t i) { return (At(b, i) >= 0x80 && i + 1 < b.size()) ? 2 : 1; }

unsigned char FoldAscii(unsigned char c) {
  return static_cast<unsigned char>(AsciiLower(static_cast<char>(c)));
}

// Compares sought with the bytes of b at index i; the caller makes sure they fit.
bool MatchesAt(Bytes b, size_t i, Bytes sought, bool ignoreCase) {
  if (!ignoreCase) return std::memcmp(b.data() + i, sought.data(), sought.size()) == 0;
  for (size_t k = 0; k < sought.size(); ++k) {
    if (FoldAscii(At(b, i + k)) != FoldAscii(At(sought, k))) return false;
  }
  return true;
}

std::string Copy(Bytes b) { return std::string(b); }

// Lengths are 32-bit: a value that cannot be measured is treated like memory
// that cannot be obtained, which ends the program.
void RequireMeasurable(size_t size) {
  // A total of 2^31 bytes or more aborts rather than being cut, so no Length can come out
  // negative.
  if (size > static_cast<size_t>(INT32_MAX)) std::abort();
}

}  // namespace

// ---- Value types -----------------------------------------------------------

Text::Text(const char* s) {
  // A null pointer leaves the Text as default-constructed, not present.
  if (s != nullptr) {
    bytes_ = s;
    present_ = true;
  }
}

// The Text ends at the first zero byte: "ab\0c" keeps "ab", and text with no zero is kept whole.
Text::Text(std::string_view bytes) : bytes_(bytes.substr(0, bytes.find('\0'))), present_(true) {
  RequireMeasurable(bytes_.size());
}

Text::Text(std::string&& bytes) : bytes_(std::move(bytes)), present_(true) {
  if (size_t zero = bytes_.find('\0'); zero != std::string::npos) bytes_.resize(zero);
  RequireMeasurable(bytes_.size());
}

Text Text::Result(std::string&& bytes) {
  // An empty string gives Text() rather than a present empty Text.
  if (bytes.empty()) return Text();
  return Text(std::move(bytes));
}

ByteBuffer::ByteBuffer(const std::vector<uint8_t>& bytes)
    : ByteBuffer(bytes.data(), bytes.size()) {}

ByteBuffer::ByteBuffer(std::string&& bytes) : bytes_(std::move(bytes)) {
  RequireMeasurable(bytes_.size());
}

ByteBuffer::ByteBuffer(const void* data, size_t size) {
  RequireMeasurable(size);
  // Zero size skips assign, so data may be null.
  if (size > 0) bytes_.assign(static_cast<const char*>(data), size);
}

bool ByteBuffer::Append(std::span<const uint8_t> bytes) {
  // Comparing with the room left, rather than adding the sizes, cannot overflow. When refused, the
  // buffer is left unchanged.
  if (bytes.size() > static_cast<size_t>(kMaxLength) - bytes_.size()) return false;
  if (!bytes.empty()) bytes_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return true;
}

// ---- Text operations -------------------------------------------------------

int32_t TextLength(const Text& t) { return t.Length(); }

Text TextLeft(const Text& t, int32_t n) {
  // n counts bytes and substr clamps it, so "abc" with 5 gives "abc". A count that ends inside a
  // two-byte character keeps only its lead byte.
  if (n <= 0) return Text();
  return Text::Result(Copy(t.View().substr(0, static_cast<size_t>(n))));
}

Text TextRight(const Text& t, int32_t n) {
  if (n <= 0) return Text();
  Bytes b = t.View();
  // "abc" with 2 takes 2 bytes, from index 1, giving "bc".
  size_t take = std::min(b.size(), static_cast<size_t>(n));
  return Text::Result(Copy(b.substr(b.size() - take)));
}

Text TextMid(const Text& t, int32_t start, int32_t n) {
  // "abcde" with start 2 and n 3 gives "bcd". A start past the end gives empty, and substr clamps
  // an n that runs beyond it.
  if (start <= 0 || start > t.Length() || n <= 0) return Text();
  return Text::Result(
      Copy(t.View().substr(static_cast<size_t>(start) - 1, static_cast<size_t>(n))));
}

int32_t TextCode(const Text& t) {
  if (t.IsEmpty()) return 0;
  // The byte is read as int8_t, so a lead byte 0xA3 yields -93.
  return static_cast<int8_t>(t.ByteAt(1));
}

Text TextFromCode(int32_t code) {
  // Only the low 8 bits count: 321 gives 0x41, and 256 gives a zero byte, which is returned as
  // empty.
  char byte = static_cast<char>(static_cast<uint32_t>(code) & 0xFFu);
  if (byte == 0) return Text();
  return Text(std::string(1, byte));
}

int32_t TextFind(const Text& t, const Text& sought, std::optional<int32_t> start, bool ignoreCase) {
  Bytes b = t.View();
  Bytes s = sought.View();
  size_t begin = 0;
  // An absent start, or one of 1 or less, searches from the beginning. A start past the end clamps
  // to the size.
  if (start && *start > 1) begin = std::min(b.size(), static_cast<size_t>(*start) - 1);
  // An empty sought text reports 1 whenever the search range is not empty, whatever the start.
  if (s.empty()) return begin < b.size() ? 1 : -1;
  // Stepping by character width skips trailing bytes: in "\xA3A", "A" is not found, because index
  // 1 is never tried.
  for (size_t i = begin; i < b.size(); i += CharWidth(b, i)) {
    if (b.size() - i < s.size()) break;
    if (MatchesAt(b, i, s, ignoreCase)) return static_cast<int32_t>(i + 1);
  }
  return -1;
}

int32_t TextFindLast(const Text& t, const Text& sought, std::optional<int32_t> start,
                     bool ignoreCase) {
  Bytes b = t.View();
  Bytes s = sought.View();
  size_t range = b.size();
  // Only matches that end before position start count. For "abab" and "ab" with start 4, the range
  // is 3: index 0 matches and index 2 no longer fits, so the result is 1.
  if (start) range = *start <= 1 ? 0 : std::min(b.size(), static_cast<size_t>(*start) - 1);
  if (s.empty()) return range >= 1 ? 1 : -1;
  int32_t found = -1;
  // Each later match overwrites found, so the last one inside the range is kept.
  for (size_t i = 0; i < range && range - i >= s.size(); i += CharWidth(b, i)) {
    if (MatchesAt(b, i, s, ignoreCase)) found = static_cast<int32_t>(i + 1);
  }
  return found;
}

Text TextTrim(const Text& t) {
  Bytes b = t.View();
  auto isWideBlank = [&](size_t i) {
    // The byte pair 0xA1 0xA1 counts as a blank beside the space 0x20.
    return At(b, i) == 0xA1 && i + 1 < b.size() && At(b, i + 1) == 0xA1;
  };
  size_t first = 0;
  while (first < b.size()) {
    if (At(b, first) == 0x20) {
      first += 1;
    } else if (isWideBlank(first)) {
      first += 2;
    } else {
      break;
    }
  }
  size_t end = b.size();
  std::optional<size_t> blankRun;
  // The scan goes forward from first because only a forward walk keeps character boundaries.
  // blankRun marks where the final run of blanks starts.
  for (size_t i = first; i < b.size();) {
    if (At(b, i) >= 0x80 && i + 1 == b.size()) {
      // A lone lead byte at the very end is dropped; the blanks before it stay.
      end = i;
      blankRun.reset();
      break;
    }
    size_t w = CharWidth(b, i);
    if (At(b, i) == 0x20 || isWideBlank(i)) {
      if (!blankRun) blankRun = i;
    } else {
      blankRun.reset();
    }
    i += w;
  }
  // "  ab  " gives first 2 and blankRun 4, so the result is "ab".
  if (blankRun) end = *blankRun;
  // Text made only of blanks gives empty.
  if (end <= first) return Text();
  return Text::Result(Copy(b.substr(first, end - first)));
}

Text TextReplace(const Text& t, const Text& sought, const std::optional<Text>& replacement,
                 bool caseSensitive) {
  Bytes b = t.View();
  Bytes s = sought.View();
  // An empty text or sought text returns a copy unchanged.
  if (b.empty() || s.empty()) return Text::Result(Copy(b));
  // An absent replacement deletes each match.
  Bytes r = replacement ? replacement->View() : Bytes();
  std::string out;
  out.reserve(b.size());
  size_t i = 0;
  while (i < b.size()) {
    if (b.size() - i < s.size()) {
      out.append(b.substr(i));
      break;
    }
    // Jumping past the whole match means matches never overlap: replacing "aa" with "b" in "aaa"
    // gives "ba".
    if (MatchesAt(b, i, s, !caseSensitive)) {
      out.append(r);
      i += s.size();
    } else {
      size_t w = CharWidth(b, i);
      out.append(b.substr(i, w));
      i += w;
    }
  }
  return Text::Result(std::move(out));
}

TextArray TextSplit(const Text& t, const Text& separator) {
  TextArray members;
  Bytes b = t.View();
  Bytes s = separator.View();
  // An empty text gives no members, and an empty separator gives the whole text as one member.
  if (b.empty()) return members;
  if (s.empty()) {
    members.Append(Text::Result(Copy(b)));
    return members;
  }
  size_t pieceStart = 0;
  size_t i = 0;
  while (i < b.size()) {
    if (b.size() - i >= s.size() && MatchesAt(b, i, s, false)) {
      members.Append(Text::Result(Copy(b.substr(pieceStart, i - pieceStart))));
      i += s.size();
      pieceStart = i;
    } else {
      i += CharWidth(b, i);
    }
  }
  if (pieceStart < b.size()) members.Append(Text::Result(Copy(b.substr(pieceStart))));
  return members;
}

namespace {

template <typename Map>
Text MapSingleByteChars(const Text& t, Map map) {
  std::string out(t.View());
  for (size_t i = 0; i < out.size();) {
    size_t w = CharWidth(out, i);
    // Only single-byte ASCII characters change. A trailing byte in the ASCII range, as in "\xA3a",
    // stays as it is.
    if (w == 1 && At(out, i) < 0x80) out[i] = static_cast<char>(map(At(out, i)));
    i += w;
  }
  return Text::Result(std::move(out));
}

}  // namespace

Text TextToLower(const Text& t) {
  return MapSingleByteChars(t, [](unsigned char c) { return FoldAscii(c); });
}

Text TextToUpper(const Text& t) {
  return MapSingleByteChars(t, [](unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 0x20) : c;
  });
}

int32_t TextToInt(const Text& t) {
  // Full-width forms become their ASCII counterparts first.
  Bytes b = t.View();
  std::string folded;
  folded.reserve(b.size());
  for (size_t i = 0; i < b.size();) {
    size_t w = CharWidth(b, i);
    // 0xA3 followed by 0xA1 to 0xFE becomes the second byte minus 0x80: 0xA3 0xB5 becomes '5'
    // (0x35).
    if (w == 2 && At(b, i) == 0xA3 && At(b, i + 1) >= 0xA1 && At(b, i + 1) <= 0xFE) {
      folded.push_back(static_cast<char>(At(b, i + 1) - 0x80));
    } else if (w == 2 && At(b, i) == 0xA1 && At(b, i + 1) == 0xA1) {
      folded.push_back(' ');
    } else {
      folded.append(b.substr(i, w));
    }
    i += w;
  }
  size_t i = 0;
  while (i < folded.size() && (folded[i] == ' ' || (folded[i] >= '\t' && folded[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < folded.size() && (folded[i] == '+' || folded[i] == '-')) {
    negative = folded[i] == '-';
    ++i;
  }
  // Unsigned arithmetic gives the 32-bit wrap-around without overflow.
  uint32_t value = 0;
  // Reading stops at the first non-digit, and text with no digits gives 0. "4294967297" wraps to
  // 1, and "-5" gives 0u - 5, read back as -5.
  for (; i < folded.size() && folded[i] >= '0' && folded[i] <= '9'; ++i) {
    value = value * 10u + static_cast<uint32_t>(folded[i] - '0');
  }
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

int32_t TextCompare(const Text& a, const Text& b) {
  // Bytes compare as unsigned char, so 0xA3 sorts after 'z'. The sign is reduced to -1, 0 or 1.
  int c = a.View().compare(b.View());
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

Text TextBlank(int32_t n) {
  if (n <= 0) return Text();
  return Text(std::string(static_cast<size_t>(n), ' '));
}

Text TextConcatParts(std::initializer_list<std::string_view> parts) {
  size_t total = 0;
  for (std::string_view p : parts) total += p.size();
  // The sum is checked before any memory is reserved.
  RequireMeasurable(total);
  std::string out;
  out.reserve(total);
  for (std::string_view p : parts) out.append(p);
  return Text(std::move(out));
}

// ---- Conversions and byte operations ---------------------------------------

ByteBuffer TextToBytes(const Text& t) { return ByteBuffer(t.View().data(), t.View().size()); }

ByteBuffer TextToBytes(Text&& t) { return ByteBuffer(std::move(t).TakeBytes()); }

Text BytesToText(const ByteBuffer& b) {
  std::string_view bytes = b.View();
  // The copy ends at the first zero byte, and an empty result is Text().
  return Text::Result(std::string(bytes.substr(0, bytes.find('\0'))));
}

Text BytesToText(ByteBuffer&& b) {
  std::string bytes = std::move(b).TakeBytes();
  const size_t zero = bytes.find('\0');
  // Without a zero byte, the storage is moved as it is.
  if (zero == std::string::npos) return Text::Result(std::move(bytes));
  // A text much shorter than the buffer gets storage of its own size.
  if (zero < bytes.size() / 2) return Text::Result(bytes.substr(0, zero));
  bytes.resize(zero);
  return Text::Result(std::move(bytes));
}

int32_t BytesLength(const ByteBuffer& b) { return b.Length(); }

ByteBuffer BytesLeft(const ByteBuffer& b, int32_t n) {
  // n is clamped to the range 0 to Length, so a negative n gives an empty buffer.
  size_t take = static_cast<size_t>(std::clamp<int32_t>(n, 0, b.Length()));
  return ByteBuffer(b.Span().data(), take);
}

ByteBuffer BytesMid(const ByteBuffer& b, int32_t start, int32_t n) {
  // Widening to int64 keeps start - 1 from overflowing. With length 5, start 4 and n 10, the
  // offset is 3 and the take is 2.
  int64_t offset = std::clamp<int64_t>(int64_t{start} - 1, 0, b.Length());
  int64_t take = std::clamp<int64_t>(n, 0, b.Length() - offset);
  return ByteBuffer(b.Span().data() + offset, static_cast<size_t>(take));
}

ByteBuffer BytesBlank(int32_t n) {
  if (n <= 0) return ByteBuffer();
  // Unlike TextBlank, this fills with zero bytes, which a ByteBuffer keeps.
  return ByteBuffer(std::string(static_cast<size_t>(n), '\0'));
}

ByteBuffer BytesConcatParts(std::initializer_list<std::span<const uint8_t>> parts) {
  size_t total = 0;
  for (auto p : parts) total += p.size();
  RequireMeasurable(total);
  std::string out;
  out.reserve(total);
  for (auto p : parts) out.append(reinterpret_cast<const char*>(p.data()), p.size());
  return ByteBuffer(std::move(out));
}

bool BytesEqual(const ByteBuffer& a, const ByteBuffer& b) { return a == b; }

// ---- Array operations ------------------------------------------------------

int32_t ArrayCount(const TextArray& array) { return array.Count(); }

void ArrayAppend(TextArray& array, const Text& t) { array.Append(t); }

}  // namespace sl
