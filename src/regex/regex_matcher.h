// RegexMatcher: runs one regular expression over one text through the
// "VBScript.RegExp" automation component and hands back the matches and their
// sub-matches by 1-based number, as Text, with their byte positions on request.
//
// Every component call is made by name and fails quietly: a failed run gives
// false, a failed read 0 or empty text.
//
// When the system's component fails on a run it was given (an "Execute" that
// gives no collection) or on reading a match or sub-match that exists (an
// error result: out of memory on a very large document, limits of its own, a
// broken registration), the built-in component runs the same pattern over the
// same subject and answers for that run in its place, silently. A failure of
// the built-in one as well leaves the failure as it was.
//
// Initialisation pairing: an instance made by the constructor holds one
// ComInitialize, which Destroy releases (once; a second Destroy does nothing).
// An instance dropped without Destroy releases it in its destructor. A copy
// made by Clone holds none and so uninitialises nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "regex/variant.h"
#include "text/text.h"

namespace sl {

class RegexMatcher final {
 public:
  RegexMatcher();
  ~RegexMatcher();
  RegexMatcher(const RegexMatcher&) = delete;
  RegexMatcher& operator=(const RegexMatcher&) = delete;

  // Releases both objects, clears the subject and uninitialises the runtime.
  void Destroy();
  // A new matcher that shares both objects and holds its own copy of the subject.
  std::unique_ptr<RegexMatcher> Clone();
  // Runs `pattern` over `subject` with a new component. Defaults: ignore case,
  // multiline, global, no quote-marker expansion. True when the run produced a
  // match collection, even one without a match.
  bool CreateAndExecute(const Text& pattern, const Text& subject,
                        std::optional<bool> caseSensitive = {}, std::optional<bool> multiline = {},
                        std::optional<bool> global = {},
                        std::optional<bool> expandQuoteMarker = {});
  // The pattern of the last run, as the component holds it.
  Text GetPattern();
  // The subject of the last run with its matches replaced by the component.
  Text ReplaceMatches(const Text& replacement);
  int32_t MatchCount();
  // Match `index` (1-based); `position`, when given, receives its byte offset.
  Text MatchText(int32_t index, int32_t* position = nullptr);
  // Sub-match `submatchIndex` of match `matchIndex` (both 1-based).
  Text SubmatchText(int32_t matchIndex, int32_t submatchIndex, int32_t* position = nullptr);
  // The number of sub-matches of the first match.
  int32_t SubmatchCount();

 private:
  struct CloneTag {};

 public:
  // How Clone makes its copy: without an initialisation of its own.
  explicit RegexMatcher(CloneTag) {}

 private:
  // TextFind-based byte offset of `sought` from the start of `match`.
  int32_t PositionOf(const automation::ObjectRef& match, const Text& sought);
  void Release();
  // Runs the last run again on the built-in component and keeps its objects;
  // false (and nothing changed) when that is not possible or fails too.
  bool StandIn();
  // Whether a failed read of match `matchIndex` (and of its sub-match
  // `submatchIndex`, when given) was the component's failure: the numbers lie
  // within the counts it reports, or it cannot report them.
  bool ComponentFailedOn(int32_t matchIndex, std::optional<int32_t> submatchIndex);
  // Match `index` and, when `submatchIndex` is given, its sub-match; the text
  // of the one asked for. False when a step failed.
  bool ReadMatch(int32_t index, std::optional<int32_t> submatchIndex, automation::ObjectRef& match,
                 Text& text);

  automation::ObjectRef regExpObject_;
  automation::ObjectRef matchCollection_;
  automation::Variant subject_ = automation::Variant::FromInt32(0);
  // The settings of the last run, for the built-in component standing in.
  struct RunSettings {
    bool ignoreCase = true;
    bool multiline = true;
    bool global = true;
    Text pattern;
  } lastRun_;
  // Whether the built-in component already stands in for the last run.
  bool standingIn_ = false;
  // Whether this instance still owes the runtime one uninitialise.
  bool holdsInit_ = false;
};

}  // namespace sl
