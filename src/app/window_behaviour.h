// The rules of MainWindow that hold whatever the toolkit: where the keyboard
// goes, what each key does in each control, how a hyperlink box reacts to
// the pointer, what a paste into the address box keeps, and the text held
// for the link box while a handler runs. A window backend translates its
// toolkit's events into these and applies what they answer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/main_window.h"

namespace sl {

// The user types the sitemap's address first.
inline constexpr ControlId kInitialFocus = kAddressBox;

// The keys the window has rules for; every other key is kOther.
enum class WindowKey : uint8_t { kTab, kShiftTab, kEnter, kEscape, kSpace, kOther };

enum class KeyAction : uint8_t {
  // The focused control handles the key as it always does: a character is
  // typed, Enter breaks the line of the link box, Space presses the button.
  kControlHandles,
  // Nobody sees the key.
  kSwallow,
  kFocusNext,
  kFocusPrevious,
  // As the close button, after the key has been handled.
  kCloseWindow,
};

// What `key` does while the control of `focused` kind has the keyboard, or
// the window itself when no control has it.
KeyAction ActionForKey(std::optional<ControlKind> focused, WindowKey key);

// The key a typed character stands for, for toolkits that deliver the
// characters of a key apart from the key itself: Tab, Esc, CR and LF are
// the characters of their keys, and a character is kept exactly when its
// key's action is kControlHandles.
WindowKey KeyOfCharacter(char32_t character);

// The tab stop Tab (or Shift+Tab, `backward`) moves to from `from`, in the
// order of the design's controls and round; from a control that is no tab
// stop, or from none, to the first (the last).
ControlId NextTabStop(const MainWindowDesign& design, std::optional<ControlId> from, bool backward);

// A hyperlink box: blue, the hover colour under the pointer, dark red once
// its target has been opened. A click is a press of the primary button and
// its release over the box.
class HyperlinkBehaviour {
 public:
  // Each answers whether the box's colour changed, so that it is drawn again.
  bool PointerEntered();
  bool PointerLeft();
  // The box asks the system to open its target; true when it did.
  bool Opened(bool succeeded);

  void PrimaryPressed() { pressed_ = true; }
  // True when the release ends a click, so that the target is to be opened.
  bool PrimaryReleased(bool overTheBox);
  // The pointer was taken away while the button was down: no click.
  void PressLost() { pressed_ = false; }

  bool Hover() const { return hover_; }
  bool Pressed() const { return pressed_; }
  bool Visited() const { return visited_; }
  // Opens asked for so far, with or without success.
  int OpensAsked() const { return opensAsked_; }
  Rgb Colour(const MainWindowDesign& design) const;

 private:
  bool hover_ = false;
  bool pressed_ = false;
  bool visited_ = false;
  int opensAsked_ = 0;
};

// What the address box keeps of pasted text: what comes before its first
// line break (CR or LF), so that no second line can ride in on an address.
template <typename Char>
std::basic_string_view<Char> FirstLineOfPaste(std::basic_string_view<Char> pasted) {
  const Char breaks[] = {Char('\r'), Char('\n'), Char(0)};
  return pasted.substr(0, std::min(pasted.size(), pasted.find_first_of(breaks)));
}

// The text AppendText gives the link box while a handler runs. Nothing is
// drawn or read meanwhile, so it is held and goes into the box in one
// insertion: before anything reads the box or changes a control, before the
// next event is dispatched and when the handler returns.
class HeldAppends {
 public:
  void Hold(std::string_view text) {
    held_.append(text);
    holding_ = true;
  }
  bool Holding() const { return holding_; }
  // What was held, to go into the box now (an AppendText of nothing still
  // takes the caret to the end); nothing when nothing is held, or while an
  // earlier take is still going in: the toolkit may dispatch events from
  // inside the insertion.
  std::optional<std::string> Take();
  // The insertion of the last take is done.
  void Inserted() { inserting_ = false; }

 private:
  std::string held_;
  bool holding_ = false;
  bool inserting_ = false;
};

}  // namespace sl
