// The window contract's hands and eyes: one driver a toolkit drives MainWindow
// as a user does (keys, typing, a paste, the pointer) and reads back what the
// user sees, so that the scenarios every toolkit shares are written once.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/main_window.h"
#include "app/window_behaviour.h"

namespace sl::test {

class WindowDriver {
 public:
  virtual ~WindowDriver() = default;

  // Empty when the toolkit can run here; else why not (no display).
  virtual std::string Unavailable() = 0;
  // The design with hyperlink targets whose opening the driver can see.
  virtual MainWindowDesign DesignForTests() = 0;
  // Loads MainWindow as the shell does, waits until it is on the screen
  // with the keyboard, and answers it; null when it cannot be loaded.
  virtual MainWindow* Open(const MainWindowDesign& design, MainWindowEvents events) = 0;
  // Destroys the window, if still there.
  virtual void Close() = 0;
  virtual bool Destroyed() = 0;

  // What the user does. Each is false when the input could not be sent; none
  // waits for the window to have handled it.
  virtual bool Press(WindowKey key) = 0;
  virtual bool Type(std::string_view utf8) = 0;
  // Puts `utf8` on the clipboard and presses Ctrl+V.
  virtual bool Paste(std::string_view utf8) = 0;
  // Ctrl+Z.
  virtual bool Undo() = 0;
  // The pointer to the centre of the control, and there a click of the
  // primary button.
  virtual bool PointTo(ControlId id) = 0;
  virtual bool Click(ControlId id) = 0;

  // What the program does: moves the keyboard to a control, selects the
  // characters [from, to) of an edit box.
  virtual void Focus(ControlId id) = 0;
  virtual void Select(ControlId box, int from, int to) = 0;

  // What the user sees.
  virtual std::optional<ControlId> Focused() = 0;
  virtual std::string Caption(ControlId id) = 0;
  virtual Rgb HyperlinkColour(ControlId id) = 0;
  virtual bool HandPointerOver(ControlId id) = 0;
  // The address the system last opened for the window, empty for none.
  virtual std::string Opened() = 0;

  // Dispatches the window's events until `done` holds or `limit` has passed.
  virtual bool WaitUntil(const std::function<bool()>& done,
                         std::chrono::milliseconds limit = std::chrono::seconds(10)) = 0;
};

// The driver of the toolkit this build has.
std::unique_ptr<WindowDriver> MakeWindowDriver();

}  // namespace sl::test
