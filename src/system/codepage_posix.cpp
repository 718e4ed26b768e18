// The system code page of Linux: UTF-8.
#include "system/codepage.h"
#include "system/document_encoding.h"

#include <cstdint>
#include <cstring>

namespace sl::codepage {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// The length of the well-formed sequence at `i`, or the length of its longest
// well-formed prefix as a negative number (-1 at the least): that prefix
// becomes one U+FFFD, and decoding goes on after it.
int SequenceLength(std::string_view bytes, size_t i) {
  bool cut = false;
  return Utf8SequenceAt(bytes.substr(i), cut);
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Text is mostly ASCII, which both directions copy eight units at a time: a
// block is taken only when every unit in it is plain ASCII, and each of its
// units then maps to exactly one unit on the other side. The tests look at
// whole 64-bit words of a local copy, whatever the byte order.
constexpr size_t kBlock = 8;
constexpr uint64_t kHighBits = 0x8080808080808080u;

// Widens the leading ASCII of `n` bytes at `p` into `wide` in runs of 32
// bytes, a loop the compiler turns into vector code; the number widened, a
// multiple of 32.
size_t WidenAsciiRuns(const char* p, size_t n, char16_t* wide) {
  constexpr size_t kRun = 4 * kBlock;
  size_t done = 0;
  while (n - done >= kRun) {
    unsigned char bytes[kRun];
    std::memcpy(bytes, p + done, kRun);
    uint64_t words[4];
    std::memcpy(words, bytes, kRun);
    if (((words[0] | words[1] | words[2] | words[3]) & kHighBits) != 0) break;
    for (size_t k = 0; k < kRun; ++k) wide[done + k] = bytes[k];
    done += kRun;
  }
  return done;
}

// The eight bytes at `p` widened into `wide`, when they are all ASCII.
bool WidenAsciiBlock(const char* p, char16_t* wide) {
  unsigned char bytes[kBlock];
  std::memcpy(bytes, p, kBlock);
  uint64_t word = 0;
  std::memcpy(&word, bytes, kBlock);
  if ((word & kHighBits) != 0) return false;
  for (size_t k = 0; k < kBlock; ++k) wide[k] = bytes[k];
  return true;
}

// The eight units at `p` narrowed into `narrow`, when they are all ASCII and
// none is the NUL that ends the conversion.
bool NarrowAsciiBlock(const char16_t* p, char* narrow) {
  char16_t units[kBlock];
  std::memcpy(units, p, sizeof units);
  uint64_t words[2];
  std::memcpy(words, units, sizeof words);
  constexpr uint64_t kNonAscii = 0xFF80FF80FF80FF80u;
  if (((words[0] | words[1]) & kNonAscii) != 0) return false;
  // With every unit below 0x80, a unit borrows on subtracting one, and so
  // sets its top bit, only when it is zero.
  constexpr uint64_t kOnes = 0x0001000100010001u;
  constexpr uint64_t kTops = 0x8000800080008000u;
  if ((((words[0] - kOnes) | (words[1] - kOnes)) & kTops) != 0) return false;
  for (size_t k = 0; k < kBlock; ++k) narrow[k] = static_cast<char>(units[k]);
  return true;
}

}  // namespace

size_t ToWide(std::string_view bytes, char16_t* out) {
  size_t n = 0;
  size_t i = 0;
  while (i < bytes.size()) {
    if (const size_t run = WidenAsciiRuns(bytes.data() + i, bytes.size() - i, out + n); run > 0) {
      n += run;
      i += run;
    }
    if (bytes.size() - i >= kBlock && WidenAsciiBlock(bytes.data() + i, out + n)) {
      n += kBlock;
      i += kBlock;
      continue;
    }
    if (i == bytes.size()) break;
    auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      out[n++] = static_cast<char16_t>(c);
      ++i;
      continue;
    }
    int length = SequenceLength(bytes, i);
    if (length < 0) {
      out[n++] = kReplacement;
      i += static_cast<size_t>(-length);
      continue;
    }
    uint32_t cp = c & (0xFF >> (length + 1));
    for (int k = 1; k < length; ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + static_cast<size_t>(k)]) & 0x3F);
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out[n++] = static_cast<char16_t>(0xD800 + (cp >> 10));
      out[n++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out[n++] = static_cast<char16_t>(cp);
    }
    i += static_cast<size_t>(length);
  }
  return n;
}

std::u16string ToWide(std::string_view bytes) {
  std::u16string out(bytes.size(), u'\0');
  out.resize(ToWide(bytes, out.data()));
  return out;
}

std::string FromWide(std::u16string_view wide) {
  // ASCII takes one byte a unit: written straight into place, until the
  // first unit that needs more or the NUL.
  std::string out(wide.size(), '\0');
  size_t n = 0;
  size_t i = 0;
  while (i < wide.size()) {
    if (wide.size() - i >= kBlock && NarrowAsciiBlock(wide.data() + i, out.data() + n)) {
      n += kBlock;
      i += kBlock;
    } else if (wide[i] != 0 && wide[i] < 0x80) {
      out[n++] = static_cast<char>(wide[i++]);
    } else {
      break;
    }
  }
  out.resize(n);
  for (; i < wide.size(); ++i) {
    char narrow[kBlock];
    if (wide.size() - i >= kBlock && NarrowAsciiBlock(wide.data() + i, narrow)) {
      out.append(narrow, kBlock);
      i += kBlock - 1;
      continue;
    }
    char16_t u = wide[i];
    if (u == 0) break;
    if (IsHighSurrogate(u) && i + 1 < wide.size() && IsLowSurrogate(wide[i + 1])) {
      AppendUtf8(out, 0x10000 + ((static_cast<uint32_t>(u) - 0xD800) << 10) +
                          (static_cast<uint32_t>(wide[i + 1]) - 0xDC00));
      ++i;
    } else if (IsHighSurrogate(u) || IsLowSurrogate(u)) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

}  // namespace sl::codepage
