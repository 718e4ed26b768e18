/*
 * Tests the GTK main window under a real X display; the suite checks once for a display and each
 * test skips without one. Open loads the window through LoadMainWindow as the shell does and wraps
 * the created event to record whether the window was already visible. It then pumps events until
 * the top-level is mapped and the main loop has settled. Tests check control placement against
 * TheMainWindowDesign, scroll-bar modes and wrapping, how AppendText batches text and reads it
 * back, and real key and wheel input sent with xdotool. TearDown releases the GtkWindowSystem, so
 * each test gets a fresh window.
 */
#include "app/window_gtk.h"

#include <gtest/gtest.h>

// After GoogleTest: the X11 headers define None.
#include <gdk/gdkx.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "app/extraction.h"
#include "app/run_directory.h"
#include "app/shell.h"
#include "gtk_support.h"
#include "support/temp_dir.h"

namespace sl {
namespace {

using test::PumpUntil;
using test::TempDir;
using test::Xdotool;

class GtkWindowTest : public ::testing::Test {
 protected:
  // Checked once per suite; without a display every test skips in SetUp.
  static void SetUpTestSuite() { haveDisplay = gtk_init_check(nullptr, nullptr); }

  void SetUp() override {
    if (!haveDisplay) GTEST_SKIP() << "no display";
    FixRunDirectory(Text(dir.Str()));
  }
  void TearDown() override { windows.reset(); }

  // Loads the window as the shell does and waits until it is on the screen.
  GtkMainWindow& Open(MainWindowEvents events) {
    auto created = std::move(events.created);
    // Wraps the given created handler to record, before that handler runs, whether the top-level
    // was already visible; the scroll-bar test expects it not to be.
    events.created = [this, created](MainWindow& window) {
      shownWhenCreated = gtk_widget_get_visible(windows->Window()->Toplevel());
      if (created) created(window);
    };
    windows = std::make_unique<GtkWindowSystem>();
    std::string error;
    // EXPECT, not ASSERT, because this helper returns a reference; the error text from
    // LoadMainWindow is printed on failure.
    EXPECT_TRUE(LoadMainWindow(*windows, TheMainWindowDesign(), std::move(events), error)) << error;
    GtkMainWindow& window = *windows->Window();
    EXPECT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(window.Toplevel()); }));
    // Mapping alone can leave configure and draw events queued; Settle handles them so sizes and
    // places read afterwards are final.
    EXPECT_TRUE(test::Settle());
    return window;
  }
  std::string Xid(const GtkMainWindow& window) {
    return std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(window.Toplevel())));
  }
  // Gives the window the keyboard; there is no window manager to do it.
  void Focus(const GtkMainWindow& window) {
    // The --sync flag makes xdotool wait for the focus change; GTK learns of it only from an
    // event, hence the pump.
    ASSERT_TRUE(Xdotool({"windowfocus", "--sync", Xid(window)}));
    ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(window.Toplevel())); }));
  }
  // Client-area coordinates of the centre of a control.
  std::vector<std::string> MouseTo(const GtkMainWindow& window, ControlId id) {
    // Coordinates are relative to the window: a control at left 10 with width 100 gives x 60.
    const PixelRect& r = TheMainWindowDesign().Control(id).rect;
    return {"mousemove", "--window", Xid(window), std::to_string(r.left + r.width / 2),
            std::to_string(r.top + r.height / 2)};
  }

  static inline bool haveDisplay = false;
  TempDir dir;
  std::unique_ptr<GtkWindowSystem> windows;
  bool shownWhenCreated = true;
  int clicks = 0;
  // The program's own created handler, and a click handler that only counts, so no extraction
  // runs.
  MainWindowEvents counting{.created = &OnMainWindowCreated,
                            .extractClicked = [this](MainWindow&) { ++clicks; }};
};

TEST_F(GtkWindowTest, TitleSizePlaceAndEveryControlAtItsRectangle) {
  GtkMainWindow& window = Open(counting);
  const MainWindowDesign& design = TheMainWindowDesign();
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window.Toplevel())), design.title);
  EXPECT_FALSE(gtk_window_get_resizable(GTK_WINDOW(window.Toplevel())));

  GdkWindow* gdkWindow = gtk_widget_get_window(window.Toplevel());
  int x = 0, y = 0;
  gdk_window_get_origin(gdkWindow, &x, &y);
  EXPECT_EQ(gdk_window_get_width(gdkWindow), design.clientWidth);
  EXPECT_EQ(gdk_window_get_height(gdkWindow), design.clientHeight);
  GdkRectangle screen{};
  gdk_monitor_get_geometry(gdk_display_get_monitor_at_window(gdk_display_get_default(), gdkWindow),
                           &screen);
  // Centred; a window manager's frame may shift it by its own size.
  EXPECT_NEAR(x, (screen.width - design.clientWidth) / 2, 16);
  EXPECT_NEAR(y, (screen.height - design.clientHeight) / 2, 32);

  for (const ControlDesign& control : design.controls) {
    GtkAllocation a{};
    gtk_widget_get_allocation(window.Placed(control.id), &a);
    EXPECT_EQ(a.x, control.rect.left) << control.name;
    EXPECT_EQ(a.y, control.rect.top) << control.name;
    EXPECT_EQ(a.width, control.rect.width) << control.name;
    EXPECT_EQ(a.height, control.rect.height) << control.name;
  }
  EXPECT_EQ(window.Caption(ControlId::标签1), "网站地图");
  EXPECT_EQ(window.Caption(kStatusLine), "");
  EXPECT_NE(window.Caption(ControlId::超级链接框1), window.Caption(ControlId::超级链接框2));
}

// g_signal_connect_swapped passes the user data first, so the address of the stored std::function
// arrives here as function.
void RunStoredFunction(gpointer function) { (*static_cast<std::function<void()>*>(function))(); }

TEST_F(GtkWindowTest, TheLinkBoxHasItsVerticalScrollBarFromTheFirstFrame) {
  bool drawn = false;
  bool barShown = false;
  bool horizontalShown = true;
  std::function<void()> onFirstDraw;
  MainWindowEvents events = counting;
  // Hooked from the created handler, which runs before the window is shown, so the draw handler is
  // in place for the very first frame.
  events.created = [&](MainWindow& w) {
    OnMainWindowCreated(w);
    auto& gw = static_cast<GtkMainWindow&>(w);
    auto* scroller = GTK_SCROLLED_WINDOW(gw.Placed(kLinkBox));
    onFirstDraw = [&, scroller] {
      // Only the first draw counts; later frames return at once.
      if (drawn) return;
      drawn = true;
      GtkWidget* bar = gtk_scrolled_window_get_vscrollbar(scroller);
      // The bar must be mapped and wider than one pixel; a bar that is there but not laid out does
      // not count.
      barShown = gtk_widget_get_mapped(bar) && gtk_widget_get_allocated_width(bar) > 1;
      horizontalShown = gtk_widget_get_mapped(gtk_scrolled_window_get_hscrollbar(scroller));
    };
    g_signal_connect_swapped(gw.Toplevel(), "draw", G_CALLBACK(&RunStoredFunction), &onFirstDraw);
  };
  GtkMainWindow& window = Open(events);
  EXPECT_FALSE(shownWhenCreated);
  ASSERT_TRUE(PumpUntil([&] { return drawn; }));
  EXPECT_TRUE(barShown);
  EXPECT_FALSE(horizontalShown);
  // Mode 2 is the vertical bar alone, as in the mode table of the next test.
  EXPECT_EQ(window.ScrollBarMode(kLinkBox), 2);
  // onFirstDraw is a local variable, so the handler must be disconnected before it goes out of
  // scope.
  g_signal_handlers_disconnect_by_data(window.Toplevel(), &onFirstDraw);
}

TEST_F(GtkWindowTest, ScrollBarModesSetBarsAndWrapping) {
  GtkMainWindow& window = Open(counting);
  window.AppendText(kLinkBox, "kept\r\n");
  auto* scroller = GTK_SCROLLED_WINDOW(window.Placed(kLinkBox));
  struct Case {
    int32_t mode;
    GtkPolicyType horizontal;
    GtkPolicyType vertical;
    GtkWrapMode wrap;
  };
  // From the table, 1 adds the horizontal bar and 2 the vertical one, 5 acts like 3 and -1 like 0.
  // EXTERNAL hides a bar, and text wraps only while there is no horizontal bar.
  const Case cases[] = {
      {0, GTK_POLICY_EXTERNAL, GTK_POLICY_EXTERNAL, GTK_WRAP_WORD_CHAR},
      {1, GTK_POLICY_ALWAYS, GTK_POLICY_EXTERNAL, GTK_WRAP_NONE},
      {2, GTK_POLICY_EXTERNAL, GTK_POLICY_ALWAYS, GTK_WRAP_WORD_CHAR},
      {3, GTK_POLICY_ALWAYS, GTK_POLICY_ALWAYS, GTK_WRAP_NONE},
      {5, GTK_POLICY_ALWAYS, GTK_POLICY_ALWAYS, GTK_WRAP_NONE},
      {-1, GTK_POLICY_EXTERNAL, GTK_POLICY_EXTERNAL, GTK_WRAP_WORD_CHAR},
  };
  for (const Case& c : cases) {
    window.SetScrollBarMode(kLinkBox, c.mode);
    GtkPolicyType h{}, v{};
    gtk_scrolled_window_get_policy(scroller, &h, &v);
    EXPECT_EQ(h, c.horizontal) << c.mode;
    EXPECT_EQ(v, c.vertical) << c.mode;
    EXPECT_EQ(gtk_text_view_get_wrap_mode(GTK_TEXT_VIEW(window.Widget(kLinkBox))), c.wrap)
        << c.mode;
    EXPECT_EQ(window.ScrollBarMode(kLinkBox), ClampScrollBarMode(c.mode));
    // The box keeps its size, whatever the bars.
    EXPECT_TRUE(test::Settle());
    // The box stays 136 pixels high in every mode; Settle runs first so the new policy is laid
    // out.
    EXPECT_EQ(gtk_widget_get_allocated_height(window.Placed(kLinkBox)), 136) << c.mode;
  }
  // Changing modes never touched the content.
  EXPECT_EQ(std::string(window.ReadContent(kLinkBox).View()), "kept\r\n");
}

// The user typed two lines (Enter gives a lone line feed), selected the first
// word and put the caret at the start.
void TypeAndSelect(GtkTextBuffer* buffer) {
  gtk_text_buffer_set_text(buffer, "typed\nmore", -1);
  GtkTextIter from, to;
  gtk_text_buffer_get_iter_at_offset(buffer, &from, 0);
  gtk_text_buffer_get_iter_at_offset(buffer, &to, 5);
  // The insert mark goes at offset 5 and the selection bound at 0, so the first word, typed, is
  // selected.
  gtk_text_buffer_select_range(buffer, &to, &from);
}

bool CaretAtTheEndAndNothingSelected(GtkTextBuffer* buffer) {
  GtkTextIter caret, end;
  gtk_text_buffer_get_iter_at_mark(buffer, &caret, gtk_text_buffer_get_insert(buffer));
  gtk_text_buffer_get_end_iter(buffer, &end);
  return gtk_text_iter_equal(&caret, &end) && !gtk_text_buffer_get_has_selection(buffer);
}

std::string BufferText(GtkTextBuffer* buffer) {
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  // TRUE includes hidden characters. The copy is taken before g_free releases the string GTK
  // allocated. Line breaks stay as the buffer holds them, as lone line feeds.
  gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
  std::string copy(text);
  g_free(text);
  return copy;
}

void CountInsertion(GtkTextBuffer*, GtkTextIter*, gchar*, gint, gpointer count) {
  // Connected to insert-text, this counts every insertion into the buffer.
  ++*static_cast<int*>(count);
}

TEST_F(GtkWindowTest, AppendTextInAClickGoesToTheEndInOneInsertionShowsItAndDropsTheSelection) {
  MainWindowEvents events = counting;
  std::string readHalfWay;
  // Two hundred appends in one handler, with a read between the two halves.
  events.extractClicked = [&](MainWindow& w) {
    for (int i = 0; i < 100; ++i) w.AppendText(kLinkBox, "http://a/x\r\n");
    // What the box holds is read with every line given so far.
    readHalfWay = std::string(w.ReadContent(kLinkBox).View());
    for (int i = 0; i < 100; ++i) w.AppendText(kLinkBox, "http://a/y\r\n");
  };
  GtkMainWindow& window = Open(events);
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(window.Widget(kLinkBox)));
  TypeAndSelect(buffer);
  int insertions = 0;
  g_signal_connect(buffer, "insert-text", G_CALLBACK(&CountInsertion), &insertions);

  gtk_button_clicked(GTK_BUTTON(window.Widget(kExtractButton)));
  // Nothing dispatched since: the handler left every line in the buffer.
  std::string lines;
  for (int i = 0; i < 100; ++i) lines += "http://a/x\r\n";
  // Appends go after the typed text, not over the selection, and the read gives the typed lone
  // line feed back as \r\n.
  EXPECT_EQ(readHalfWay, "typed\r\nmore" + lines);
  for (int i = 0; i < 100; ++i) lines += "http://a/y\r\n";
  EXPECT_EQ(BufferText(buffer), "typed\nmore" + lines);
  // Two insertions for 200 appends: the read flushed the first hundred in one piece, and the
  // second hundred went in as one before the click returned.
  EXPECT_EQ(insertions, 2);
  EXPECT_TRUE(CaretAtTheEndAndNothingSelected(buffer));
  EXPECT_EQ(std::string(window.ReadContent(kLinkBox).View()), "typed\r\nmore" + lines);
  g_signal_handlers_disconnect_by_data(buffer, &insertions);

  // Once the lines are laid out, the view shows the end.
  GtkAdjustment* v =
      gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(window.Placed(kLinkBox)));
  // An upper bound above 1000 pixels shows the 200 lines are laid out; value plus page size within
  // a pixel of it means the view is at the bottom.
  auto endShown = [&] {
    return gtk_adjustment_get_upper(v) > 1000 &&
           gtk_adjustment_get_value(v) + gtk_adjustment_get_page_size(v) >=
               gtk_adjustment_get_upper(v) - 1;
  };
  EXPECT_TRUE(PumpUntil(endShown));

  // The user scrolls up with the wheel; the next line brings the end back.
  std::vector<std::string> wheel = MouseTo(window, kLinkBox);
  // X button 4 is the wheel turned upward; ten turns leave the end out of view.
  wheel.insert(wheel.end(), {"click", "--repeat", "10", "4"});
  ASSERT_TRUE(Xdotool(wheel));
  EXPECT_TRUE(PumpUntil([&] { return !endShown(); }, std::chrono::seconds(3)));
  window.AppendText(kLinkBox, "last\r\n");
  EXPECT_TRUE(PumpUntil(endShown));
}

// Outside a handler the held text goes in before the next event: a key the
// user presses lands after it, not in place of the selection.
TEST_F(GtkWindowTest, TextAppendedBeforeAKeyPressIsInTheBoxWhenTheKeyArrives) {
  GtkMainWindow& window = Open(counting);
  Focus(window);
  gtk_widget_grab_focus(window.Widget(kLinkBox));
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(window.Widget(kLinkBox)));
  TypeAndSelect(buffer);
  // The key waits in the queue, unhandled, while the lines are appended.
  ASSERT_EQ(std::system("timeout 10 xdotool type Z"), 0);
  for (int i = 0; i < 3; ++i) window.AppendText(kLinkBox, "http://a/x\r\n");
  ASSERT_TRUE(PumpUntil([&] { return BufferText(buffer).back() == 'Z'; }));
  EXPECT_EQ(std::string(window.ReadContent(kLinkBox).View()),
            "typed\r\nmorehttp://a/x\r\nhttp://a/x\r\nhttp://a/x\r\nZ");
  // The selection was gone before the key arrived, so the typed Z replaced nothing.
  EXPECT_TRUE(CaretAtTheEndAndNothingSelected(buffer));
}

// The content reads back with "\r\n" line breaks however the lines came: in
// pieces across reads, typed by the user, or as bytes that are no UTF-8.
TEST_F(GtkWindowTest, ContentReadsBackWithCrLfAfterEveryKindOfChange) {
  GtkMainWindow& window = Open(counting);
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(window.Widget(kLinkBox)));
  auto type = [&](const char* typed) {
    gtk_text_buffer_insert_interactive_at_cursor(buffer, typed, -1, TRUE);
  };
  // A \r ending one change and a \n starting the next, whether appended or typed, make one \r\n,
  // not two breaks. A lone \n from either source becomes \r\n. The byte 0xFF, which is no UTF-8,
  // reads back as U+FFFD (EF BF BD). set_text replaces everything.
  const struct {
    std::function<void()> change;
    const char* content;
  } steps[] = {
      {[&] { window.AppendText(kLinkBox, "a\r"); }, "a\r"},
      {[&] { window.AppendText(kLinkBox, "\nb"); }, "a\r\nb"},
      {[&] { window.AppendText(kLinkBox, "\nc\n"); }, "a\r\nb\r\nc\r\n"},
      {[&] { type("d\ne"); }, "a\r\nb\r\nc\r\nd\r\ne"},
      {[&] { window.AppendText(kLinkBox, "\r"); }, "a\r\nb\r\nc\r\nd\r\ne\r"},
      {[&] { type("\n"); }, "a\r\nb\r\nc\r\nd\r\ne\r\n"},
      {[&] { window.AppendText(kLinkBox, "\xff\r\n"); },
       "a\r\nb\r\nc\r\nd\r\ne\r\n\xef\xbf\xbd\r\n"},
      {[&] { gtk_text_buffer_set_text(buffer, "x\ny", -1); }, "x\r\ny"},
      {[&] { window.AppendText(kLinkBox, "\r\n"); }, "x\r\ny\r\n"},
  };
  for (const auto& step : steps) {
    // Read after every step, so a break split across two changes is checked at each half.
    step.change();
    EXPECT_EQ(std::string(window.ReadContent(kLinkBox).View()), step.content);
  }
}

// Whether line `line` of the link box takes more than one row on the screen.
bool Wraps(GtkMainWindow& window, int line) {
  GtkTextView* view = GTK_TEXT_VIEW(window.Widget(kLinkBox));
  GtkTextIter start;
  gtk_text_buffer_get_iter_at_line(gtk_text_view_get_buffer(view), &start, line);
  GtkTextIter rowEnd = start;
  gtk_text_view_forward_display_line_end(view, &rowEnd);
  GtkTextIter lineEnd = start;
  gtk_text_iter_forward_to_line_end(&lineEnd);
  // The first display row ends before the line does only when the line wraps.
  return gtk_text_iter_compare(&rowEnd, &lineEnd) < 0;
}

// Long lines wrap at the box's width whoever made them; short ones stay whole.
TEST_F(GtkWindowTest, LinesWiderThanTheBoxWrapShortOnesDoNot) {
  // 99 characters without a blank must still wrap; the second long line has blanks to wrap at. The
  // Chinese line is short and stays whole.
  const std::string longLink = "http://example.com/" + std::string(80, 'w');
  const std::string longWords =
      "http://example.com/a b c d e f g h i j k l m n o p q r s t u v w x y z";
  MainWindowEvents events = counting;
  events.extractClicked = [&](MainWindow& w) {
    w.AppendText(kLinkBox, "http://a/1\r\n");
    w.AppendText(kLinkBox, Text(longLink + "\r\n"));
    w.AppendText(kLinkBox, "http://a/2\r\n");
    w.AppendText(kLinkBox, "\xe4\xb8\xad\xe6\x96\x87 http://a/3\r\n");
    w.AppendText(kLinkBox, Text(longWords + "\r\n"));
    w.AppendText(kLinkBox, "http://a/4");
  };
  GtkMainWindow& window = Open(events);
  gtk_button_clicked(GTK_BUTTON(window.Widget(kExtractButton)));
  EXPECT_FALSE(Wraps(window, 0));
  EXPECT_TRUE(Wraps(window, 1));
  EXPECT_FALSE(Wraps(window, 2));
  EXPECT_FALSE(Wraps(window, 3));
  EXPECT_TRUE(Wraps(window, 4));
  EXPECT_FALSE(Wraps(window, 5));

  // The user lengthens a short line; text appended to the unended last line
  // joins it.
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(window.Widget(kLinkBox)));
  GtkTextIter at;
  gtk_text_buffer_get_iter_at_line_offset(buffer, &at, 2, 9);
  gtk_text_buffer_insert_interactive(buffer, &at, longLink.data(), -1, TRUE);
  EXPECT_TRUE(Wraps(window, 2));
  window.AppendText(kLinkBox, Text(longLink + "\r\n"));
  ASSERT_TRUE(test::Settle());
  EXPECT_TRUE(Wraps(window, 5));

  // Without a vertical bar the box is wider, with it narrower again.
  for (int32_t mode : {0, 2}) {
    // Both modes leave wrapping on, as the mode table shows; only the width changes, and wrapping
    // is checked again after each relayout.
    window.SetScrollBarMode(kLinkBox, mode);
    ASSERT_TRUE(test::Settle());
    EXPECT_FALSE(Wraps(window, 0)) << mode;
    EXPECT_TRUE(Wraps(window, 1)) << mode;
  }
}

}  // namespace
}  // namespace sl
