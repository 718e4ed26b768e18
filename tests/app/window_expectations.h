// Where the window toolkits part ways, one row a toolkit: what the window
// contract expects of the toolkit this build has (SL_WINDOW_NAME).
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

namespace sl::test {

struct WindowExpectations {
  std::string_view name;
  // Ctrl+Z in an edit box takes back what the user typed last; otherwise
  // the box keeps no undo at all (GTK 3's text view has none). Text put in
  // by AppendText is never taken back, either way.
  bool undoesTyping;
};

inline constexpr WindowExpectations kWindowExpectations[] = {
    {.name = "gtk", .undoesTyping = false},
    {.name = "win32", .undoesTyping = true},
};

constexpr int WindowExpectationsIndex(std::string_view name) {
  for (size_t i = 0; i < std::size(kWindowExpectations); ++i) {
    if (kWindowExpectations[i].name == name) return static_cast<int>(i);
  }
  return -1;
}
static_assert(WindowExpectationsIndex(SL_WINDOW_NAME) >= 0, "a row for every window toolkit");

inline const WindowExpectations& ExpectedOfWindow() {
  return kWindowExpectations[WindowExpectationsIndex(SL_WINDOW_NAME)];
}

}  // namespace sl::test
