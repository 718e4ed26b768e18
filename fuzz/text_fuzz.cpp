// Text, ByteBuffer and TextArray operations driven by the input: a program of
// operations over a few registers, each result checked against the rules of
// the operation, written out here the plain way, and every argument checked
// to be unchanged afterwards.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "text/text.h"
#include "text/text_helpers.h"

namespace sl::fuzz {
namespace {

// Longest text the input may put into a register, both at the start and in operation 0.
constexpr size_t kMaxText = 64;
// Results longer than this are cut to 64 bytes by Bounded, and a joined buffer this long is not
// kept, so registers cannot grow without end.
constexpr size_t kMaxStored = 1024;
// Upper bound on operations per run; the run also stops earlier when the input is used up.
constexpr int kMaxSteps = 48;

using Bytes = std::string_view;

// Reads a byte as unsigned so comparisons with 0x80 and above hold whether char is signed or not.
unsigned char At(Bytes b, size_t i) { return static_cast<unsigned char>(b[i]); }

// A lead byte with a byte after it takes two; anything else one.
size_t Width(Bytes b, size_t i) { return At(b, i) >= 0x80 && i + 1 < b.size() ? 2 : 1; }

// Folds only ASCII capitals; every other byte, including those of 0x80 and above, is left as it
// is.
char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; }

// Byte-by-byte equality of two equal-length views, optionally ignoring ASCII case only.
bool Same(Bytes a, Bytes b, bool ignoreCase) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    if (ignoreCase ? Fold(a[k]) != Fold(b[k]) : a[k] != b[k]) return false;
  }
  return true;
}

// Reference for TextFind: 1-based result, and an absent start or one of 1 or less searches from
// the first byte. A start past the end, or an empty text, gives -1 before the empty-needle case
// gives 1. Candidates are tried only at character starts reached from the start byte. Example:
// "abcabc", "c", start 4 begins at index 3 and finds index 5, returning 6.
int32_t PlainFind(Bytes b, Bytes s, std::optional<int32_t> start, bool ignoreCase) {
  size_t begin = 0;
  if (start && *start > 1) begin = static_cast<size_t>(*start) - 1;
  if (begin >= b.size()) return -1;
  if (s.empty()) return 1;
  for (size_t i = begin; i < b.size(); i += Width(b, i)) {
    if (b.size() - i >= s.size() && Same(b.substr(i, s.size()), s, ignoreCase)) {
      return static_cast<int32_t>(i + 1);
    }
  }
  return -1;
}

// Reference for TextFindLast: only matches lying wholly within the first start-1 bytes count, and
// the last such character-aligned hit wins. Example: "abab", "ab", start 4 gives range 3; index 0
// fits, index 2 would end at 4, so the result is 1.
int32_t PlainFindLast(Bytes b, Bytes s, std::optional<int32_t> start, bool ignoreCase) {
  size_t range = b.size();
  if (start) range = *start <= 1 ? 0 : std::min(b.size(), static_cast<size_t>(*start) - 1);
  if (s.empty()) return range > 0 ? 1 : -1;
  int32_t found = -1;
  for (size_t i = 0; i < range; i += Width(b, i)) {
    if (i + s.size() <= range && Same(b.substr(i, s.size()), s, ignoreCase)) {
      found = static_cast<int32_t>(i + 1);
    }
  }
  return found;
}

// Reference for TextReplace: left to right, without overlap; after a match the scan jumps past it,
// otherwise one whole character is copied. Example: "aaa", "aa", "b" gives "ba". An empty text or
// search returns the text unchanged.
std::string PlainReplace(Bytes b, Bytes s, Bytes r, bool caseSensitive) {
  if (b.empty() || s.empty()) return std::string(b);
  std::string out;
  size_t i = 0;
  while (i < b.size()) {
    if (b.size() - i < s.size()) {
      out += b.substr(i);
      break;
    }
    if (Same(b.substr(i, s.size()), s, !caseSensitive)) {
      out += r;
      i += s.size();
    } else {
      out += b.substr(i, Width(b, i));
      i += Width(b, i);
    }
  }
  return out;
}

// Reference for TextSplit: an empty text gives no pieces, and an empty separator gives the whole
// text as one. Empty pieces between separators are kept, but a trailing separator adds none.
// Example: "a,,b," on "," gives "a", "", "b".
std::vector<std::string> PlainSplit(Bytes b, Bytes s) {
  std::vector<std::string> pieces;
  if (b.empty()) return pieces;
  if (s.empty()) return {std::string(b)};
  size_t from = 0;
  size_t i = 0;
  while (i < b.size()) {
    if (b.size() - i >= s.size() && b.substr(i, s.size()) == s) {
      pieces.emplace_back(b.substr(from, i - from));
      i += s.size();
      from = i;
    } else {
      i += Width(b, i);
    }
  }
  if (from < b.size()) pieces.emplace_back(b.substr(from));
  return pieces;
}

// Reference for TextTrim: a blank is a space or the two-byte pair A1 A1. Leading blanks are
// skipped and a final run of blanks is dropped. A lone lead byte at the very end cuts the text
// there and keeps the blanks before it: "x \x81" gives "x ".
std::string PlainTrim(Bytes b) {
  auto blankWidth = [&](size_t i) -> size_t {
    if (At(b, i) == 0x20) return 1;
    if (At(b, i) == 0xA1 && i + 1 < b.size() && At(b, i + 1) == 0xA1) return 2;
    return 0;
  };
  size_t first = 0;
  while (first < b.size() && blankWidth(first) > 0) first += blankWidth(first);
  size_t end = b.size();
  size_t runStart = b.size();
  bool inRun = false;
  // Walks character by character, remembering where the current run of blanks began.
  for (size_t i = first; i < b.size();) {
    if (At(b, i) >= 0x80 && i + 1 == b.size()) {
      end = i;
      inRun = false;
      break;
    }
    if (blankWidth(i) > 0) {
      if (!inRun) runStart = i;
      inRun = true;
    } else {
      inRun = false;
    }
    i += Width(b, i);
  }
  // Only a run that reaches the end is trimmed; runs inside the text stay.
  if (inRun) end = runStart;
  return end > first ? std::string(b.substr(first, end - first)) : std::string();
}

// Reference for the case operations: only single ASCII bytes change. Two-byte characters and a
// lone final high byte keep their bytes, so widths read from the input still match the output.
std::string PlainCase(Bytes b, bool upper) {
  std::string out(b);
  for (size_t i = 0; i < out.size(); i += Width(b, i)) {
    if (Width(b, i) == 2 || At(b, i) >= 0x80) continue;
    if (upper && out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 0x20);
    if (!upper) out[i] = Fold(out[i]);
  }
  return out;
}

// Reference for TextToInt. Two-byte forms are first narrowed: A3 followed by A1..FE becomes that
// byte minus 0x80, so A3 B1 becomes "1", and A1 A1 becomes a space. Then whitespace, a sign and
// digits are read. Digits accumulate modulo 2^32, so "4294967297" gives 1; no digits gives 0.
int32_t PlainToInt(Bytes b) {
  std::string s;
  for (size_t i = 0; i < b.size(); i += Width(b, i)) {
    if (Width(b, i) == 2 && At(b, i) == 0xA3 && At(b, i + 1) >= 0xA1 && At(b, i + 1) <= 0xFE) {
      s += static_cast<char>(At(b, i + 1) - 0x80);
    } else if (Width(b, i) == 2 && At(b, i) == 0xA1 && At(b, i + 1) == 0xA1) {
      s += ' ';
    } else {
      s += b.substr(i, Width(b, i));
    }
  }
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= 0x09 && s[i] <= 0x0D))) ++i;
  bool negative = i < s.size() && s[i] == '-';
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  uint32_t value = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    value = value * 10 + static_cast<uint32_t>(s[i] - '0');
  }
  return static_cast<int32_t>(negative ? 0 - value : value);
}

// Positions, lengths and codes: mostly near the text, sometimes anywhere.
int32_t TakeInt(FuzzedDataProvider& data, int32_t near) {
  // Six choices in eight stay within three of the text's bounds; the other two give any value or
  // an extreme.
  switch (data.ConsumeIntegralInRange<int>(0, 7)) {
    case 0:
      return data.ConsumeIntegral<int32_t>();
    case 1:
      return data.PickValueInArray({INT32_MIN, INT32_MIN + 1, -1, 0, INT32_MAX - 1, INT32_MAX});
    default:
      return data.ConsumeIntegralInRange<int32_t>(-3, near + 3);
  }
}

// Members are numbered from 1 to Count, joined with the separator between each pair.
std::string Joined(const TextArray& array, Bytes separator) {
  std::string out;
  for (int32_t k = 1; k <= array.Count(); ++k) {
    if (k > 1) out += separator;
    out += array.Member(k).View();
  }
  return out;
}

// Keeps the registers small, so a long program stays fast.
Text Bounded(Text t) { return t.Length() > static_cast<int32_t>(kMaxStored) ? TextLeft(t, 64) : t; }

// Registers that persist across steps: four texts, two byte buffers and two arrays, read and
// overwritten by the operations.
struct Machine {
  std::array<Text, 4> texts;
  std::array<ByteBuffer, 2> buffers;
  std::array<TextArray, 2> arrays;
};

// Draws three register numbers, which may coincide, and an operation from 0 to 26. It checks the
// result against the plain rule, then stores it into t[k] when the operation gives one.
void Step(FuzzedDataProvider& data, Machine& m) {
  auto& t = m.texts;
  const size_t i = data.ConsumeIntegralInRange<size_t>(0, t.size() - 1);
  const size_t j = data.ConsumeIntegralInRange<size_t>(0, t.size() - 1);
  const size_t k = data.ConsumeIntegralInRange<size_t>(0, t.size() - 1);
  // Arguments are never changed: remember them before the operation.
  const std::string a = t[i].Bytes();
  const std::string b = t[j].Bytes();
  // Kept for operation 19, which checks that an appended absent text stays absent.
  const bool aAbsent = t[i].IsAbsent();
  const int32_t len = static_cast<int32_t>(a.size());
  Text result;
  // Cleared by operations that only check, or that write somewhere other than t[k].
  bool store = true;
  // Results of the primitives are absent when empty; a concatenation and the
  // helpers may give a present empty text.
  bool primitive = true;
  const int op = data.ConsumeIntegralInRange<int>(0, 26);
  // Concatenation (14) and the helpers (20 onward) are exempt from the absent-when-empty rule
  // checked after the switch.
  if (op == 14 || op >= 20) primitive = false;
  switch (op) {
    case 0:
      t[i] = TakeText(data, kMaxText);
      store = false;
      break;
    // TextLeft clamps n to 0..len: n of -3 gives nothing, len+3 the whole text.
    case 1: {
      const int32_t n = TakeInt(data, len);
      result = TextLeft(t[i], n);
      SL_FUZZ_CHECK(result.View() ==
                    Bytes(a).substr(0, static_cast<size_t>(std::clamp(n, 0, len))));
      break;
    }
    case 2: {
      const int32_t n = TakeInt(data, len);
      result = TextRight(t[i], n);
      const auto take = static_cast<size_t>(std::clamp(n, 0, len));
      SL_FUZZ_CHECK(result.View() == Bytes(a).substr(a.size() - take));
      break;
    }
    // The start is 1-based; a start outside 1..len or a non-positive length gives an absent text.
    // Otherwise the length is cut at the end: "abc", start 2, n 9 gives "bc".
    case 3: {
      const int32_t start = TakeInt(data, len);
      const int32_t n = TakeInt(data, len);
      result = TextMid(t[i], start, n);
      if (start <= 0 || start > len || n <= 0) {
        SL_FUZZ_CHECK(result.IsAbsent());
      } else {
        SL_FUZZ_CHECK(result.View() ==
                      Bytes(a).substr(static_cast<size_t>(start) - 1, static_cast<size_t>(n)));
      }
      break;
    }
    // TextCode is the first byte read as signed, so 0xC1 gives -63, and an empty text gives 0.
    // TextFromCode uses only the low byte: 300 gives 44, a comma, and 256 gives an absent text.
    case 4: {
      const int32_t code = TextCode(t[i]);
      SL_FUZZ_CHECK(code == (a.empty() ? 0 : static_cast<int8_t>(a[0])));
      const int32_t any = TakeInt(data, 300);
      result = TextFromCode(any);
      SL_FUZZ_CHECK((any & 0xFF) == 0 ? result.IsAbsent()
                                      : result.View() == std::string(1, static_cast<char>(any)));
      break;
    }
    case 5:
    case 6: {
      const std::optional<int32_t> start =
          data.ConsumeBool() ? std::optional<int32_t>(TakeInt(data, len)) : std::nullopt;
      const bool ignoreCase = data.ConsumeBool();
      const int32_t found = TextFind(t[i], t[j], start, ignoreCase);
      SL_FUZZ_CHECK(found == PlainFind(a, b, start, ignoreCase));
      const int32_t last = TextFindLast(t[i], t[j], start, ignoreCase);
      SL_FUZZ_CHECK(last == PlainFindLast(a, b, start, ignoreCase));
      store = false;
      break;
    }
    case 7:
      result = TextTrim(t[i]);
      SL_FUZZ_CHECK(result.View() == PlainTrim(a));
      break;
    // An omitted replacement must act as an empty one. Replacing with t[k] must leave t[k] as it
    // was, even when k equals i or j.
    case 8: {
      const bool caseSensitive = data.ConsumeBool();
      const bool omitted = data.ConsumeBool();
      const std::string r = t[k].Bytes();
      result = TextReplace(t[i], t[j], omitted ? std::nullopt : std::optional<Text>(t[k]),
                           caseSensitive);
      SL_FUZZ_CHECK(result.View() ==
                    PlainReplace(a, b, omitted ? Bytes() : Bytes(r), caseSensitive));
      SL_FUZZ_CHECK(t[k].View() == r);
      // Replacing a text by itself changes nothing.
      SL_FUZZ_CHECK(TextReplace(t[i], t[j], t[j], true).View() == a);
      break;
    }
    case 9: {
      TextArray pieces = TextSplit(t[i], t[j]);
      const std::vector<std::string> plain = PlainSplit(a, b);
      SL_FUZZ_CHECK(pieces.Count() == static_cast<int32_t>(plain.size()));
      for (int32_t n = 1; n <= pieces.Count(); ++n) {
        SL_FUZZ_CHECK(WellFormed(pieces.Member(n)) && AbsentWhenEmpty(pieces.Member(n)));
        SL_FUZZ_CHECK(pieces.Member(n).View() == plain[static_cast<size_t>(n) - 1]);
      }
      // The pieces and separators give the text back, but for a final separator.
      if (!b.empty()) {
        const std::string joined = Joined(pieces, b);
        SL_FUZZ_CHECK(joined == a || joined + b == a);
      }
      // The pieces go into an array register for the array operations 19, 20 and 24.
      m.arrays[data.ConsumeIntegralInRange<size_t>(0, 1)] = std::move(pieces);
      store = false;
      break;
    }
    case 10: {
      const bool upper = data.ConsumeBool();
      result = upper ? TextToUpper(t[i]) : TextToLower(t[i]);
      SL_FUZZ_CHECK(result.View() == PlainCase(a, upper));
      // Upper-casing first never changes what lower-casing gives.
      SL_FUZZ_CHECK(TextToLower(TextToUpper(t[i])) == TextToLower(t[i]));
      break;
    }
    case 11:
      SL_FUZZ_CHECK(TextToInt(t[i]) == PlainToInt(a));
      store = false;
      break;
    // Only -1, 0 or 1, antisymmetric, and following std::string order, which compares bytes as
    // unsigned, so bytes of 0x80 and above sort after ASCII.
    case 12: {
      const int32_t c = TextCompare(t[i], t[j]);
      SL_FUZZ_CHECK(c == -TextCompare(t[j], t[i]));
      SL_FUZZ_CHECK((c == 0) == (a == b));
      SL_FUZZ_CHECK(c == (a < b ? -1 : (a > b ? 1 : 0)));
      store = false;
      break;
    }
    // A negative count gives no spaces, hence an absent result.
    case 13: {
      const int32_t n = data.ConsumeIntegralInRange<int32_t>(-2, 80);
      result = TextBlank(n);
      SL_FUZZ_CHECK(result.View() == std::string(static_cast<size_t>(std::max(n, 0)), ' '));
      break;
    }
    // A concatenation is present even when every part is absent or empty, and begins with the
    // first two parts in order.
    case 14: {
      result = data.ConsumeBool() ? TextConcat(t[i], t[j]) : TextConcat(t[i], t[j], t[k], "#");
      SL_FUZZ_CHECK(!result.IsAbsent());
      SL_FUZZ_CHECK(result.View().substr(0, a.size()) == a);
      SL_FUZZ_CHECK(result.View().substr(a.size(), b.size()) == b);
      break;
    }
    // The text survives a round trip through a buffer, which is kept for the buffer operations.
    case 15: {
      ByteBuffer bytes = TextToBytes(t[i]);
      SL_FUZZ_CHECK(bytes.View() == a && BytesLength(bytes) == len);
      SL_FUZZ_CHECK(BytesToText(bytes) == t[i]);
      m.buffers[data.ConsumeIntegralInRange<size_t>(0, 1)] = std::move(bytes);
      store = false;
      break;
    }
    case 16: {
      // Buffers may hold zero bytes; their text ends at the first.
      ByteBuffer& buffer = m.buffers[data.ConsumeIntegralInRange<size_t>(0, 1)];
      // Up to 32 raw bytes, zeros included; the text read from them stops before the first zero,
      // or takes all when there is none.
      const std::string raw = data.ConsumeBytesAsString(data.ConsumeIntegralInRange<size_t>(0, 32));
      buffer = ByteBuffer(raw.data(), raw.size());
      result = BytesToText(buffer);
      SL_FUZZ_CHECK(result.View() == Bytes(raw).substr(0, raw.find('\0')));
      break;
    }
    // BytesMid clamps the start to 1..length+1 and cuts the count at the end. On "abcd", start -5
    // with n 2 gives "ab", and start 9 gives nothing. An empty result must carry no data pointer.
    case 17: {
      const ByteBuffer& buffer = m.buffers[data.ConsumeIntegralInRange<size_t>(0, 1)];
      const std::string raw(buffer.View());
      const int32_t blen = BytesLength(buffer);
      const int32_t n = TakeInt(data, blen);
      SL_FUZZ_CHECK(BytesLeft(buffer, n).View() ==
                    Bytes(raw).substr(0, static_cast<size_t>(std::clamp(n, 0, blen))));
      const int32_t start = TakeInt(data, blen);
      const int64_t offset = std::clamp<int64_t>(int64_t{start} - 1, 0, blen);
      const ByteBuffer mid = BytesMid(buffer, start, n);
      SL_FUZZ_CHECK(mid.View() == Bytes(raw).substr(static_cast<size_t>(offset),
                                                    static_cast<size_t>(std::max(n, 0))));
      SL_FUZZ_CHECK(mid.IsEmpty() == (mid.Data() == nullptr));
      SL_FUZZ_CHECK(buffer.View() == raw);
      store = false;
      break;
    }
    // Concatenating x, y, x must let Left and Mid recover each part by length and offset.
    case 18: {
      const ByteBuffer& x = m.buffers[0];
      const ByteBuffer& y = m.buffers[1];
      ByteBuffer joined = BytesConcat(x, y, x);
      SL_FUZZ_CHECK(BytesLength(joined) == 2 * BytesLength(x) + BytesLength(y));
      SL_FUZZ_CHECK(BytesEqual(BytesLeft(joined, BytesLength(x)), x));
      SL_FUZZ_CHECK(BytesEqual(BytesMid(joined, BytesLength(x) + 1, BytesLength(y)), y));
      SL_FUZZ_CHECK(BytesEqual(x, y) == (x.View() == y.View()));
      const int32_t n = data.ConsumeIntegralInRange<int32_t>(-2, 40);
      SL_FUZZ_CHECK(BytesBlank(n).View() == std::string(static_cast<size_t>(std::max(n, 0)), '\0'));
      // Kept only under kMaxStored, since repeating this step would double the buffer each time.
      if (joined.Length() <= static_cast<int32_t>(kMaxStored)) m.buffers[0] = std::move(joined);
      store = false;
      break;
    }
    // Appending to a copy must leave the original array untouched. Overwriting t[i] afterwards
    // must not reach the stored member; arrays stop growing at 64 members.
    case 19: {
      // Appending to a copy leaves the original array alone.
      TextArray& array = m.arrays[data.ConsumeIntegralInRange<size_t>(0, 1)];
      const TextArray before = array;
      TextArray copy = array;
      ArrayAppend(copy, t[i]);
      SL_FUZZ_CHECK(array == before);
      SL_FUZZ_CHECK(ArrayCount(copy) == ArrayCount(array) + 1);
      SL_FUZZ_CHECK(copy.Member(ArrayCount(copy)).View() == a);
      SL_FUZZ_CHECK(copy.Member(ArrayCount(copy)).IsAbsent() == aAbsent);
      t[i] = Text("changed");
      SL_FUZZ_CHECK(copy.Member(ArrayCount(copy)).View() == a);
      if (copy.Count() <= 64) array = std::move(copy);
      store = false;
      break;
    }
    case 20: {
      const TextArray& array = m.arrays[data.ConsumeIntegralInRange<size_t>(0, 1)];
      const int32_t index = TextArrayIndexOf(array, t[i]);
      int32_t plain = -1;
      // Scans downward so the lowest matching number, the first equal member by bytes, is the one
      // left; -1 when there is none.
      for (int32_t n = array.Count(); n >= 1; --n) {
        if (array.Member(n).View() == a) plain = n;
      }
      SL_FUZZ_CHECK(index == plain);
      store = false;
      break;
    }
    case 21: {
      const int32_t start = TakeInt(data, len);
      const bool ignoreCase = data.ConsumeBool();
      result = TextBetween(t[i], t[j], t[k], start, ignoreCase);
      SL_FUZZ_CHECK(Contains(a, result.View()));
      break;
    }
    case 22: {
      const int32_t start = TakeInt(data, len);
      result = TextBefore(t[i], t[j], start, data.ConsumeBool());
      SL_FUZZ_CHECK(Bytes(a).substr(0, result.View().size()) == result.View());
      break;
    }
    // With a separator the result is never longer than the text. Duplicate items are looked for
    // only when the text is ASCII and the separator is not empty.
    case 23: {
      const bool bySeparator = data.ConsumeBool();
      result = TextDistinct(t[i], t[j], bySeparator);
      if (bySeparator) {
        SL_FUZZ_CHECK(result.Length() <= len);
        // No item twice.
        const std::vector<std::string> items = PlainSplit(result.View(), b);
        for (size_t x = 0; x < items.size() && AllAscii(a) && !b.empty(); ++x) {
          for (size_t y = x + 1; y < items.size(); ++y) {
            SL_FUZZ_CHECK(items[x] != items[y]);
          }
        }
      }
      break;
    }
    // The characters must join back to the text exactly, each one or two bytes long, and their
    // number equals the array's count.
    case 24: {
      TextArray& chars = m.arrays[data.ConsumeIntegralInRange<size_t>(0, 1)];
      const int32_t count = TextToChars(t[i], chars);
      SL_FUZZ_CHECK(count == ArrayCount(chars));
      SL_FUZZ_CHECK(Joined(chars, "") == a);
      for (const Text& c : chars) SL_FUZZ_CHECK(c.Length() == 1 || c.Length() == 2);
      store = false;
      break;
    }
    case 25: {
      // A copy is a value of its own.
      Text copy = t[i];
      copy = TextConcat(copy, "x");
      SL_FUZZ_CHECK(t[i].View() == a);
      store = false;
      break;
    }
    // Operation 26: the length is the byte count.
    default:
      SL_FUZZ_CHECK(TextLength(t[i]) == len);
      store = false;
      break;
  }
  SL_FUZZ_CHECK(WellFormed(result));
  // Only the primitives promise an absent result whenever it is empty.
  if (primitive) SL_FUZZ_CHECK(AbsentWhenEmpty(result));
  SL_FUZZ_CHECK(WellFormed(t[i]) && WellFormed(t[j]));
  // The check runs before the store because k may equal i or j, and storing would overwrite an
  // argument.
  if (store) {
    // Arguments kept their values; the result goes into a register.
    SL_FUZZ_CHECK(t[i].View() == a && t[j].View() == b);
    t[k] = Bounded(std::move(result));
  }
}

}  // namespace
}  // namespace sl::fuzz

// Fills the four text registers from the input, then runs up to 48 steps while input remains. Each
// step draws its own choices from what is left.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  sl::fuzz::Machine machine;
  for (sl::Text& t : machine.texts) t = sl::fuzz::TakeText(data, sl::fuzz::kMaxText);
  for (int step = 0; step < sl::fuzz::kMaxSteps && data.remaining_bytes() > 0; ++step) {
    sl::fuzz::Step(data, machine);
  }
  return 0;
}
