/*
 * Runs a regular expression through the automation component named by kRegExpProgId and reads its
 * matches back by name. CreateAndExecute creates the component, sets its switches and pattern,
 * runs "Execute" on the subject, and records those settings in lastRun_. When the created
 * component cannot execute, or a later read fails in a way ComponentFailedOn blames on it, StandIn
 * repeats the same run once on the layer's built-in component and swaps it in. The match readers
 * then work on whichever component and collection are current, and PositionOf turns a match back
 * into a place in the subject.
 */
#include "regex/regex_matcher.h"

#include <array>

#include "regex/automation.h"

namespace sl {

namespace {

using automation::CallKind;
using automation::ObjectRef;
using automation::Status;
using automation::Variant;

// Stands for a double quote in patterns that cannot easily hold one.
constexpr const char* kQuoteMarker = "#引号";

// "Item" of a collection by a 1-based `number`, passed 0-based as a double
// computed without overflow for every 32-bit number.
Status ReadItem(const ObjectRef& collection, int32_t number, Variant& item) {
  // Subtracting in double keeps number 1 as index 0.0, and INT32_MIN - 1 still fits exactly.
  Variant index = Variant::FromDouble(static_cast<double>(number) - 1.0);
  return automation::Invoke(collection, "Item", CallKind::PropertyGet, std::span(&index, 1), item);
}

Status Read(const ObjectRef& object, std::string_view name, Variant& value) {
  return automation::Invoke(object, name, CallKind::PropertyGet, {}, value);
}

int32_t ReadCount(const ObjectRef& object) {
  // Unlike TryCount, a failed read is not told apart here.
  return automation::TruncateToInt32(
      automation::VariantToNumber(automation::GetProperty(object, "Count")));
}

// A count the component reports, or none when it cannot.
std::optional<int32_t> TryCount(const ObjectRef& object) {
  Variant count;
  if (Read(object, "Count", count) != Status::Ok) return std::nullopt;
  return automation::TruncateToInt32(automation::VariantToNumber(count));
}

}  // namespace

// Each matcher holds one thread initialisation of the runtime, which Release gives back.
RegexMatcher::RegexMatcher() : holdsInit_(true) { automation::ComInitialize(); }

RegexMatcher::~RegexMatcher() { Release(); }

void RegexMatcher::Release() {
  regExpObject_.Reset();
  matchCollection_.Reset();
  subject_.Clear();
  // Release runs from both Destroy and the destructor; the flag keeps the uninitialisation to one.
  if (holdsInit_) {
    holdsInit_ = false;
    automation::ComUninitialize();
  }
}

void RegexMatcher::Destroy() { Release(); }

std::unique_ptr<RegexMatcher> RegexMatcher::Clone() {
  auto copy = std::make_unique<RegexMatcher>(CloneTag{});
  copy->regExpObject_ = regExpObject_;
  copy->matchCollection_ = matchCollection_;
  copy->subject_ = subject_;
  return copy;
}

bool RegexMatcher::CreateAndExecute(const Text& pattern, const Text& subject,
                                    std::optional<bool> caseSensitive,
                                    std::optional<bool> multiline, std::optional<bool> global,
                                    std::optional<bool> expandQuoteMarker) {
  // With no choice given, case is ignored; only an explicit true makes the search case-sensitive.
  const bool ignoreCase = !caseSensitive.value_or(false);
  const bool isMultiline = multiline.value_or(true);
  const bool isGlobal = global.value_or(true);
  const bool expand = expandQuoteMarker.value_or(false);

  regExpObject_.Reset();
  matchCollection_.Reset();
  standingIn_ = false;
  // A failed creation leaves the reference empty, and the property writes below then fail quietly.
  regExpObject_ = automation::CreateObject(automation::kRegExpProgId);

  automation::PutProperty(regExpObject_, "IgnoreCase", Variant::FromBool(ignoreCase));
  automation::PutProperty(regExpObject_, "Multiline", Variant::FromBool(isMultiline));
  // Asks for "." to match line breaks too; a component without the switch
  // refuses the write and keeps its own rule.
  automation::PutProperty(regExpObject_, "Singleline", Variant::FromBool(true));
  automation::PutProperty(regExpObject_, "Global", Variant::FromBool(isGlobal));

  Text patternText = expand ? TextReplace(pattern, kQuoteMarker, Text("\""), true) : pattern;
  automation::PutProperty(regExpObject_, "Pattern", Variant::FromText(patternText));

  subject_.Clear();
  subject_ = Variant::FromText(subject);
  // Kept so that StandIn can repeat this run on the built-in component.
  lastRun_ = RunSettings{ignoreCase, isMultiline, isGlobal, std::move(patternText)};

  matchCollection_ = automation::VariantToObject(
      automation::CallMethod(regExpObject_, "Execute", std::span(&subject_, 1)));
  // Without a component there is nothing that failed to stand in for.
  if (!matchCollection_ && regExpObject_) StandIn();
  return static_cast<bool>(matchCollection_);
}

bool RegexMatcher::StandIn() {
  if (standingIn_) return false;
  ObjectRef component = automation::CreateBuiltInObject(automation::kRegExpProgId);
  if (!component) return false;
  automation::PutProperty(component, "IgnoreCase", Variant::FromBool(lastRun_.ignoreCase));
  automation::PutProperty(component, "Multiline", Variant::FromBool(lastRun_.multiline));
  automation::PutProperty(component, "Singleline", Variant::FromBool(true));
  automation::PutProperty(component, "Global", Variant::FromBool(lastRun_.global));
  automation::PutProperty(component, "Pattern", Variant::FromText(lastRun_.pattern));
  ObjectRef collection = automation::VariantToObject(
      automation::CallMethod(component, "Execute", std::span(&subject_, 1)));
  if (!collection) return false;
  regExpObject_ = std::move(component);
  matchCollection_ = std::move(collection);
  standingIn_ = true;
  return true;
}

bool RegexMatcher::ComponentFailedOn(int32_t matchIndex, std::optional<int32_t> submatchIndex) {
  if (!matchCollection_ || standingIn_) return false;
  const std::optional<int32_t> count = TryCount(matchCollection_);
  if (!count) return true;
  if (matchIndex < 1 || matchIndex > *count) return false;
  if (!submatchIndex) return true;
  Variant match;
  Variant submatches;
  if (ReadItem(matchCollection_, matchIndex, match) != Status::Ok ||
      Read(automation::VariantToObject(match), "SubMatches", submatches) != Status::Ok) {
    return true;
  }
  const std::optional<int32_t> submatchCount = TryCount(automation::VariantToObject(submatches));
  return !submatchCount || (*submatchIndex >= 1 && *submatchIndex <= *submatchCount);
}

bool RegexMatcher::ReadMatch(int32_t index, std::optional<int32_t> submatchIndex, ObjectRef& match,
                             Text& text) {
  Variant item;
  if (ReadItem(matchCollection_, index, item) != Status::Ok) return false;
  // match is set before the later reads, so a failure below can leave it holding this match.
  match = automation::VariantToObject(item);
  Variant value;
  if (!submatchIndex) {
    if (Read(match, "Value", value) != Status::Ok) return false;
  } else {
    Variant submatches;
    if (Read(match, "SubMatches", submatches) != Status::Ok) return false;
    // Submatches are 1-based here and 0-based on the component: 2 becomes 1.0.
    Variant number = Variant::FromDouble(static_cast<double>(*submatchIndex) - 1.0);
    if (automation::Invoke(automation::VariantToObject(submatches), "Item", CallKind::PropertyGet,
                           std::span(&number, 1), value) != Status::Ok) {
      return false;
    }
  }
  text = automation::VariantToText(value);
  return true;
}

Text RegexMatcher::GetPattern() {
  return automation::VariantToText(automation::GetProperty(regExpObject_, "Pattern"));
}

Text RegexMatcher::ReplaceMatches(const Text& replacement) {
  // Replaces in the subject of the last run; empty when there is no component.
  std::array<Variant, 2> args = {subject_, Variant::FromText(replacement)};
  return automation::VariantToText(automation::CallMethod(regExpObject_, "Replace", args));
}

int32_t RegexMatcher::MatchCount() {
  if (!matchCollection_) return 0;
  std::optional<int32_t> count = TryCount(matchCollection_);
  // An unreadable count on the component first created leads to one retry on the built-in one.
  if (!count && StandIn()) count = TryCount(matchCollection_);
  return count.value_or(0);
}

Text RegexMatcher::MatchText(int32_t index, int32_t* position) {
  ObjectRef match;
  Text result;
  if (!ReadMatch(index, std::nullopt, match, result) && ComponentFailedOn(index, std::nullopt) &&
      StandIn()) {
    // Clears what the failed read may have left, so the retry's results alone are returned.
    match.Reset();
    result = Text();
    ReadMatch(index, std::nullopt, match, result);
  }
  if (position != nullptr) *position = PositionOf(match, result);
  return result;
}

Text RegexMatcher::SubmatchText(int32_t matchIndex, int32_t submatchIndex, int32_t* position) {
  ObjectRef match;
  Text result;
  if (!ReadMatch(matchIndex, submatchIndex, match, result) &&
      ComponentFailedOn(matchIndex, submatchIndex) && StandIn()) {
    match.Reset();
    result = Text();
    ReadMatch(matchIndex, submatchIndex, match, result);
  }
  if (position != nullptr) *position = PositionOf(match, result);
  return result;
}

int32_t RegexMatcher::SubmatchCount() {
  Variant first = Variant::FromInt32(0);
  ObjectRef match = automation::VariantToObject(
      automation::GetProperty(matchCollection_, "Item", std::span(&first, 1)));
  return ReadCount(automation::VariantToObject(automation::GetProperty(match, "SubMatches")));
}

// The search starts at the match's "FirstIndex" taken as a 1-based byte
// position, so it may begin before the match and find the sought text there.
// Letter case is ignored exactly when the component reports "IgnoreCase" as
// false ("0"); a true or unreadable setting searches case-sensitively.
int32_t RegexMatcher::PositionOf(const ObjectRef& match, const Text& sought) {
  Text searched = automation::VariantToText(subject_);
  int32_t start = automation::TruncateToInt32(
      automation::VariantToNumber(automation::GetProperty(match, "FirstIndex")));
  Text ignoreCaseText =
      automation::VariantToText(automation::GetProperty(regExpObject_, "IgnoreCase"));
  bool ignoreCase = TextCompare(ignoreCaseText, "0") == 0;
  // The subject is read back from subject_, the same value the component searched.
  return TextFind(searched, sought, start, ignoreCase) - 1;
}

}  // namespace sl
