// The built-in "VBScript.RegExp" component on its own: its dialect, its match
// collections and "Replace".
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "regex/automation.h"
#include "regex/regexp_component.h"

namespace sl::automation {
namespace {

// Fields mirror the component's properties. The defaults are case kept, global and single-line,
// and a test changes only the field it names, as in {.global = false}.
struct Options {
  bool ignoreCase = false;
  bool global = true;
  bool multiline = false;
};

// Makes a fresh built-in component and sets the pattern and the three flags. A refused put is
// recorded as a test failure but does not stop the call, so the component is still returned and
// the test goes on.
ObjectRef MakeRegExp(std::u16string_view pattern, Options options) {
  ObjectRef regexp = CreateRegExpComponent();
  EXPECT_TRUE(PutProperty(regexp, "Pattern", Variant::FromString(std::u16string(pattern))));
  EXPECT_TRUE(PutProperty(regexp, "IgnoreCase", Variant::FromBool(options.ignoreCase)));
  EXPECT_TRUE(PutProperty(regexp, "Global", Variant::FromBool(options.global)));
  EXPECT_TRUE(PutProperty(regexp, "Multiline", Variant::FromBool(options.multiline)));
  return regexp;
}

// Wraps the number in an Int32 variant, the one argument of the "Item" property get; collections
// count from 0 here, as ReadMatches shows.
Variant Item(const ObjectRef& collection, int32_t number) {
  Variant index = Variant::FromInt32(number);
  return GetProperty(collection, "Item", std::span(&index, 1));
}

// Reads "Count" as an Int32, so a failed read gives whatever Int32Value makes of the empty
// variant.
int32_t Count(const ObjectRef& collection) { return GetProperty(collection, "Count").Int32Value(); }

// One match as a test sees it. firstIndex counts UTF-16 code units: after "\U0001F600a" the "b" is
// at 3, since the pair takes two. The defaulted == lets EXPECT_EQ compare whole vectors, and
// PrintTo shows a failure as "\"abc\"@4".
struct Found {
  std::u16string value;
  int32_t firstIndex;
  friend bool operator==(const Found&, const Found&) = default;
  friend void PrintTo(const Found& f, std::ostream* os) {
    *os << testing::PrintToString(f.value) << "@" << f.firstIndex;
  }
};

// Every match of the collection, in order.
std::vector<Found> ReadMatches(const ObjectRef& matches) {
  std::vector<Found> found;
  // Count is read again on every pass, and items are taken from 0 to Count - 1.
  for (int32_t i = 0; i < Count(matches); ++i) {
    ObjectRef match = VariantToObject(Item(matches, i));
    found.push_back({std::u16string(GetProperty(match, "Value").StringValue()),
                     GetProperty(match, "FirstIndex").Int32Value()});
  }
  return found;
}

// Execute's one argument is the subject. An empty ObjectRef comes back when the call fails, which
// the tests test with ASSERT_TRUE and EXPECT_FALSE.
ObjectRef Execute(const ObjectRef& regexp, const Variant& subject) {
  return VariantToObject(CallMethod(regexp, "Execute", std::span(&subject, 1)));
}

// A default-constructed options field means the Options defaults: case kept, global, single-line.
struct DialectCase {
  const char* name;
  std::u16string_view pattern;
  std::u16string_view subject;
  Options options;
  std::vector<Found> matches;
};

TEST(RegExpComponent, Dialect) {
  const Options ignoreCase{.ignoreCase = true};
  const Options once{.global = false};
  const Options multiline{.multiline = true};
  // Worked case "empty matches step on": x* over "axxb" matches empty at 0, then "xx" at 1, then
  // empty at 3 where "xx" ended, then empty at 4 at the very end. After an empty match the search
  // moves on one unit.
  const DialectCase cases[] = {
      {"lazy", u"<b>(.*?)</b>", u"<b>x</b><b>y</b>", {}, {{u"<b>x</b>", 0}, {u"<b>y</b>", 8}}},
      {"greedy", u"<b>(.*)</b>", u"<b>x</b><b>y</b>", {}, {{u"<b>x</b><b>y</b>", 0}}},
      {"dot stops at CR and LF", u"a.b", u"a\nb a\rb axb", {}, {{u"axb", 8}}},
      {"case kept", u"abc", u"ABC abc", {}, {{u"abc", 4}}},
      {"case folded", u"abc", u"ABC abc", ignoreCase, {{u"ABC", 0}, {u"abc", 4}}},
      {"case folded beyond ASCII", u"é", u"É", ignoreCase, {{u"É", 0}}},
      {"not global: first only", u"a", u"aa", once, {{u"a", 0}}},
      {"^ at the start only", u"^x", u"x\nx", {}, {{u"x", 0}}},
      {"^ at every line", u"^x", u"x\nx", multiline, {{u"x", 0}, {u"x", 2}}},
      {"^ after a final line break", u"^", u"a\n", multiline, {{u"", 0}, {u"", 2}}},
      {"$ at the very end only", u"x$", u"x\n", {}, {}},
      {"$ at the end", u"x$", u"x\nx", {}, {{u"x", 2}}},
      {"$ before CR LF", u"x$", u"x\r\nx", multiline, {{u"x", 0}, {u"x", 3}}},
      {"empty matches step on", u"x*", u"axxb", {}, {{u"", 0}, {u"xx", 1}, {u"", 3}, {u"", 4}}},
      {"empty pattern", u"", u"ab", {}, {{u"", 0}, {u"", 1}, {u"", 2}}},
      {"empty match keeps a pair whole", u"", u"\U0001F600", {}, {{u"", 0}, {u"", 2}}},
      {"index after a pair", u"b", u"\U0001F600ab", {}, {{u"b", 3}}},
      {"dot takes a pair", u".", u"\U0001F600", {}, {{u"\U0001F600", 0}}},
      {"\\u escape", u"\\u0041", u"xA", {}, {{u"A", 1}}},
      {"unset backreference matches empty", u"(a)?\\1b", u"b", {}, {{u"b", 0}}},
  };
  // Each case gets a component of its own, so no setting carries over from the case before.
  for (const DialectCase& c : cases) {
    SCOPED_TRACE(c.name);
    ObjectRef matches =
        Execute(MakeRegExp(c.pattern, c.options), Variant::FromString(std::u16string(c.subject)));
    // A failed Execute ends the whole test here, before ReadMatches reads from an empty
    // collection.
    ASSERT_TRUE(matches);
    EXPECT_EQ(ReadMatches(matches), c.matches);
  }
}

// (a)|(b) over "ab" gives two matches. In the second, "b", group 1 takes no part and group 2 holds
// "b".
TEST(RegExpComponent, SubMatchesReadByNumber) {
  ObjectRef matches = Execute(MakeRegExp(u"(a)|(b)", {}), Variant::FromString(u"ab"));
  ASSERT_EQ(Count(matches), 2);
  ObjectRef second = VariantToObject(Item(matches, 1));
  ObjectRef groups = VariantToObject(GetProperty(second, "SubMatches"));
  // The count is the number of groups in the pattern, taking part or not.
  EXPECT_EQ(Count(groups), 2);
  // A group that took no part reads as empty.
  EXPECT_TRUE(Item(groups, 0).IsEmpty());
  EXPECT_EQ(Item(groups, 1).StringValue(), u"b");
  // Numbers outside 0 to Count - 1 fail; a double is narrowed.
  EXPECT_TRUE(Item(groups, 2).IsEmpty());
  EXPECT_TRUE(Item(groups, -1).IsEmpty());
  // The collection holds 2 matches, so 2 is already past the end.
  EXPECT_TRUE(Item(matches, 2).IsEmpty());
  Variant result;
  // 1e10 does not fit an int32, so the call fails with Overflow and not with the out-of-range
  // error.
  const Variant beyond = Variant::FromDouble(1e10);
  EXPECT_EQ(Invoke(matches, "Item", CallKind::PropertyGet, std::span(&beyond, 1), result),
            Status::Overflow);
  // A double that narrows exactly to 0 is taken as item 0, the match "a".
  const Variant zero = Variant::FromDouble(0.0);
  EXPECT_EQ(Invoke(matches, "Item", CallKind::PropertyGet, std::span(&zero, 1), result),
            Status::Ok);
  EXPECT_EQ(GetProperty(VariantToObject(result), "Value").StringValue(), u"a");
}

// "Item" takes its number as any value that narrows to a whole number, as
// the runtime narrows it: a half to the even neighbour.
TEST(RegExpComponent, ItemNumbersOfEveryKind) {
  // "." over "abc" matches each character, so items 0 to 2 exist.
  ObjectRef matches = Execute(MakeRegExp(u".", {}), Variant::FromString(u"abc"));
  ASSERT_EQ(Count(matches), 3);
  struct Case {
    const char* name;
    Variant number;
    Status status;
    std::u16string_view value;
  };
  // Worked narrowing: 0.5 and -0.5 go to 0 ("a"), and 1.5 and 2.5 go to 2 ("c"). -0.6 becomes -1
  // and 3 is past the end, so both give ComponentError. 2^31 and NaN give Overflow. Empty reads as
  // 0, true as -1, and null gives TypeMismatch.
  const Case cases[] = {
      {"r8 0", Variant::FromDouble(0), Status::Ok, u"a"},
      {"r8 2", Variant::FromDouble(2), Status::Ok, u"c"},
      {"r8 0.4", Variant::FromDouble(0.4), Status::Ok, u"a"},
      {"r8 0.5", Variant::FromDouble(0.5), Status::Ok, u"a"},
      {"r8 1.5", Variant::FromDouble(1.5), Status::Ok, u"c"},
      {"r8 2.5", Variant::FromDouble(2.5), Status::Ok, u"c"},
      {"r8 -0.5", Variant::FromDouble(-0.5), Status::Ok, u"a"},
      {"r8 -0.6", Variant::FromDouble(-0.6), Status::ComponentError, u""},
      {"r8 3", Variant::FromDouble(3), Status::ComponentError, u""},
      {"r8 2^31", Variant::FromDouble(2147483648.0), Status::Overflow, u""},
      {"r8 NaN", Variant::FromDouble(std::numeric_limits<double>::quiet_NaN()), Status::Overflow,
       u""},
      {"i4 1", Variant::FromInt32(1), Status::Ok, u"b"},
      {"string 1", Variant::FromString(u"1"), Status::Ok, u"b"},
      {"Boolean true", Variant::FromBool(true), Status::ComponentError, u""},
      {"empty", Variant(), Status::Ok, u"a"},
      {"null", Variant::Null(), Status::TypeMismatch, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Variant result;
    EXPECT_EQ(Invoke(matches, "Item", CallKind::PropertyGet, std::span(&c.number, 1), result),
              c.status);
    // Failing cases expect the empty text, so reading "Value" through a result that holds no match
    // must give empty.
    EXPECT_EQ(GetProperty(VariantToObject(result), "Value").StringValue(), c.value);
  }
}

// Each object is read only after its parent and the subject are gone. The sub-matches still give
// "b", so each level keeps what it needs on its own.
TEST(RegExpComponent, MatchesOutliveTheComponentAndItsSubject) {
  ObjectRef regexp = MakeRegExp(u"<loc>(.*?)</loc>", {});
  Variant subject = Variant::FromString(u"<loc>a</loc><loc>b</loc>");
  ObjectRef matches = Execute(regexp, subject);
  regexp.Reset();
  subject.Clear();
  ObjectRef match = VariantToObject(Item(matches, 1));
  matches.Reset();
  ObjectRef groups = VariantToObject(GetProperty(match, "SubMatches"));
  match.Reset();
  EXPECT_EQ(Item(groups, 0).StringValue(), u"b");
}

TEST(RegExpComponent, RejectedPatternsAndSubjectsMakeExecuteFail) {
  // These patterns fail to compile. Execute then gives ComponentError.
  for (std::u16string_view pattern : {u"(", u"[a", u"a{2,1}", u"\\", u"(?<n"}) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(pattern)));
    Variant subject = Variant::FromString(u"a");
    Variant result = Variant::FromInt32(1);
    EXPECT_EQ(Invoke(MakeRegExp(pattern, {}), "Execute", CallKind::Method, std::span(&subject, 1),
                     result),
              Status::ComponentError);
    // The result was set to Int32 1 first, so this shows a failed Execute leaves it empty, not
    // untouched.
    EXPECT_TRUE(result.IsEmpty());
  }
  // A lone surrogate is no UTF-16 text to match in.
  ObjectRef regexp = MakeRegExp(u"a", {});
  // A lone high surrogate makes Execute fail, while a whole surrogate pair in the same place is
  // accepted.
  EXPECT_FALSE(Execute(regexp, Variant::FromString(std::u16string(u"a\xD800"))));
  EXPECT_TRUE(Execute(regexp, Variant::FromString(u"a\U0001F600")));
}

// Variant::FromText takes the subject as bytes. The match value and firstIndex are read back in
// UTF-16 code units.
TEST(RegExpComponent, BytesThatAreNoUtf8BecomeReplacementCharacters) {
  // One U+FFFD, one code unit, before the match.
  ObjectRef matches =
      Execute(MakeRegExp(u"<loc>(.*?)</loc>", {}), Variant::FromText("\xFF<loc>\xC3\x28</loc>"));
  EXPECT_EQ(ReadMatches(matches), (std::vector<Found>{{u"<loc>\uFFFD(</loc>", 1}}));
}

struct ReplaceCase {
  const char* name;
  std::u16string_view pattern;
  std::u16string_view subject;
  std::u16string_view replacement;
  Options options;
  std::u16string_view result;
};

TEST(RegExpComponent, ReplaceExpandsTokens) {
  // Twelve groups, so two-digit group numbers up to 12 exist.
  const std::u16string_view twelve = u"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)";
  // Worked tokens: "$12$1" gives group 12 then group 1, "la". With no group 13, "$13" is group 1
  // and a literal "3". "$10" with one group gives "b" then "0". "$0", "$3" and a lone "$" are kept
  // as written, and "$$" is one "$".
  const ReplaceCase cases[] = {
      {"groups", u"(\\w+)@(\\w+)", u"me@home, you@work", u"$2@$1", {}, u"home@me, work@you"},
      {"whole match", u"b", u"abc", u"[$&]", {}, u"a[b]c"},
      {"before", u"b", u"abc", u"[$`]", {}, u"a[a]c"},
      {"after", u"b", u"abc", u"[$']", {}, u"a[c]c"},
      {"dollar", u"b", u"abc", u"$$", {}, u"a$c"},
      {"no group 0", u"b", u"abc", u"$0", {}, u"a$0c"},
      {"no such group", u"b", u"abc", u"$3", {}, u"a$3c"},
      {"lone dollar", u"b", u"abc", u"$", {}, u"a$c"},
      {"dollar and letter", u"b", u"abc", u"$x", {}, u"a$xc"},
      {"one digit when two name no group", u"(b)", u"abc", u"$10", {}, u"ab0c"},
      {"two digits", u"(b)", u"abc", u"$01", {}, u"abc"},
      {"group 12", twelve, u"abcdefghijkl", u"$12$1", {}, u"la"},
      {"group 1 then 3", twelve, u"abcdefghijkl", u"$13", {}, u"a3"},
      {"unset group", u"(a)|b", u"b", u"[$1]", {}, u"[]"},
      {"global", u"o", u"foo", u"0", {}, u"f00"},
      {"first only", u"o", u"foo", u"0", {.global = false}, u"f0o"},
      {"case folded", u"o", u"fOo", u"0", {.ignoreCase = true}, u"f00"},
      {"empty matches", u"x*", u"abc", u"-", {}, u"-a-b-c-"},
      {"no match", u"z", u"abc", u"-", {}, u"abc"},
  };
  for (const ReplaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Replace takes the subject first, then the replacement.
    std::array<Variant, 2> args = {Variant::FromString(std::u16string(c.subject)),
                                   Variant::FromString(std::u16string(c.replacement))};
    Variant result = CallMethod(MakeRegExp(c.pattern, c.options), "Replace", args);
    // A non-string result ends the test before StringValue is compared.
    ASSERT_EQ(result.Kind(), VariantKind::String);
    EXPECT_EQ(result.StringValue(), c.result);
  }
}

TEST(RegExpComponent, ReplaceFailsOnARejectedPattern) {
  std::array<Variant, 2> args = {Variant::FromString(u"abc"), Variant::FromString(u"x")};
  EXPECT_TRUE(CallMethod(MakeRegExp(u"(", {}), "Replace", args).IsEmpty());
  // The replacement is converted to a string: a number gives its digits.
  args[1] = Variant::FromInt32(7);
  EXPECT_EQ(CallMethod(MakeRegExp(u"b", {}), "Replace", args).StringValue(), u"a7c");
}

}  // namespace
}  // namespace sl::automation

namespace sl::automation {
namespace {

// One element of megabytes, or a stray "<loc>" followed by megabytes without a
// line break, takes the engine far past its default step limit: the document
// keeps every link, the long one included where it is closed.
TEST(RegExpComponent, OneHugeElementKeepsEveryLinkOfTheDocument) {
  // Twelve million characters in one element, far longer than any other element here.
  const std::string huge(12'000'000, 'x');
  // Three short elements, each ending its own CRLF-terminated line.
  const std::string links = "<loc>a</loc>\r\n<loc>b</loc>\r\n<loc>c</loc>\r\n";
  struct Case {
    const char* name;
    std::string document;
    int32_t count;
  };
  // Closed, the long element is a fourth match. Left open, it yields nothing. In the last case "."
  // cannot cross the CR, so the open tag cannot reach the links after it.
  const Case cases[] = {
      {"closed, on a fourth line", links + "<loc>" + huge + "</loc>\r\n", 4},
      {"never closed, no line break", links + "<loc>" + huge, 3},
      {"never closed, before more links", "<loc>" + huge + "\r\n" + links, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Case folded, global and not multiline, as the matcher's own run sets them.
    ObjectRef regexp = MakeRegExp(u"<loc>(.*?)</loc>", {.ignoreCase = true});
    ObjectRef matches = Execute(regexp, Variant::FromText(Text(c.document)));
    ASSERT_TRUE(matches);
    ASSERT_EQ(Count(matches), c.count);
    // Item counts from 0, so count - 1 is the last match.
    ObjectRef last = VariantToObject(Item(matches, c.count - 1));
    const size_t lastLength = GetProperty(last, "Value").StringValue().size();
    // Closed, the last match is "<loc>" plus "</loc>" around the run of x's, 5 + 6 = 11 more than
    // its length. Otherwise the last match is "<loc>c</loc>", 12 units long.
    EXPECT_EQ(lastLength, c.count == 4 ? huge.size() + 11 : 12u);
  }
}

}  // namespace
}  // namespace sl::automation
