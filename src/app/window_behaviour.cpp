/*
 * Implements the window rules that no toolkit decides: which action a key takes, the order Tab
 * moves through, the state of a hyperlink box, and the text the link box holds back until one take
 * puts it in.
 */
#include "app/window_behaviour.h"

#include <utility>
#include <vector>

namespace sl {

// Space and all other keys fall through to kControlHandles. An Enter with no focused control
// compares unequal to kMultiLineEdit and is swallowed.
KeyAction ActionForKey(std::optional<ControlKind> focused, WindowKey key) {
  switch (key) {
    case WindowKey::kTab:
      return KeyAction::kFocusNext;
    case WindowKey::kShiftTab:
      return KeyAction::kFocusPrevious;
    case WindowKey::kEscape:
      return KeyAction::kCloseWindow;
    case WindowKey::kEnter:
      // Only the multi-line box takes Enter; there is no default button, and
      // Enter moves the focus nowhere.
      return focused == ControlKind::kMultiLineEdit ? KeyAction::kControlHandles
                                                    : KeyAction::kSwallow;
    case WindowKey::kSpace:
    case WindowKey::kOther:
      break;
  }
  return KeyAction::kControlHandles;
}

WindowKey KeyOfCharacter(char32_t character) {
  switch (character) {
    case U'\t':
      return WindowKey::kTab;
    case U'\x1b':
      return WindowKey::kEscape;
    case U'\r':
    case U'\n':
      return WindowKey::kEnter;
    case U' ':
      return WindowKey::kSpace;
    default:
      return WindowKey::kOther;
  }
}

// With the design's three stops, Shift+Tab from 编辑框_链接 finds i = 0 and picks (0 + 3 - 1) % 3 = 2,
// which is 按钮1.
ControlId NextTabStop(const MainWindowDesign& design, std::optional<ControlId> from,
                      bool backward) {
  std::vector<ControlId> stops;
  for (const ControlDesign& control : design.controls) {
    if (control.tabStop) stops.push_back(control.id);
  }
  if (stops.empty()) return from.value_or(kInitialFocus);
  for (size_t i = 0; i < stops.size(); ++i) {
    // An empty `from` never compares equal, so it falls to the front or back.
    if (stops[i] == from) {
      return stops[backward ? (i + stops.size() - 1) % stops.size() : (i + 1) % stops.size()];
    }
  }
  return backward ? stops.back() : stops.front();
}

// Answers true only on a change, so a repeated enter causes no redraw.
bool HyperlinkBehaviour::PointerEntered() {
  if (hover_) return false;
  hover_ = true;
  return true;
}

bool HyperlinkBehaviour::PointerLeft() {
  if (!hover_) return false;
  hover_ = false;
  return true;
}

// A release without an earlier press is ignored. opensAsked_ counts every open asked for,
// including ones that fail.
bool HyperlinkBehaviour::PrimaryReleased(bool overTheBox) {
  if (!pressed_) return false;
  pressed_ = false;
  if (overTheBox) ++opensAsked_;
  return overTheBox;
}

// A failed open leaves the colour as it was; visited is set once.
bool HyperlinkBehaviour::Opened(bool succeeded) {
  if (!succeeded || visited_) return false;
  visited_ = true;
  return true;
}

// Hover wins over visited.
Rgb HyperlinkBehaviour::Colour(const MainWindowDesign& design) const {
  if (hover_) return design.hyperlinkHover;
  if (visited_) return design.hyperlinkVisited;
  return design.hyperlinkNormal;
}

// inserting_ stays set until Inserted, so a Take from inside the insertion returns nothing. Text
// held meanwhile waits for a later take.
std::optional<std::string> HeldAppends::Take() {
  if (!holding_ || inserting_) return std::nullopt;
  holding_ = false;
  inserting_ = true;
  return std::exchange(held_, std::string());
}

}  // namespace sl
