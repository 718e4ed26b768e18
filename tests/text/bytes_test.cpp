// ByteBuffer and TextArray values, and the conversions between text and bytes.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#define SL_HAVE_MMAP 1
#endif

#include "text/text.h"
#include "text_matchers.h"

namespace sl {
namespace {

using text_test::IsResult;
using text_test::Show;
using Bytes = std::vector<uint8_t>;

// B moves the vector into the buffer, so each table case builds its buffers without extra copies.
ByteBuffer B(Bytes bytes) { return ByteBuffer(std::move(bytes)); }
// Of copies the span back into a vector, so EXPECT_EQ can compare the contents and print them when
// a check fails.
Bytes Of(const ByteBuffer& b) { return Bytes(b.Span().begin(), b.Span().end()); }

// An empty buffer has a null Data pointer whether it was default-built, built from an empty
// vector, or built from a pointer with length 0. BytesLength counts zero bytes like any others, so
// {0, 0, 7} has length 3.
TEST(ByteBufferValue, EmptyIsAbsent) {
  EXPECT_EQ(ByteBuffer().Data(), nullptr);
  EXPECT_EQ(B({}).Data(), nullptr);
  EXPECT_EQ(ByteBuffer("x", 0).Data(), nullptr);
  EXPECT_EQ(BytesLength(ByteBuffer()), 0);
  EXPECT_EQ(BytesLength(B({0, 0, 7})), 3);
}

// ---- Conversions ------------------------------------------------------------

TEST(TextToBytes, TheBytesWithoutTerminator) {
  // The bytes come out as stored, high bytes included, and no terminator is added: three
  // characters give three bytes.
  EXPECT_EQ(Of(TextToBytes("a\xB0\xA1")), (Bytes{0x61, 0xB0, 0xA1}));
  // An empty text and an absent text both give a buffer whose Data is null.
  EXPECT_EQ(TextToBytes(Text("")).Data(), nullptr);
  EXPECT_EQ(TextToBytes(Text()).Data(), nullptr);
}

TEST(BytesToText, StopsAtTheFirstZeroByte) {
  const struct {
    Bytes b;
    const char* want;
  } cases[] = {
      {{'a', 'b'}, "ab"},
      {{'a', 0, 'b'}, "a"},
      {{'a', 'b', 0}, "ab"},
      {{0xB0, 0xA1}, "\xB0\xA1"},
      {{0, 'a'}, ""},
      {{0}, ""},
      {{}, ""},
  };
  for (const auto& c : cases) {
    // Everything from the first zero byte on is dropped, so {0, 'a'} gives the empty text and
    // {'a', 0, 'b'} gives "a".
    EXPECT_TRUE(IsResult(BytesToText(B(c.b)), c.want)) << "want " << Show(c.want);
  }
}

// A buffer or text that is going away hands its bytes over rather than
// copying them; the result is the same as from one that stays.
TEST(BytesToText, ABufferGoingAwayGivesTheSameText) {
  Bytes longWithEarlyZero(4096, 'x');
  // The zero at index 3 gives "xxx" from nearly the whole buffer. The zero at index 4000 in the
  // next buffer keeps 4000 bytes. Between them, the handed-over path is tested on a short prefix
  // and on a long one.
  longWithEarlyZero[3] = 0;
  Bytes longWithLateZero(4096, 'x');
  longWithLateZero[4000] = 0;
  const struct {
    Bytes b;
    std::string want;
  } cases[] = {
      {{'a', 'b'}, "ab"}, {{'a', 0, 'b'}, "a"},       {{0, 'a'}, ""},
      {{}, ""},           {longWithEarlyZero, "xxx"}, {longWithLateZero, std::string(4000, 'x')},
  };
  for (const auto& c : cases) {
    const ByteBuffer kept = B(c.b);
    ByteBuffer going = B(c.b);
    EXPECT_TRUE(IsResult(BytesToText(kept), c.want)) << "want " << Show(c.want);
    EXPECT_TRUE(IsResult(BytesToText(std::move(going)), c.want)) << "want " << Show(c.want);
    // The buffer converted by reference must still hold every byte afterwards, the zero bytes
    // included.
    EXPECT_EQ(Of(kept), c.b);
  }
}

TEST(TextToBytes, ATextGoingAwayGivesTheSameBytes) {
  for (const Text& t : {Text(), Text(""), Text("a\xB0\xA1"), Text(std::string(5000, 'y'))}) {
    Text going = t;
    const ByteBuffer fromKept = TextToBytes(t);
    const ByteBuffer fromGoing = TextToBytes(std::move(going));
    EXPECT_TRUE(BytesEqual(fromKept, fromGoing));
    // Data is null exactly when the text is empty. This holds for both Text() and Text("").
    EXPECT_EQ(fromGoing.Data() == nullptr, t.IsEmpty());
    EXPECT_EQ(fromGoing.View(), t.View());
  }
}

// ---- BytesLeft, BytesMid, BytesBlank ----------------------------------------

TEST(BytesCut, LeftLimitsTheLength) {
  const struct {
    int32_t n;
    Bytes want;
  } cases[] = {
      {2, {0, 1}}, {3, {0, 1, 2}}, {4, {0, 1, 2}}, {INT_MAX, {0, 1, 2}},
      {0, {}},     {-1, {}},       {INT_MIN, {}},
  };
  for (const auto& c : cases) {
    // A length above 3 is clamped to the 3 bytes there are, including INT_MAX. A length of 0 or
    // below, down to INT_MIN, gives an empty buffer.
    EXPECT_EQ(Of(BytesLeft(B({0, 1, 2}), c.n)), c.want) << "n=" << c.n;
  }
  EXPECT_EQ(BytesLength(BytesLeft(ByteBuffer(), 5)), 0);
}

// Start counts from 1, and any start below 1 (0, -5, INT_MIN) begins at the first byte. For
// example, {3, 9} runs from the third byte to the end and gives {3, 4}. Start 5 lies past four
// bytes and gives nothing. {INT_MIN, INT_MAX} returning the whole buffer shows that start plus n
// does not overflow.
TEST(BytesCut, MidMovesStartUpToTheFirstByte) {
  const struct {
    int32_t start;
    int32_t n;
    Bytes want;
  } cases[] = {
      {1, 2, {1, 2}},       {0, 2, {1, 2}},          {-5, 2, {1, 2}},
      {INT_MIN, 2, {1, 2}}, {2, INT_MAX, {2, 3, 4}}, {INT_MIN, INT_MAX, {1, 2, 3, 4}},
      {4, 1, {4}},          {3, 9, {3, 4}},          {5, 1, {}},
      {INT_MAX, 1, {}},     {INT_MAX, INT_MAX, {}},  {2, 0, {}},
      {2, -1, {}},          {2, INT_MIN, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Of(BytesMid(B({1, 2, 3, 4}), c.start, c.n)), c.want)
        << "start=" << c.start << " n=" << c.n;
  }
  // Zero bytes inside the cut are kept; they do not end it.
  EXPECT_EQ(Of(BytesMid(B({0, 1, 0}), 1, 3)), (Bytes{0, 1, 0}));
  EXPECT_EQ(BytesLength(BytesMid(ByteBuffer(), 1, 1)), 0);
}

TEST(BytesBlank, ZeroBytesOrAbsent) {
  // A positive count gives that many zero bytes. A zero or negative count gives an absent buffer.
  EXPECT_EQ(Of(BytesBlank(3)), (Bytes{0, 0, 0}));
  for (int32_t n : {0, -1, INT_MIN}) {
    EXPECT_EQ(BytesBlank(n).Data(), nullptr) << "n=" << n;
  }
}

// ---- BytesConcat, BytesEqual ------------------------------------------------

TEST(BytesConcat, KeepsZeroBytesAndSkipsAbsentParts) {
  // The absent middle part adds nothing, and the zero bytes of the other parts are kept, so three
  // bytes result.
  EXPECT_EQ(Of(BytesConcat(B({0}), ByteBuffer(), B({1, 0}))), (Bytes{0, 1, 0}));
  EXPECT_EQ(BytesConcat(ByteBuffer(), B({})).Data(), nullptr);
  EXPECT_EQ(Of(BytesConcat(B({5}))), (Bytes{5}));
}

TEST(BytesEqual, SameLengthAndBytes) {
  const struct {
    Bytes a;
    Bytes b;
    bool want;
  } cases[] = {
      {{1, 2}, {1, 2}, true},  {{0}, {0}, true}, {{}, {}, true},
      {{1}, {1, 0}, false},    {{0}, {}, false}, {{1, 2}, {2, 1}, false},
      {{0xFF}, {0x7F}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BytesEqual(B(c.a), B(c.b)), c.want);
    // Each pair is checked in both orders. {1} against {1, 0} differs only in length, and the last
    // row shows bytes compare as unsigned values, all 8 bits.
    EXPECT_EQ(BytesEqual(B(c.b), B(c.a)), c.want);
  }
  // A zero-length buffer, whether built from a pointer or cut to zero bytes, equals the absent
  // buffer.
  EXPECT_TRUE(BytesEqual(ByteBuffer(), ByteBuffer("x", 0)));
  EXPECT_TRUE(BytesEqual(ByteBuffer(), BytesLeft(B({1}), 0)));
}

// ---- ByteBuffer::Append -----------------------------------------------------

TEST(ByteBufferAppend, Accumulates) {
  ByteBuffer b;
  const uint8_t chunk[] = {0, 1, 2};
  EXPECT_TRUE(b.Append(chunk));
  // Appending an empty span succeeds and adds nothing.
  EXPECT_TRUE(b.Append({}));
  EXPECT_TRUE(b.Append(std::span(chunk, 1)));
  EXPECT_EQ(Of(b), (Bytes{0, 1, 2, 0}));
}

TEST(ByteBufferAppend, RefusesToPassTheLengthLimit) {
#ifdef SL_HAVE_MMAP
  // Reserved, never-touched address space stands in for a huge chunk, so a
  // correct refusal costs no memory. A wrong acceptance would copy gigabytes.
  const size_t reserved = (size_t{1} << 32) + 4096;
  // This reserves 2^32 + 4096 readable bytes, which covers the 2^32 + 1 span below. MAP_NORESERVE
  // and the fact that the pages are never read keep the cost to address space only.
  void* area =
      mmap(nullptr, reserved, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (area == MAP_FAILED) GTEST_SKIP() << "cannot reserve address space";
  const auto* huge = static_cast<const uint8_t*>(area);
  const size_t limit = static_cast<size_t>(ByteBuffer::kMaxLength);

  ByteBuffer empty;
  // One byte over the maximum is refused, and the buffer stays empty.
  EXPECT_FALSE(empty.Append(std::span(huge, limit + 1)));
  EXPECT_EQ(empty.Length(), 0);
  // Would wrap to a small 32-bit length if truncated.
  EXPECT_FALSE(empty.Append(std::span(huge, (size_t{1} << 32) + 1)));
  EXPECT_EQ(empty.Length(), 0);

  ByteBuffer one(Bytes{9});
  // A single byte plus kMaxLength bytes is one over the limit. The check therefore has to cover
  // the sum, not only the chunk, and the byte already there must survive.
  EXPECT_FALSE(one.Append(std::span(huge, limit)));
  EXPECT_EQ(Of(one), (Bytes{9}));
  munmap(area, reserved);
#else
  GTEST_SKIP() << "needs a way to reserve address space without committing it";
#endif
}

// ---- TextArray --------------------------------------------------------------

TEST(TextArrayOps, AppendOfAbsentAddsAnAbsentMember) {
  TextArray array;
  EXPECT_EQ(ArrayCount(array), 0);
  ArrayAppend(array, Text("a"));
  ArrayAppend(array, Text());
  ASSERT_EQ(ArrayCount(array), 2);
  EXPECT_EQ(array.Member(1).View(), "a");
  // Members count from 1. Appending an absent text still adds a member, which reports IsAbsent and
  // a null CStr.
  EXPECT_TRUE(array.Member(2).IsAbsent());
  EXPECT_EQ(array.Member(2).CStr(), nullptr);
}

}  // namespace
}  // namespace sl
