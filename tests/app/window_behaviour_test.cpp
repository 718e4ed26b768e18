#include "app/window_behaviour.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace sl {
namespace {

using K = ControlKind;
using A = KeyAction;
using W = WindowKey;

std::string NameOf(std::optional<ControlKind> kind) {
  if (!kind) return "no control";
  switch (*kind) {
    case K::kMultiLineEdit:
      return "link box";
    case K::kSingleLineEdit:
      return "address box";
    case K::kButton:
      return "button";
    case K::kLabel:
      return "label";
    case K::kHyperlink:
      return "hyperlink";
  }
  return "?";
}

TEST(WindowKeysTest, EachKeyDoesWhatTheWindowPromisesInEachControl) {
  const std::optional<ControlKind> focusable[] = {K::kMultiLineEdit, K::kSingleLineEdit, K::kButton,
                                                  std::nullopt};
  const struct {
    WindowKey key;
    // In the link box, the address box, the button, and with no control.
    KeyAction actions[4];
  } rows[] = {
      {W::kTab, {A::kFocusNext, A::kFocusNext, A::kFocusNext, A::kFocusNext}},
      {W::kShiftTab, {A::kFocusPrevious, A::kFocusPrevious, A::kFocusPrevious, A::kFocusPrevious}},
      {W::kEscape, {A::kCloseWindow, A::kCloseWindow, A::kCloseWindow, A::kCloseWindow}},
      // A line break in the link box; no default button anywhere.
      {W::kEnter, {A::kControlHandles, A::kSwallow, A::kSwallow, A::kSwallow}},
      // The button presses itself; the boxes type a blank.
      {W::kSpace, {A::kControlHandles, A::kControlHandles, A::kControlHandles, A::kControlHandles}},
      {W::kOther, {A::kControlHandles, A::kControlHandles, A::kControlHandles, A::kControlHandles}},
  };
  for (const auto& row : rows) {
    for (size_t i = 0; i < std::size(focusable); ++i) {
      EXPECT_EQ(ActionForKey(focusable[i], row.key), row.actions[i])
          << "key " << static_cast<int>(row.key) << " in " << NameOf(focusable[i]);
    }
  }
}

// Toolkits that deliver a key's character apart from the key drop the
// characters of keys that go no further: no Tab, Esc or line break is typed
// into a box by them.
TEST(WindowKeysTest, TheCharactersOfKeysThatGoNoFurtherAreDropped) {
  const struct {
    char32_t character;
    ControlKind in;
    bool kept;
  } cases[] = {
      {U'\t', K::kMultiLineEdit, false},   {U'\t', K::kSingleLineEdit, false},
      {U'\x1b', K::kMultiLineEdit, false}, {U'\x1b', K::kSingleLineEdit, false},
      {U'\r', K::kMultiLineEdit, true},    {U'\n', K::kMultiLineEdit, true},
      {U'\r', K::kSingleLineEdit, false},  {U'\n', K::kSingleLineEdit, false},
      {U'\r', K::kButton, false},          {U' ', K::kButton, true},
      {U'a', K::kSingleLineEdit, true},    {U'\u4e2d', K::kMultiLineEdit, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ActionForKey(c.in, KeyOfCharacter(c.character)) == A::kControlHandles, c.kept)
        << static_cast<uint32_t>(c.character) << " in " << NameOf(c.in);
  }
}

TEST(WindowFocusTest, TabGoesRoundTheTabStopsInTheDesignsOrder) {
  const MainWindowDesign& design = TheMainWindowDesign();
  EXPECT_EQ(kInitialFocus, kAddressBox);
  const struct {
    std::optional<ControlId> from;
    ControlId next;
    ControlId previous;
  } cases[] = {
      {kAddressBox, kExtractButton, kLinkBox},
      {kExtractButton, kLinkBox, kAddressBox},
      {kLinkBox, kAddressBox, kExtractButton},
      // From no control, or one the keyboard cannot reach: the first or last stop.
      {std::nullopt, kLinkBox, kExtractButton},
      {ControlId::超级链接框1, kLinkBox, kExtractButton},
      {kStatusLine, kLinkBox, kExtractButton},
  };
  for (const auto& c : cases) {
    const std::string from = c.from ? design.Control(*c.from).name : "none";
    EXPECT_EQ(NextTabStop(design, c.from, false), c.next) << from;
    EXPECT_EQ(NextTabStop(design, c.from, true), c.previous) << from;
  }
}

TEST(WindowFocusTest, AControlMadeATabStopJoinsTheRoundAtItsPlace) {
  MainWindowDesign design = TheMainWindowDesign();
  design.controls[static_cast<size_t>(ControlId::超级链接框1)].tabStop = true;
  EXPECT_EQ(NextTabStop(design, kExtractButton, false), ControlId::超级链接框1);
  EXPECT_EQ(NextTabStop(design, ControlId::超级链接框1, false), kLinkBox);
  EXPECT_EQ(NextTabStop(design, kLinkBox, true), ControlId::超级链接框1);
}

// Steps of the pointer over a hyperlink box, and the colour and opens after
// them: e enters, l leaves, p presses, r releases over the box, o releases
// outside it, x loses the press, + the open succeeds, - it fails.
TEST(HyperlinkBehaviourTest, ColourAndOpensFollowThePointer) {
  const MainWindowDesign& design = TheMainWindowDesign();
  const Rgb normal = design.hyperlinkNormal;
  const Rgb hover = design.hyperlinkHover;
  const Rgb visited = design.hyperlinkVisited;
  const struct {
    std::string_view steps;
    Rgb colour;
    int opensAsked;
  } cases[] = {
      {"", normal, 0},
      {"e", hover, 0},
      {"el", normal, 0},
      {"epr+", hover, 1},
      {"epr+l", visited, 1},
      {"epr+lepr+l", visited, 2},
      // Nothing opened it: the colour stays.
      {"epr-l", normal, 1},
      // Not a click: released outside, never pressed here, or the press lost.
      {"epol", normal, 0},
      {"erl", normal, 0},
      {"epxrl", normal, 0},
      // A release with no press before it is no click; the next click is one.
      {"erpr+l", visited, 1},
  };
  for (const auto& c : cases) {
    HyperlinkBehaviour link;
    bool openPending = false;
    for (char step : c.steps) {
      switch (step) {
        case 'e':
          link.PointerEntered();
          break;
        case 'l':
          link.PointerLeft();
          break;
        case 'p':
          link.PrimaryPressed();
          break;
        case 'r':
          openPending = link.PrimaryReleased(true);
          break;
        case 'o':
          openPending = link.PrimaryReleased(false);
          break;
        case 'x':
          link.PressLost();
          break;
        case '+':
        case '-':
          if (openPending) link.Opened(step == '+');
          openPending = false;
          break;
      }
    }
    EXPECT_EQ(link.Colour(design), c.colour) << c.steps;
    EXPECT_EQ(link.OpensAsked(), c.opensAsked) << c.steps;
  }
}

TEST(HyperlinkBehaviourTest, OnlyRealChangesAskForADrawing) {
  HyperlinkBehaviour link;
  EXPECT_TRUE(link.PointerEntered());
  EXPECT_FALSE(link.PointerEntered());
  EXPECT_TRUE(link.PointerLeft());
  EXPECT_FALSE(link.PointerLeft());
  EXPECT_FALSE(link.Opened(false));
  EXPECT_TRUE(link.Opened(true));
  EXPECT_FALSE(link.Opened(true));
  EXPECT_TRUE(link.Visited());
}

TEST(PasteTest, TheAddressBoxKeepsWhatComesBeforeTheFirstLineBreak) {
  const struct {
    std::string_view pasted;
    std::string_view kept;
  } cases[] = {
      {"http://a/x", "http://a/x"},
      {"http://a/x\r\nX-Injected: 1\r\n", "http://a/x"},
      {"http://a/x\nsecond", "http://a/x"},
      {"http://a/x\rsecond", "http://a/x"},
      {"\r\nhttp://a/x", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FirstLineOfPaste(c.pasted), c.kept) << c.pasted;
    const std::wstring wide(c.pasted.begin(), c.pasted.end());
    EXPECT_EQ(FirstLineOfPaste(std::wstring_view(wide)).size(), c.kept.size()) << c.pasted;
  }
}

TEST(HeldAppendsTest, EverythingHeldGoesInOnceInOrder) {
  HeldAppends held;
  EXPECT_EQ(held.Take(), std::nullopt);
  held.Hold("a\r\n");
  held.Hold("b\r\n");
  std::optional<std::string> taken = held.Take();
  EXPECT_EQ(taken, "a\r\nb\r\n");
  // Events dispatched from inside the insertion take nothing; what they
  // hold goes in with the next take.
  held.Hold("c\r\n");
  EXPECT_EQ(held.Take(), std::nullopt);
  held.Inserted();
  EXPECT_EQ(held.Take(), "c\r\n");
  held.Inserted();
  EXPECT_EQ(held.Take(), std::nullopt);
  // An append of nothing still takes the caret to the end.
  held.Hold("");
  EXPECT_TRUE(held.Holding());
  EXPECT_EQ(held.Take(), "");
}

}  // namespace
}  // namespace sl
