// The window contract's driver for GTK under an X display: real input through
// the X server with xdotool, a browser stand-in registered for HTML files
// that records the address it is given.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "app/shell.h"
#include "app/window_gtk.h"
#include "gtk_support.h"
#include "support/temp_dir.h"
#include "window_driver.h"

// After the rest: the X11 headers define None.
#include <gdk/gdkx.h>

namespace sl::test {
namespace {

// Drives one GtkWindowSystem at a time: each Open replaces it and Close drops it, so Window() and
// every method that reads a control need a window loaded by Open and not yet closed. Destroyed
// counts a dropped system as destroyed.
class GtkWindowDriver final : public WindowDriver {
 public:
  // Points both the per-user and the system XDG data and config paths at the temporary directory,
  // so the only text/html handler the desktop lookup can find is the test entry written below.
  GtkWindowDriver() {
    // The hyperlink boxes open their target with a handler registered only
    // for HTML files, which writes what it was given to `opened`.
    const std::string apps = desktop_.File("data/applications");
    std::filesystem::create_directories(apps);
    std::filesystem::create_directories(desktop_.File("config"));
    // The opened address arrives as $1 through %u and is written with printf %s, with no trailing
    // newline, so Opened() can be compared exactly with a target.
    WriteFile(apps + "/sl-test-browser.desktop",
              "[Desktop Entry]\nType=Application\nName=Test browser\n"
              "Exec=/bin/sh -c 'printf %s \"$1\" > " +
                  desktop_.File("opened") + "' sh %u\nMimeType=text/html;\n");
    WriteFile(desktop_.File("config/mimeapps.list"),
              "[Default Applications]\ntext/html=sl-test-browser.desktop\n");
    setenv("XDG_DATA_HOME", desktop_.File("data").c_str(), 1);
    setenv("XDG_DATA_DIRS", desktop_.File("data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", desktop_.File("config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", desktop_.File("config").c_str(), 1);
  }
  ~GtkWindowDriver() override { Close(); }

  std::string Unavailable() override {
    // gtk_init_check fails when no display can be opened; the contract test then skips with this
    // reason.
    return gtk_init_check(nullptr, nullptr) ? "" : "no display";
  }
  MainWindowDesign DesignForTests() override { return TheMainWindowDesign(); }

  MainWindow* Open(const MainWindowDesign& design, MainWindowEvents events) override {
    // Removing the record of the last opening makes Opened() report only what this window opens.
    Close();
    std::filesystem::remove(desktop_.File("opened"));
    windows_ = std::make_unique<GtkWindowSystem>();
    std::string error;
    if (!LoadMainWindow(*windows_, design, std::move(events), error)) return nullptr;
    GtkMainWindow& window = *windows_->Window();
    // The window must be mapped, and its events settled, before the X window id used below exists
    // and before input sent to it can land.
    if (!PumpUntil([&] { return gtk_widget_get_mapped(window.Toplevel()); }) || !Settle()) {
      return nullptr;
    }
    // The keyboard: there is no window manager to give it.
    if (!Xdotool({"windowfocus", "--sync", Xid()}) ||
        !PumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(window.Toplevel())); })) {
      return nullptr;
    }
    return &window;
  }
  void Close() override { windows_.reset(); }
  bool Destroyed() override { return !windows_ || Window().Destroyed(); }

  // Maps each key to the key name xdotool sends; kOther sends a plain "a" as an ordinary key.
  bool Press(WindowKey key) override {
    const char* name = "";
    switch (key) {
      case WindowKey::kTab:
        name = "Tab";
        break;
      case WindowKey::kShiftTab:
        name = "shift+Tab";
        break;
      case WindowKey::kEnter:
        name = "Return";
        break;
      case WindowKey::kEscape:
        name = "Escape";
        break;
      case WindowKey::kSpace:
        name = "space";
        break;
      case WindowKey::kOther:
        name = "a";
        break;
    }
    return Xdotool({"key", name});
  }
  bool Type(std::string_view utf8) override { return Xdotool({"type", std::string(utf8)}); }
  bool Paste(std::string_view utf8) override {
    // The length is passed because a string_view need not end in a NUL.
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), utf8.data(),
                           static_cast<gint>(utf8.size()));
    return Xdotool({"key", "ctrl+v"});
  }
  bool Undo() override { return Xdotool({"key", "ctrl+z"}); }
  bool PointTo(ControlId id) override { return Xdotool(MouseTo(id)); }
  bool Click(ControlId id) override {
    std::vector<std::string> click = MouseTo(id);
    // Appends the click to the same xdotool command as the mousemove, so the press lands at the
    // control's centre.
    click.insert(click.end(), {"click", "1"});
    return Xdotool(click);
  }

  void Focus(ControlId id) override { gtk_widget_grab_focus(Window().Widget(id)); }
  void Select(ControlId box, int from, int to) override {
    GtkWidget* widget = Window().Widget(box);
    if (GTK_IS_ENTRY(widget)) {
      gtk_editable_select_region(GTK_EDITABLE(widget), from, to);
      return;
    }
    // Any box that is not a GtkEntry is taken to be a text view. Passing `end` first puts the
    // insertion mark at `to` and the selection bound at `from`.
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
    GtkTextIter start, end;
    gtk_text_buffer_get_iter_at_offset(buffer, &start, from);
    gtk_text_buffer_get_iter_at_offset(buffer, &end, to);
    gtk_text_buffer_select_range(buffer, &end, &start);
  }

  std::optional<ControlId> Focused() override {
    // Yields nullopt when nothing has the focus or when the focused widget is not one of the
    // design's controls.
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(Window().Toplevel()));
    for (const ControlDesign& control : TheMainWindowDesign().controls) {
      if (focus != nullptr && Window().Widget(control.id) == focus) return control.id;
    }
    return std::nullopt;
  }
  std::string Caption(ControlId id) override {
    GtkWidget* widget = Window().Widget(id);
    // Buttons show their label; every other control's caption is read from the window.
    if (GTK_IS_BUTTON(widget)) return gtk_button_get_label(GTK_BUTTON(widget));
    return Window().Caption(id);
  }
  Rgb HyperlinkColour(ControlId id) override { return Window().HyperlinkColour(id); }
  bool HandPointerOver(ControlId id) override {
    GdkWindow* window = gtk_widget_get_window(Window().Widget(id));
    // True whenever the control's GdkWindow has any cursor set, whatever its shape.
    GdkCursor* cursor = window != nullptr ? gdk_window_get_cursor(window) : nullptr;
    return cursor != nullptr;
  }
  // Empty until the handler has run once since the last Open.
  std::string Opened() override { return ReadFile(desktop_.File("opened")).value_or(""); }

  bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) override {
    return PumpUntil(done, limit);
  }

 private:
  GtkMainWindow& Window() { return *windows_->Window(); }
  // The toplevel's X window id in decimal, the form that xdotool's --window takes.
  std::string Xid() {
    return std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(Window().Toplevel())));
  }
  // Client-area coordinates of the centre of a control.
  std::vector<std::string> MouseTo(ControlId id) {
    // The centre is worked out from the design's rectangle rather than from the widget's
    // allocation. For example, a rect at left 10, width 100 gives x = 60.
    const PixelRect& r = TheMainWindowDesign().Control(id).rect;
    return {"mousemove", "--window", Xid(), std::to_string(r.left + r.width / 2),
            std::to_string(r.top + r.height / 2)};
  }

  TempDir desktop_;
  std::unique_ptr<GtkWindowSystem> windows_;
};

}  // namespace

// Builds the GTK driver that the contract test uses for the whole suite.
std::unique_ptr<WindowDriver> MakeWindowDriver() { return std::make_unique<GtkWindowDriver>(); }

}  // namespace sl::test
