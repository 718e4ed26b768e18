/*
 * Keeps each control of MainWindow as a plain string with a caret and two counters, so that
 * handlers run without a display. The constructor seeds every designed control, the MainWindow
 * overrides change the strings, and Type and ClickButton stand in for the user. MemoryWindowSystem
 * owns the one window and runs a script of steps against it, then drops it.
 */
#include "app/window_memory.h"

#include <utility>

namespace sl {

MemoryMainWindow::MemoryMainWindow(const MainWindowDesign& design, ClickHandler clicked)
    : clicked_(std::move(clicked)) {
  for (const ControlDesign& d : design.controls) {
    Control& c = Get(d.id);
    // A hyperlink box holds its target, every other control its design text.
    c.content = d.kind == ControlKind::kHyperlink ? d.target : d.text;
    c.scrollBarMode = d.scrollBarMode;
  }
}

Text MemoryMainWindow::ReadContent(ControlId editBox) { return Text(Get(editBox).content); }

void MemoryMainWindow::AppendText(ControlId editBox, const Text& text) {
  Control& c = Get(editBox);
  c.content.append(text.View());
  // Appending moves the caret to the end, so a later Type goes in after the appended text.
  c.caret = c.content.size();
  ++c.appendCount;
}

void MemoryMainWindow::SetCaption(ControlId label, const Text& caption) {
  Get(label).content = std::string(caption.View());
}

void MemoryMainWindow::SetScrollBarMode(ControlId editBox, int32_t mode) {
  Control& c = Get(editBox);
  int32_t clamped = ClampScrollBarMode(mode);
  // A repeated mode, once clamped, changes nothing and leaves the counter alone.
  if (clamped == c.scrollBarMode) return;
  c.scrollBarMode = clamped;
  ++c.scrollBarChanges;
}

void MemoryMainWindow::Type(ControlId editBox, std::string_view typed) {
  Control& c = Get(editBox);
  // The typed text goes in at the caret, and the caret moves past it.
  c.content.insert(c.caret, typed);
  c.caret += typed.size();
}

void MemoryMainWindow::ClickButton() {
  if (clicked_) clicked_(*this);
}

MainWindow* MemoryWindowSystem::CreateMainWindow(const MainWindowDesign& design,
                                                 ClickHandler clicked, std::string& error) {
  // Fails as a display-less system would: the reason is set and no window is made.
  if (failCreation) {
    error = "no display";
    return nullptr;
  }
  window_ = std::make_unique<MemoryMainWindow>(design, std::move(clicked));
  return window_.get();
}

void MemoryWindowSystem::ShowMainWindow() {
  if (window_) window_->Show();
}

void MemoryWindowSystem::RunMessageLoop() {
  if (!window_) return;
  for (const Step& step : script) step(*window_);
  // Dropping the window stands for the user closing it; Window() is null afterwards.
  window_.reset();
}

}  // namespace sl
