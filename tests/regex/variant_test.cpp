// Variant conversions: the string, number and Boolean forms the matcher and
// the component rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "regex/automation.h"
#include "regex/regexp_component.h"
#include "regex/variant.h"

namespace sl::automation {
namespace {

// Checks how the automation Variant type converts to string, narrow text, number, 32-bit integer
// and Boolean, and how copies and substrings share what they hold. AsString sends a value through
// ChangeType to the String kind. A failed conversion therefore comes out as nullopt and stays
// distinct from the empty string. Each table-driven test runs its rows under SCOPED_TRACE so that
// a failing row is named in the output.
std::optional<std::u16string> AsString(const Variant& v) {
  std::optional<Variant> s = ChangeType(v, VariantKind::String);
  if (!s) return std::nullopt;
  return std::u16string(s->StringValue());
}

TEST(Variant, StringFormsFollowTheRuntime) {
  struct Case {
    const char* name;
    Variant value;
    std::optional<std::u16string> text;
  };
  // Null and an object have no string form, so their expected text is nullopt and not empty, while
  // an empty Variant converts to the empty string; true prints as -1 and negative zero as plain 0.
  const Case cases[] = {
      {"empty", Variant(), u""},
      {"true", Variant::FromBool(true), u"-1"},
      {"false", Variant::FromBool(false), u"0"},
      {"integer", Variant::FromInt32(-42), u"-42"},
      {"integer zero", Variant::FromInt32(0), u"0"},
      {"fraction", Variant::FromDouble(1.5), u"1.5"},
      {"fifteen digits", Variant::FromDouble(0.1 + 0.2), u"0.3"},
      {"large", Variant::FromDouble(1e20), u"1E+20"},
      {"negative zero", Variant::FromDouble(-0.0), u"0"},
      {"string", Variant::FromString(u"x"), u"x"},
      {"null", Variant::Null(), std::nullopt},
      {"object", Variant::FromObject(CreateRegExpComponent()), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AsString(c.value), c.text);
  }
}

// The expected results are UTF-8: the UTF-16 string's characters come out whole, including the one
// written as a surrogate pair, and a Boolean or integer takes its string form first.
TEST(Variant, TextFormGoesThroughTheCodePage) {
  EXPECT_EQ(VariantToText(Variant::FromString(u"é\U0001F600")).View(), "é😀");
  EXPECT_EQ(VariantToText(Variant::FromBool(true)).View(), "-1");
  EXPECT_EQ(VariantToText(Variant::FromInt32(0)).View(), "0");
  EXPECT_EQ(VariantToText(Variant::FromText("例子")).View(), "例子");
  // No string form: empty text.
  EXPECT_EQ(VariantToText(Variant::Null()).CStr(), nullptr);
  // Up to the first NUL.
  EXPECT_EQ(VariantToText(Variant::FromString(std::u16string(u"ab\0c", 4))).View(), "ab");
}

// Text becomes a string converted in place; text that takes far fewer units
// than bytes keeps only those. Either way it is the text's characters, known
// to be well-formed, as it is for empty text.
TEST(Variant, TextBecomesAWellFormedString) {
  struct Case {
    const char* text;
    std::u16string_view wide;
  };
  // The last row's two bytes come out as two U+FFFD replacement characters, and the string is
  // still reported as known to be well-formed.
  const Case cases[] = {
      {"", u""},
      {"<loc>a</loc>", u"<loc>a</loc>"},
      {"例子例子例子", u"例子例子例子"},
      {"a\U0001F600b", u"a\U0001F600b"},
      {"\xD6\xD0", u"\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Variant v = Variant::FromText(c.text);
    EXPECT_EQ(v.Kind(), VariantKind::String);
    EXPECT_EQ(v.StringValue(), c.wide);
    EXPECT_TRUE(v.IsKnownWellFormed());
    // Parts share the characters and stay readable after the whole goes.
    const Variant part = v.Substring(0, c.wide.size());
    EXPECT_EQ(part.StringValue(), c.wide);
  }
  // part is declared outside the block so that it outlives whole; Substring(3, 5) takes 5 units
  // from offset 3, so "xyz<loc>" gives "<loc>", and reading it after whole is destroyed checks
  // that the characters are shared rather than borrowed.
  Variant part;
  {
    const Variant whole = Variant::FromText("xyz<loc>");
    part = whole.Substring(3, 5);
  }
  EXPECT_EQ(part.StringValue(), u"<loc>");
}

// VariantToNumber turns empty into 0 and true into -1, and parses strings with blanks around them
// and a signed exponent: "+3e2" is 300.
TEST(Variant, NumbersGoThroughDouble) {
  EXPECT_EQ(VariantToNumber(Variant()), 0);
  EXPECT_EQ(VariantToNumber(Variant::FromBool(true)), -1);
  EXPECT_EQ(VariantToNumber(Variant::FromInt32(7)), 7);
  EXPECT_EQ(VariantToNumber(Variant::FromString(u" -12.5 ")), -12.5);
  EXPECT_EQ(VariantToNumber(Variant::FromString(u"+3e2")), 300);
  // Not a number: 0.
  for (const char16_t* s : {u"", u"abc", u"12abc", u"inf", u"nan", u"１２"}) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(s)));
    // ChangeType to Double fails for each of these strings, including the empty one, trailing
    // letters, inf, nan and full-width digits.
    EXPECT_FALSE(ChangeType(Variant::FromString(s), VariantKind::Double));
  }
  EXPECT_EQ(VariantToNumber(Variant::Null()), 0);
}

// Worked rows: 2.5 rounds to 2 and 3.5 to 4, the even neighbour; 2147483647.6 rounds to
// 2147483648, one past INT32_MAX, and is refused, while -2147483648.0 is exactly INT32_MIN and is
// kept; NaN is refused.
TEST(Variant, NarrowingToInt32RoundsHalfToEvenAndRejectsOverflow) {
  struct Case {
    double value;
    std::optional<int32_t> result;
  };
  const Case cases[] = {
      {2.5, 2},
      {3.5, 4},
      {-2.5, -2},
      {-0.4, 0},
      {1.6, 2},
      {2147483647.0, 2147483647},
      {2147483647.6, std::nullopt},
      {-2147483648.0, std::numeric_limits<int32_t>::min()},
      {-2147483649.0, std::nullopt},
      {std::nan(""), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::optional<Variant> v = ChangeType(Variant::FromDouble(c.value), VariantKind::Int32);
    // Comparing has_value first stops the test before *c.result is read on a row where nullopt is
    // expected.
    ASSERT_EQ(v.has_value(), c.result.has_value());
    if (v) {
      EXPECT_EQ(v->Int32Value(), *c.result);
    }
  }
}

// Strings convert by name, ignoring case and blanks, or by number, so "-1" is true and "0" false;
// the integer 2 is true; "yes" and Null fail.
TEST(Variant, BooleanForms) {
  auto asBool = [](const Variant& v) -> std::optional<bool> {
    std::optional<Variant> b = ChangeType(v, VariantKind::Boolean);
    if (!b) return std::nullopt;
    return b->BoolValue();
  };
  EXPECT_EQ(asBool(Variant::FromString(u"True")), true);
  EXPECT_EQ(asBool(Variant::FromString(u" false ")), false);
  EXPECT_EQ(asBool(Variant::FromString(u"-1")), true);
  EXPECT_EQ(asBool(Variant::FromString(u"0")), false);
  EXPECT_EQ(asBool(Variant::FromInt32(2)), true);
  EXPECT_EQ(asBool(Variant()), false);
  EXPECT_EQ(asBool(Variant::FromString(u"yes")), std::nullopt);
  EXPECT_EQ(asBool(Variant::Null()), std::nullopt);
}

// Unlike the Int32 ChangeType above, TruncateToInt32 returns a value for these inputs: it drops
// the fraction, clamps 1e300 and -1e300 to the int32 limits and gives 0 for NaN.
TEST(Variant, TruncationTowardZeroStaysInRange) {
  EXPECT_EQ(TruncateToInt32(-1.9), -1);
  EXPECT_EQ(TruncateToInt32(1.9), 1);
  EXPECT_EQ(TruncateToInt32(1e300), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(TruncateToInt32(-1e300), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(TruncateToInt32(std::nan("")), 0);
}

TEST(Variant, CopiesAreIndependentAndHoldReferences) {
  Variant a = Variant::FromString(u"subject");
  Variant b = a;
  a.Clear();
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(b.StringValue(), u"subject");

  ObjectRef object = CreateRegExpComponent();
  {
    Variant holder = Variant::FromObject(object);
    Variant copy = holder;
    // The three references are object, holder and copy, so copying the Variant added one; once
    // both Variants leave the block the count falls back to 1.
    EXPECT_EQ(object.ReferenceCount(), 3);
    EXPECT_EQ(VariantToObject(copy), object);
  }
  EXPECT_EQ(object.ReferenceCount(), 1);
  // A reference that holds no object counts as none.
  EXPECT_FALSE(VariantToObject(Variant::FromObject(ObjectRef())));
  EXPECT_FALSE(VariantToObject(Variant::FromString(u"x")));
}

}  // namespace
}  // namespace sl::automation
