// Variant conversions from values of every kind: ChangeType to each kind,
// the text and number reads, strings from text and parts of strings.
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "regex/regexp_component.h"
#include "regex/variant.h"
#include "text/text.h"

namespace sl::fuzz {
namespace {

using automation::ChangeType;
using automation::Variant;
using automation::VariantKind;

// The kinds CheckConversions hands to ChangeType, one conversion per entry for each value.
constexpr std::array<VariantKind, 7> kKinds = {
    VariantKind::Empty,  VariantKind::Null,   VariantKind::Boolean, VariantKind::Int32,
    VariantKind::Double, VariantKind::String, VariantKind::Object};

// Well-formed UTF-8, the code page of every Text on Linux.
bool IsUtf8(std::string_view s) {
  // Each step reads one sequence whose length comes from its lead byte; leads 0xC0, 0xC1, stray
  // continuation bytes and anything above 0xF4 give n of 0 and are refused.
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80                 ? 1
               : c >= 0xC2 && c <= 0xDF ? 2
               : c >= 0xE0 && c <= 0xEF ? 3
               : c >= 0xF0 && c <= 0xF4 ? 4
                                        : 0;
    // A sequence cut off by the end of the string is refused as well.
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    // For a one-byte character the index falls back to i, which is harmless because only the leads
    // 0xE0, 0xED, 0xF0 and 0xF4 are tested below. For example, E0 80 80 is refused (second below
    // 0xA0), and so is ED A0 80 (second above 0x9F).
    const auto second = static_cast<unsigned char>(s[i + 1 < s.size() ? i + 1 : i]);
    if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) ||
        (c == 0xF0 && second < 0x90) || (c == 0xF4 && second > 0x8F)) {
      return false;
    }
    i += n;
  }
  return true;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Case 0 picks edge values such as halves on rounding boundaries, zeros of both signs, NaN,
// infinities, and 2147483647.5 and -2147483648.5 just past the Int32 range. Case 1 adds a quarter
// step from -1.0 to +1.0 to an Int32. Cases 2 and 3 both fall to default, so half the picks are
// any double.
double TakeDouble(FuzzedDataProvider& data) {
  switch (data.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      return data.PickValueInArray({0.0, -0.0, 0.5, -0.5, 1.5, 2.5, -2.5, 2147483647.5,
                                    -2147483648.5, 1e300, -1e-300, kNaN, kInfinity, -kInfinity});
    case 1:
      return static_cast<double>(data.ConsumeIntegral<int32_t>()) +
             data.ConsumeIntegralInRange<int>(-4, 4) * 0.25;
    default:
      return data.ConsumeFloatingPoint<double>();
  }
}

// Nine cases: 0 to 7 as listed and 8 through default, which is a Variant built from Text.
Variant TakeVariant(FuzzedDataProvider& data) {
  switch (data.ConsumeIntegralInRange<int>(0, 8)) {
    case 0:
      return Variant();
    case 1:
      return Variant::Null();
    case 2:
      return Variant::FromBool(data.ConsumeBool());
    case 3:
      return Variant::FromInt32(data.ConsumeIntegral<int32_t>());
    case 4:
      return Variant::FromDouble(TakeDouble(data));
    case 5: {
      // Any code units, lone surrogates and NULs included.
      std::u16string units;
      const size_t n = data.ConsumeIntegralInRange<size_t>(0, 24);
      // The loop stops early once the input runs out, so a string can be shorter than n.
      for (size_t k = 0; k < n && data.remaining_bytes() > 0; ++k) {
        units += static_cast<char16_t>(data.ConsumeIntegral<uint16_t>());
      }
      return Variant::FromString(std::move(units));
    }
    case 6: {
      // Each byte becomes one code unit, so a multibyte word yields several units in the range
      // below 0x100, not one character.
      static constexpr const char* kWords[] = {"1",    " -12.5e3 ", "true", "FALSE", "0x10",
                                               "inf",  "nan",       ".5",   "1e999", "+-1",
                                               "１２", "-0",        "",     "\t7\t", "1,5"};
      std::u16string word;
      for (char c : std::string_view(data.PickValueInArray(kWords))) {
        word += static_cast<char16_t>(static_cast<unsigned char>(c));
      }
      return Variant::FromString(std::move(word));
    }
    case 7:
      return Variant::FromObject(automation::CreateRegExpComponent());
    default:
      return Variant::FromText(TakeText(data, 48));
  }
}

void CheckConversions(const Variant& v) {
  for (VariantKind kind : kKinds) {
    const std::optional<Variant> converted = ChangeType(v, kind);
    // A conversion that succeeds has exactly the asked kind, and converting to a value's own kind
    // must succeed.
    if (converted) SL_FUZZ_CHECK(converted->Kind() == kind);
    if (kind == v.Kind()) SL_FUZZ_CHECK(converted.has_value());
  }
  // Numbers, Booleans and empty have a string form, and it reads back.
  const std::optional<Variant> asString = ChangeType(v, VariantKind::String);
  // Double and String fall to default because their string conversion is allowed to fail.
  switch (v.Kind()) {
    case VariantKind::Empty:
    case VariantKind::Boolean:
    case VariantKind::Int32:
      SL_FUZZ_CHECK(asString.has_value());
      break;
    case VariantKind::Null:
    case VariantKind::Object:
      SL_FUZZ_CHECK(!asString.has_value());
      SL_FUZZ_CHECK(automation::VariantToText(v).IsEmpty());
      break;
    default:
      break;
  }
  // Int32 goes to string and back unchanged, and widening it to Double is exact.
  if (v.Kind() == VariantKind::Int32) {
    const std::optional<Variant> back = ChangeType(*asString, VariantKind::Int32);
    SL_FUZZ_CHECK(back && back->Int32Value() == v.Int32Value());
    SL_FUZZ_CHECK(ChangeType(v, VariantKind::Double)->DoubleValue() == v.Int32Value());
  }
  if (v.Kind() == VariantKind::Boolean) {
    const std::optional<Variant> back = ChangeType(*asString, VariantKind::Boolean);
    SL_FUZZ_CHECK(back && back->BoolValue() == v.BoolValue());
  }
  // The tolerance is relative: for d = 0.1 the read-back may differ by up to 1e-15. Values below
  // 1e-290 in magnitude are exempt, and magnitudes of 1e308 and above are skipped.
  if (v.Kind() == VariantKind::Double && std::fabs(v.DoubleValue()) < 1e308 && asString) {
    // Fifteen significant digits bring a number back closely (the largest
    // ones round up out of range, as the runtime's do).
    const std::optional<Variant> back = ChangeType(*asString, VariantKind::Double);
    SL_FUZZ_CHECK(back.has_value());
    const double d = v.DoubleValue();
    SL_FUZZ_CHECK(std::fabs(back->DoubleValue() - d) <= std::fabs(d) * 1e-14 ||
                  std::fabs(d) < 1e-290);
  }
  // For example, 2.5 may narrow to 2 or 3, and both are within 0.5.
  if (const std::optional<Variant> asInt = ChangeType(v, VariantKind::Int32)) {
    // Narrowing rounds: never more than half a unit away.
    const std::optional<Variant> asDouble = ChangeType(v, VariantKind::Double);
    SL_FUZZ_CHECK(asDouble.has_value());
    SL_FUZZ_CHECK(std::fabs(asDouble->DoubleValue() - asInt->Int32Value()) <= 0.5);
  }

  // The reads: text without NUL, a number or 0, an object only from one.
  const Text text = automation::VariantToText(v);
  SL_FUZZ_CHECK(WellFormed(text) && AbsentWhenEmpty(text));
  if (asString) {
    // Reading text directly must agree with reading the value's string conversion.
    SL_FUZZ_CHECK(text == automation::VariantToText(*asString));
  }
  const double number = automation::VariantToNumber(v);
  const std::optional<Variant> asDouble = ChangeType(v, VariantKind::Double);
  // The number read matches the Double conversion, with NaN matching NaN; without one it is 0.
  SL_FUZZ_CHECK(asDouble ? (number == asDouble->DoubleValue() ||
                            (std::isnan(number) && std::isnan(asDouble->DoubleValue())))
                         : number == 0.0);
  const int32_t truncated = automation::TruncateToInt32(number);
  // Only finite values below 2147483647 in magnitude are checked, where trunc fits an int32: -2.7
  // gives -2.
  if (std::isfinite(number) && std::fabs(number) < 2147483647.0) {
    SL_FUZZ_CHECK(truncated == static_cast<int32_t>(std::trunc(number)));
  }
  SL_FUZZ_CHECK(static_cast<bool>(automation::VariantToObject(v)) ==
                (v.Kind() == VariantKind::Object));
}

void CheckText(const Text& t) {
  const Variant v = Variant::FromText(t);
  // FromText always yields a String that is marked as well-formed.
  SL_FUZZ_CHECK(v.Kind() == VariantKind::String && v.IsKnownWellFormed());
  const Text back = automation::VariantToText(v);
  // Well-formed text comes back unchanged; any text comes back well-formed.
  if (IsUtf8(t.View())) SL_FUZZ_CHECK(back.View() == t.View());
  SL_FUZZ_CHECK(IsUtf8(back.View()));
  SL_FUZZ_CHECK(automation::VariantToText(Variant::FromText(back)) == back);
  // The UTF-16 form never has more code units than the text has bytes.
  SL_FUZZ_CHECK(v.StringValue().size() <= t.View().size());
}

void CheckSubstring(const Variant& v, FuzzedDataProvider& data) {
  const std::u16string_view s = v.StringValue();
  // The offset may reach two past the end so that out-of-range starts occur. The length is either
  // near the size or any size_t, huge values included.
  const size_t offset = data.ConsumeIntegralInRange<size_t>(0, s.size() + 2);
  const size_t length = data.ConsumeBool() ? data.ConsumeIntegralInRange<size_t>(0, s.size() + 2)
                                           : data.ConsumeIntegral<size_t>();
  const Variant part = v.Substring(offset, length);
  // Comparing length with s.size() - offset, only after checking offset, avoids the overflow that
  // offset + length would cause for a huge length. Non-strings are never inside.
  const bool inside =
      v.Kind() == VariantKind::String && offset <= s.size() && length <= s.size() - offset;
  if (!inside) {
    SL_FUZZ_CHECK(part.IsEmpty());
    return;
  }
  SL_FUZZ_CHECK(part.Kind() == VariantKind::String);
  SL_FUZZ_CHECK(part.StringValue() == s.substr(offset, length));
  // A part of a part, and a part that outlives its whole.
  Variant whole = v;
  Variant inner = part.Substring(length / 2, length - length / 2);
  whole.Clear();
  SL_FUZZ_CHECK(inner.StringValue() == s.substr(offset + length / 2, length - length / 2));
  CheckConversions(part);
}

}  // namespace
}  // namespace sl::fuzz

// Bytes are consumed in order: the value, then the substring arguments, then the text from
// whatever remains.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  const sl::automation::Variant value = sl::fuzz::TakeVariant(data);
  sl::fuzz::CheckConversions(value);
  sl::fuzz::CheckSubstring(value, data);
  sl::fuzz::CheckText(sl::fuzz::TakeText(data, 96));
  return 0;
}
