#include "app/window_gtk.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <utility>

namespace sl {

namespace {

struct GFreeDeleter {
  void operator()(gchar* p) const { g_free(p); }
};
using GString_ = std::unique_ptr<gchar, GFreeDeleter>;

// GTK holds text as UTF-8, the code page of this platform; bytes that are no
// character of it are shown as U+FFFD rather than refused.
std::string ValidUtf8(std::string_view bytes) {
  if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) {
    return std::string(bytes);
  }
  GString_ valid(g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size())));
  return std::string(valid.get());
}

// The edit box's content has "\r\n" line breaks; Enter typed into a text view
// inserts a lone "\n". Appends `text`, which follows what `out` holds.
void AppendWithCrLf(std::string& out, std::string_view text) {
  // Room for a CR in every line of about 32 bytes, an address's usual length.
  out.reserve(out.size() + text.size() + text.size() / 32);
  size_t from = 0;
  for (size_t lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n', lf + 1)) {
    const bool afterCr = lf > 0 ? text[lf - 1] == '\r' : !out.empty() && out.back() == '\r';
    if (afterCr) continue;
    out.append(text.substr(from, lf - from)).push_back('\r');
    from = lf;
  }
  out.append(text.substr(from));
}

// Win32 controls are laid out for a 9-point font at 96 dots per inch; the
// theme's paddings and minimum sizes are trimmed so that every control fits
// its stored rectangle.
constexpr const char* kCss =
    "* { font-size: 9pt; }\n"
    "entry { min-height: 0; padding-top: 0; padding-bottom: 0; }\n"
    "button { min-height: 0; min-width: 0; padding: 0 4px; }\n"
    "textview text { color: #000000; background-color: #ffffff; }\n"
    "entry { color: #000000; background-color: #ffffff; }\n"
    // Edit boxes hide their selection while another control has the focus.
    "textview:not(:focus) text selection, entry:not(:focus) selection {"
    " background-color: transparent; color: #000000; }\n";

void SetColour(cairo_t* cr, Rgb c) {
  cairo_set_source_rgb(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
}

// Labels and hyperlink boxes: one line, clipped at the rectangle, vertically
// centred; labels left-aligned, hyperlinks centred.
gboolean DrawCaption(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* state = static_cast<GtkMainWindow::ControlState*>(data);
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  GObjectRef<PangoLayout> layout(gtk_widget_create_pango_layout(widget, nullptr));
  pango_layout_set_single_paragraph_mode(layout.Get(), TRUE);
  pango_layout_set_text(layout.Get(), state->caption.data(),
                        static_cast<int>(state->caption.size()));
  int textWidth = 0;
  int textHeight = 0;
  pango_layout_get_pixel_size(layout.Get(), &textWidth, &textHeight);
  const bool centred = state->design->kind == ControlKind::kHyperlink;
  const int x = centred ? (width - textWidth) / 2 : 0;
  const int y = (height - textHeight) / 2;
  cairo_rectangle(cr, 0, 0, width, height);
  cairo_clip(cr);
  SetColour(cr,
            centred ? state->owner->HyperlinkColour(state->design->id) : state->design->textColour);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout.Get());
  return FALSE;
}

// The desktop's default handler for the address, else the one for HTML files.
// Both are asked synchronously, so that the box knows whether the open worked.
bool OpenAddress(GtkWindow* parent, const char* address) {
  GObjectRef<GdkAppLaunchContext> context(
      gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(parent))));
  GAppLaunchContext* launch = G_APP_LAUNCH_CONTEXT(context.Get());
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(address, launch, &error)) return true;
  g_clear_error(&error);
  GObjectRef<GAppInfo> html(g_app_info_get_default_for_type("text/html", FALSE));
  if (!html) return false;
  GList uris{};
  uris.data = const_cast<char*>(address);
  const bool launched = g_app_info_launch_uris(html.Get(), &uris, launch, &error);
  g_clear_error(&error);
  return launched;
}

gboolean OnHyperlinkCrossing(GtkWidget* widget, GdkEventCrossing* event, gpointer data) {
  HyperlinkBehaviour& link = static_cast<GtkMainWindow::ControlState*>(data)->link;
  if (event->type == GDK_ENTER_NOTIFY ? link.PointerEntered() : link.PointerLeft()) {
    gtk_widget_queue_draw(widget);
  }
  return FALSE;
}

gboolean OnHyperlinkPress(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* state = static_cast<GtkMainWindow::ControlState*>(data);
  if (event->button == GDK_BUTTON_PRIMARY && event->type == GDK_BUTTON_PRESS) {
    state->link.PrimaryPressed();
  }
  return TRUE;
}

gboolean OnHyperlinkRelease(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  auto* state = static_cast<GtkMainWindow::ControlState*>(data);
  if (event->button != GDK_BUTTON_PRIMARY) return TRUE;
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  const bool over = event->x >= 0 && event->y >= 0 && event->x < width && event->y < height;
  if (!state->link.PrimaryReleased(over)) return TRUE;
  const bool opened = OpenAddress(GTK_WINDOW(state->owner->Toplevel()), state->design->target);
  if (state->link.Opened(opened)) gtk_widget_queue_draw(widget);
  return TRUE;
}

void OnHyperlinkRealize(GtkWidget* widget, gpointer cursor) {
  gdk_window_set_cursor(gtk_widget_get_window(widget), static_cast<GdkCursor*>(cursor));
}

}  // namespace

GtkMainWindow::GtkMainWindow(const MainWindowDesign& design, ClickHandler clicked)
    : design_(design), clicked_(std::move(clicked)) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  toplevel_ = GObjectRef<GtkWidget>(GTK_WIDGET(g_object_ref(window)));
  gtk_window_set_title(GTK_WINDOW(window), design.title);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);

  css_ = GObjectRef<GtkCssProvider>(gtk_css_provider_new());
  gtk_css_provider_load_from_data(css_.Get(), kCss, -1, nullptr);
  handCursor_ =
      GObjectRef<GdkCursor>(gdk_cursor_new_from_name(gtk_widget_get_display(window), "pointer"));

  GtkWidget* fixed = gtk_fixed_new();
  gtk_widget_set_size_request(fixed, design.clientWidth, design.clientHeight);
  gtk_container_add(GTK_CONTAINER(window), fixed);
  gtk_widget_show(fixed);

  for (const ControlDesign& d : design.controls) {
    ControlState& state = State(d.id);
    state.owner = this;
    state.design = &d;
    BuildControl(GTK_FIXED(fixed), state);
  }
  gtk_window_set_focus(GTK_WINDOW(window), Widget(kInitialFocus));

  g_signal_connect(window, "key-press-event", G_CALLBACK(&GtkMainWindow::OnKeyPress), this);
  g_signal_connect(window, "destroy", G_CALLBACK(&GtkMainWindow::OnDestroy), this);
}

GtkMainWindow::~GtkMainWindow() {
  if (pendingSource_ != 0) g_source_remove(pendingSource_);
  if (!destroyed_) gtk_widget_destroy(toplevel_.Get());
  g_signal_handlers_disconnect_by_data(toplevel_.Get(), this);
}

void GtkMainWindow::BuildControl(GtkFixed* fixed, ControlState& state) {
  const ControlDesign& d = *state.design;
  GtkWidget* placed = nullptr;
  switch (d.kind) {
    case ControlKind::kMultiLineEdit: {
      GtkWidget* view = gtk_text_view_new();
      // The few pixels the edit control leaves between its border and its text.
      constexpr int kTextMargin = 2;
      gtk_text_view_set_left_margin(GTK_TEXT_VIEW(view), kTextMargin);
      gtk_text_view_set_right_margin(GTK_TEXT_VIEW(view), kTextMargin);
      placed = gtk_scrolled_window_new(nullptr, nullptr);
      gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(placed), GTK_SHADOW_IN);
      // A scroll bar is shown for good, not faded in under the pointer.
      gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(placed), FALSE);
      gtk_container_add(GTK_CONTAINER(placed), view);
      gtk_widget_show(view);
      g_signal_connect(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(placed)), "changed",
                       G_CALLBACK(&GtkMainWindow::OnLinkBoxHeightChanged), this);
      GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
      fitsTag_ = gtk_text_buffer_create_tag(buffer, nullptr, "wrap-mode", GTK_WRAP_NONE, nullptr);
      g_signal_connect_after(buffer, "insert-text", G_CALLBACK(&GtkMainWindow::OnLinkTextInserted),
                             this);
      g_signal_connect_after(buffer, "delete-range", G_CALLBACK(&GtkMainWindow::OnLinkTextDeleted),
                             this);
      g_signal_connect_after(view, "size-allocate", G_CALLBACK(&GtkMainWindow::OnLinkBoxResized),
                             this);
      g_signal_connect_after(view, "style-updated",
                             G_CALLBACK(&GtkMainWindow::OnLinkBoxStyleUpdated), this);
      g_signal_connect(placed, "scroll-event", G_CALLBACK(&GtkMainWindow::OnUserScroll), this);
      for (GtkWidget* bar : {gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(placed)),
                             gtk_scrolled_window_get_hscrollbar(GTK_SCROLLED_WINDOW(placed))}) {
        g_signal_connect(bar, "button-press-event", G_CALLBACK(&GtkMainWindow::OnUserScroll), this);
      }
      state.widget = view;
      state.scrollBarMode = ClampScrollBarMode(d.scrollBarMode);
      state.placed = placed;
      ApplyScrollBarMode(state);
      break;
    }
    case ControlKind::kSingleLineEdit:
      placed = gtk_entry_new();
      gtk_entry_set_width_chars(GTK_ENTRY(placed), 1);
      // One line, as a single-line edit box holds: the window's rule for a
      // paste decides, not the entry's own.
      g_object_set(placed, "truncate-multiline", FALSE, nullptr);
      g_signal_connect(placed, "insert-text", G_CALLBACK(&GtkMainWindow::OnAddressInsert), this);
      state.widget = placed;
      state.scrollBarMode = ClampScrollBarMode(d.scrollBarMode);
      break;
    case ControlKind::kButton:
      placed = gtk_button_new_with_label(d.text);
      gtk_widget_set_focus_on_click(placed, TRUE);
      g_signal_connect(placed, "clicked", G_CALLBACK(&GtkMainWindow::OnButtonClicked), this);
      state.widget = placed;
      break;
    case ControlKind::kLabel:
    case ControlKind::kHyperlink:
      placed = gtk_drawing_area_new();
      state.caption = ValidUtf8(d.kind == ControlKind::kHyperlink ? d.target : d.text);
      g_signal_connect(placed, "draw", G_CALLBACK(&DrawCaption), &state);
      if (d.kind == ControlKind::kHyperlink) {
        gtk_widget_add_events(placed, GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK |
                                          GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
        g_signal_connect(placed, "enter-notify-event", G_CALLBACK(&OnHyperlinkCrossing), &state);
        g_signal_connect(placed, "leave-notify-event", G_CALLBACK(&OnHyperlinkCrossing), &state);
        g_signal_connect(placed, "button-press-event", G_CALLBACK(&OnHyperlinkPress), &state);
        g_signal_connect(placed, "button-release-event", G_CALLBACK(&OnHyperlinkRelease), &state);
        g_signal_connect(placed, "realize", G_CALLBACK(&OnHyperlinkRealize), handCursor_.Get());
      }
      state.widget = placed;
      break;
  }
  state.placed = placed;
  // Only the three tab stops take the keyboard; the link box's scroller does not.
  gtk_widget_set_can_focus(state.widget, d.tabStop);
  if (state.widget != placed) gtk_widget_set_can_focus(placed, FALSE);
  gtk_style_context_add_provider(gtk_widget_get_style_context(placed),
                                 GTK_STYLE_PROVIDER(css_.Get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  if (state.widget != placed) {
    gtk_style_context_add_provider(gtk_widget_get_style_context(state.widget),
                                   GTK_STYLE_PROVIDER(css_.Get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  gtk_widget_set_size_request(placed, d.rect.width, d.rect.height);
  gtk_fixed_put(fixed, placed, d.rect.left, d.rect.top);
  gtk_widget_show(placed);
}

void GtkMainWindow::ApplyScrollBarMode(ControlState& state) {
  if (state.design->kind != ControlKind::kMultiLineEdit) return;
  const int32_t mode = state.scrollBarMode;
  // EXTERNAL scrolls without a bar and, unlike NEVER, keeps the box its size.
  gtk_scrolled_window_set_policy(
      GTK_SCROLLED_WINDOW(state.placed),
      ModeHasHorizontalBar(mode) ? GTK_POLICY_ALWAYS : GTK_POLICY_EXTERNAL,
      ModeHasVerticalBar(mode) ? GTK_POLICY_ALWAYS : GTK_POLICY_EXTERNAL);
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(state.widget),
                              ModeWraps(mode) ? GTK_WRAP_WORD_CHAR : GTK_WRAP_NONE);
}

Text GtkMainWindow::ReadContent(ControlId editBox) {
  InsertPendingText();
  ControlState& state = State(editBox);
  if (state.design->kind == ControlKind::kSingleLineEdit) {
    return Text(std::string_view(gtk_entry_get_text(GTK_ENTRY(state.widget))));
  }
  if (state.design->kind != ControlKind::kMultiLineEdit) return Text(state.caption);
  if (!linkTextKnown_) {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(state.widget));
    GtkTextIter start;
    GtkTextIter end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    GString_ text(gtk_text_buffer_get_text(buffer, &start, &end, TRUE));
    linkText_.clear();
    AppendWithCrLf(linkText_, text.get());
    linkTextKnown_ = true;
  }
  return Text(std::string_view(linkText_));
}

// Nothing is drawn while a handler runs, so the lines of one click are held
// and go into the buffer in one insertion: before the handler returns, before
// any other operation on the window and before any event is dispatched.
void GtkMainWindow::AppendText(ControlId editBox, const Text& text) {
  if (State(editBox).design->kind != ControlKind::kMultiLineEdit) return;
  held_.Hold(text.View());
  if (pendingSource_ == 0) {
    pendingSource_ = g_idle_add_full(G_PRIORITY_HIGH, &GtkMainWindow::OnPendingText, this, nullptr);
  }
}

gboolean GtkMainWindow::OnPendingText(gpointer data) {
  auto* self = static_cast<GtkMainWindow*>(data);
  self->pendingSource_ = 0;
  self->InsertPendingText();
  return G_SOURCE_REMOVE;
}

void GtkMainWindow::InsertPendingText() {
  if (pendingSource_ != 0) {
    g_source_remove(pendingSource_);
    pendingSource_ = 0;
  }
  if (std::optional<std::string> text = held_.Take()) {
    const bool valid = g_utf8_validate(text->data(), static_cast<gssize>(text->size()), nullptr);
    InsertPending(valid ? *text : ValidUtf8(*text));
    held_.Inserted();
  }
}

// The caret goes to the end with an empty selection, the text is inserted
// there, and the view follows the end. A GTK 3 text buffer keeps no undo.
void GtkMainWindow::InsertPending(std::string_view text) {
  GtkTextView* view = GTK_TEXT_VIEW(Widget(kLinkBox));
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
  GtkTextIter end;
  GtkTextIter caret;
  GtkTextIter bound;
  gtk_text_buffer_get_end_iter(buffer, &end);
  gtk_text_buffer_get_iter_at_mark(buffer, &caret, gtk_text_buffer_get_insert(buffer));
  gtk_text_buffer_get_iter_at_mark(buffer, &bound, gtk_text_buffer_get_selection_bound(buffer));
  if (!gtk_text_iter_equal(&caret, &end) || !gtk_text_iter_equal(&bound, &end)) {
    gtk_text_buffer_place_cursor(buffer, &end);
  }
  if (!text.empty()) {
    // The first line joins the box's last line unless that one is ended.
    const bool atLineStart = gtk_text_iter_starts_line(&end);
    if (!atLineStart) UntagLines(buffer, end, end);
    gtk_text_buffer_get_end_iter(buffer, &end);
    const int offset = gtk_text_iter_get_offset(&end);
    ownInsertion_ = true;
    gtk_text_buffer_insert(buffer, &end, text.data(), static_cast<gint>(text.size()));
    ownInsertion_ = false;
    if (linkTextKnown_) AppendWithCrLf(linkText_, text);
    TagLinesThatFit(buffer, text, offset, atLineStart);
  }
  // One scroll request for the caret, sideways too; the text view carries it
  // out once the lines at the end are laid out.
  gtk_text_view_scroll_mark_onscreen(view, gtk_text_buffer_get_insert(buffer));
  followEnd_ = true;
  KeepEndInView();
}

// The text view lays out new lines bit by bit after the handler has returned,
// and each piece moves the end further down. Setting the scroll position
// costs nothing; a scroll request to the caret for each piece would cost a
// mark and a layout pass of its own.
void GtkMainWindow::KeepEndInView() {
  if (!followEnd_) return;
  GtkTextView* view = GTK_TEXT_VIEW(Widget(kLinkBox));
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
  GtkTextIter caret;
  gtk_text_buffer_get_iter_at_mark(buffer, &caret, gtk_text_buffer_get_insert(buffer));
  // The user has moved the caret away from the end: the view is theirs.
  if (!gtk_text_iter_is_end(&caret)) {
    followEnd_ = false;
    return;
  }
  GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(Placed(kLinkBox)));
  const double bottom = gtk_adjustment_get_upper(v) - gtk_adjustment_get_page_size(v);
  if (gtk_adjustment_get_value(v) < bottom) gtk_adjustment_set_value(v, bottom);
}

// The width a line may take without wrapping, in Pango units, with a tenth
// to spare for kerning; 0 while the box has no width yet.
int GtkMainWindow::FitWidth() {
  GtkWidget* widget = Widget(kLinkBox);
  if (!gtk_widget_get_realized(widget)) return 0;
  GtkTextView* view = GTK_TEXT_VIEW(widget);
  GdkRectangle visible{};
  gtk_text_view_get_visible_rect(view, &visible);
  GtkStyleContext* style = gtk_widget_get_style_context(widget);
  GtkBorder padding{};
  gtk_style_context_get_padding(style, gtk_style_context_get_state(style), &padding);
  // Margins, padding and a few pixels for the caret.
  const int width = visible.width - gtk_text_view_get_left_margin(view) -
                    gtk_text_view_get_right_margin(view) - gtk_text_view_get_indent(view) -
                    padding.left - padding.right - 4;
  if (width <= 0) return 0;
  if (asciiAdvances_[0] == 0) {
    GObjectRef<PangoLayout> layout(gtk_widget_create_pango_layout(widget, nullptr));
    GString_ font(pango_font_description_to_string(
        pango_context_get_font_description(pango_layout_get_context(layout.Get()))));
    advancesFont_ = font.get();
    for (size_t i = 0; i < asciiAdvances_.size(); ++i) {
      const char c = static_cast<char>(0x20 + i);
      pango_layout_set_text(layout.Get(), &c, 1);
      int advance = 0;
      pango_layout_get_size(layout.Get(), &advance, nullptr);
      asciiAdvances_[i] = std::max(advance, 1);
    }
  }
  return width / 10 * 9 * PANGO_SCALE;
}

// Tags each run of lines of `text`, just inserted at character `offset`,
// that hold only printable ASCII characters and fit the box's width.
void GtkMainWindow::TagLinesThatFit(GtkTextBuffer* buffer, std::string_view text, int offset,
                                    bool atLineStart) {
  const int limit = FitWidth();
  if (limit <= 0) return;
  fitsWidth_ = std::max(fitsWidth_, limit);
  int runStart = -1;
  auto endRun = [&](int runEnd) {
    if (runStart >= 0 && runEnd > runStart) {
      GtkTextIter from;
      GtkTextIter to;
      gtk_text_buffer_get_iter_at_offset(buffer, &from, runStart);
      gtk_text_buffer_get_iter_at_offset(buffer, &to, runEnd);
      gtk_text_buffer_apply_tag(buffer, fitsTag_, &from, &to);
    }
    runStart = -1;
  };
  int at = offset;
  for (size_t i = 0; i < text.size();) {
    size_t lineEnd = i;
    int64_t width = 0;
    bool ascii = true;
    for (; lineEnd < text.size() && text[lineEnd] != '\r' && text[lineEnd] != '\n'; ++lineEnd) {
      const auto c = static_cast<unsigned char>(text[lineEnd]);
      if (c < 0x20 || c > 0x7e) {
        ascii = false;
      } else {
        width += asciiAdvances_[c - 0x20];
      }
    }
    size_t next = lineEnd;
    if (next < text.size()) {
      next += text.compare(next, 2, "\r\n") == 0 ? 2 : 1;
    }
    const bool fits = ascii && width <= limit && (i > 0 || atLineStart);
    if (fits && runStart < 0) runStart = at;
    if (!fits) endRun(at);
    at += ascii ? static_cast<int>(next - i)
                : static_cast<int>(g_utf8_strlen(text.data() + i, static_cast<gssize>(next - i)));
    i = next;
  }
  endRun(at);
}

// The user changed the box: its text is read from the buffer next time.
void GtkMainWindow::ForgetLinkText() {
  linkText_ = std::string();
  linkTextKnown_ = false;
}

// Lines the user changes may no longer fit: they wrap again.
void GtkMainWindow::UntagLines(GtkTextBuffer* buffer, GtkTextIter from, GtkTextIter to) {
  gtk_text_iter_set_line_offset(&from, 0);
  if (!gtk_text_iter_ends_line(&to)) gtk_text_iter_forward_to_line_end(&to);
  gtk_text_buffer_remove_tag(buffer, fitsTag_, &from, &to);
}

void GtkMainWindow::OnLinkTextInserted(GtkTextBuffer* buffer, GtkTextIter* end, gchar* text,
                                       gint length, gpointer data) {
  auto* self = static_cast<GtkMainWindow*>(data);
  if (self->ownInsertion_) return;
  self->ForgetLinkText();
  if (self->fitsWidth_ == 0) return;
  GtkTextIter start = *end;
  gtk_text_iter_backward_chars(&start, static_cast<gint>(g_utf8_strlen(text, length)));
  const int offset = gtk_text_iter_get_offset(end);
  self->UntagLines(buffer, start, *end);
  // Handlers after this one get a valid position.
  gtk_text_buffer_get_iter_at_offset(buffer, end, offset);
}

void GtkMainWindow::OnLinkTextDeleted(GtkTextBuffer* buffer, GtkTextIter* start, GtkTextIter* end,
                                      gpointer data) {
  auto* self = static_cast<GtkMainWindow*>(data);
  self->ForgetLinkText();
  if (self->fitsWidth_ == 0) return;
  const int offset = gtk_text_iter_get_offset(start);
  self->UntagLines(buffer, *start, *end);
  gtk_text_buffer_get_iter_at_offset(buffer, start, offset);
  gtk_text_buffer_get_iter_at_offset(buffer, end, offset);
}

// A narrower box, or another font, and the tagged lines may no longer fit.
void GtkMainWindow::OnLinkBoxResized(GtkWidget* view, GdkRectangle*, gpointer data) {
  auto* self = static_cast<GtkMainWindow*>(data);
  if (self->fitsWidth_ == 0 || self->FitWidth() >= self->fitsWidth_) return;
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  GtkTextIter start;
  GtkTextIter end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gtk_text_buffer_remove_tag(buffer, self->fitsTag_, &start, &end);
  self->fitsWidth_ = 0;
}

void GtkMainWindow::OnLinkBoxStyleUpdated(GtkWidget* view, gpointer data) {
  auto* self = static_cast<GtkMainWindow*>(data);
  if (self->asciiAdvances_[0] == 0) return;
  GString_ font(pango_font_description_to_string(
      pango_context_get_font_description(gtk_widget_get_pango_context(view))));
  if (self->advancesFont_ == font.get()) return;
  self->asciiAdvances_.fill(0);
  // The next width check measures the new font; every line wraps until then.
  self->fitsWidth_ = std::numeric_limits<int>::max();
  OnLinkBoxResized(view, nullptr, data);
}

void GtkMainWindow::OnLinkBoxHeightChanged(GtkAdjustment*, gpointer data) {
  static_cast<GtkMainWindow*>(data)->KeepEndInView();
}

gboolean GtkMainWindow::OnUserScroll(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<GtkMainWindow*>(data)->followEnd_ = false;
  return FALSE;
}

void GtkMainWindow::SetCaption(ControlId label, const Text& caption) {
  InsertPendingText();
  ControlState& state = State(label);
  if (state.design->kind == ControlKind::kButton) {
    gtk_button_set_label(GTK_BUTTON(state.widget), ValidUtf8(caption.View()).c_str());
    return;
  }
  if (state.design->kind != ControlKind::kLabel && state.design->kind != ControlKind::kHyperlink) {
    return;
  }
  state.caption = ValidUtf8(caption.View());
  gtk_widget_queue_draw(state.widget);
}

void GtkMainWindow::SetScrollBarMode(ControlId editBox, int32_t mode) {
  InsertPendingText();
  ControlState& state = State(editBox);
  const int32_t clamped = ClampScrollBarMode(mode);
  if (clamped == state.scrollBarMode) return;
  state.scrollBarMode = clamped;
  ApplyScrollBarMode(state);
}

Rgb GtkMainWindow::HyperlinkColour(ControlId id) const { return State(id).link.Colour(design_); }

void GtkMainWindow::Show() {
  InsertPendingText();
  gtk_widget_show(toplevel_.Get());
}

std::optional<ControlId> GtkMainWindow::FocusedControl() const {
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(toplevel_.Get()));
  for (const ControlState& state : controls_) {
    if (focus != nullptr && state.widget == focus) return state.design->id;
  }
  return std::nullopt;
}

void GtkMainWindow::MoveFocus(bool backward) {
  gtk_widget_grab_focus(Widget(NextTabStop(design_, FocusedControl(), backward)));
}

namespace {

WindowKey KeyOf(const GdkEventKey& event) {
  switch (event.keyval) {
    case GDK_KEY_Tab:
    case GDK_KEY_KP_Tab:
      return (event.state & GDK_SHIFT_MASK) != 0 ? WindowKey::kShiftTab : WindowKey::kTab;
    case GDK_KEY_ISO_Left_Tab:
      return WindowKey::kShiftTab;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      return WindowKey::kEnter;
    case GDK_KEY_Escape:
      return WindowKey::kEscape;
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
      return WindowKey::kSpace;
    default:
      return WindowKey::kOther;
  }
}

}  // namespace

gboolean GtkMainWindow::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<GtkMainWindow*>(data);
  std::optional<ControlKind> focused;
  if (std::optional<ControlId> id = self->FocusedControl()) {
    focused = self->design_.Control(*id).kind;
  }
  const KeyAction action = ActionForKey(focused, KeyOf(*event));
  switch (action) {
    case KeyAction::kControlHandles:
      return FALSE;
    case KeyAction::kSwallow:
      return TRUE;
    case KeyAction::kFocusNext:
    case KeyAction::kFocusPrevious:
      self->MoveFocus(action == KeyAction::kFocusPrevious);
      return TRUE;
    case KeyAction::kCloseWindow:
      gtk_window_close(GTK_WINDOW(self->Toplevel()));
      return TRUE;
  }
  return FALSE;
}

// Whatever puts text into the address box (a paste, a drop, the primary
// selection) puts in the first line only.
void GtkMainWindow::OnAddressInsert(GtkEditable* editable, gchar* text, gint length, gint* position,
                                    gpointer data) {
  const std::string_view inserted(text,
                                  length < 0 ? std::strlen(text) : static_cast<size_t>(length));
  const std::string_view kept = FirstLineOfPaste(inserted);
  if (kept.size() == inserted.size()) return;
  const std::string line(kept);
  g_signal_handlers_block_by_func(editable, reinterpret_cast<gpointer>(&OnAddressInsert), data);
  gtk_editable_insert_text(editable, line.data(), static_cast<gint>(line.size()), position);
  g_signal_handlers_unblock_by_func(editable, reinterpret_cast<gpointer>(&OnAddressInsert), data);
  g_signal_stop_emission_by_name(editable, "insert-text");
}

void GtkMainWindow::OnDestroy(GtkWidget*, gpointer data) {
  static_cast<GtkMainWindow*>(data)->destroyed_ = true;
}

void GtkMainWindow::OnButtonClicked(GtkButton*, gpointer data) {
  auto* self = static_cast<GtkMainWindow*>(data);
  if (self->clicked_) self->clicked_(*self);
  self->InsertPendingText();
}

MainWindow* GtkWindowSystem::CreateMainWindow(const MainWindowDesign& design, ClickHandler clicked,
                                              std::string& error) {
  // The command line is the program's, not the toolkit's: GTK sees none.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    error = std::string("cannot open the display") + (display ? std::string(" ") + display : "");
    return nullptr;
  }
  window_ = std::make_unique<GtkMainWindow>(design, std::move(clicked));
  return window_.get();
}

void GtkWindowSystem::ShowMainWindow() {
  if (window_) window_->Show();
}

void GtkWindowSystem::RunMessageLoop() {
  while (window_ && !window_->Destroyed()) gtk_main_iteration_do(TRUE);
  window_.reset();
}

std::unique_ptr<WindowSystem> MakeNativeWindowSystem() {
  return std::make_unique<GtkWindowSystem>();
}

}  // namespace sl
