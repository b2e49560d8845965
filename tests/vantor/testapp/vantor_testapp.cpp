// A small GTK 3 window for the helper's end-to-end tests and benchmark. Every effect the helper
// may cause is written to the log file named by --log, one line per event, so tests can prove
// what happened inside the application.
#include <gtk/gtk.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Stays null without --log or when the file cannot be opened; log_event then does nothing and the
// window works as usual.
FILE* event_log = nullptr;

void log_event(const std::string& line) {
  if (!event_log) return;
  std::fprintf(event_log, "%s\n", line.c_str());
  // Flushes after each line so that a test reading the file while the window is open sees the
  // event at once.
  std::fflush(event_log);
}

// Copies the text into a string, because GTK owns the returned buffer and may change it with the
// next edit.
std::string entry_text(GtkEntry* entry) { return gtk_entry_get_text(entry); }

gboolean on_key(GtkWidget*, GdkEventKey* e, gpointer) {
  // The name is null for a key value that GDK does not know, hence the "?" below; building a
  // string from null would be undefined.
  const char* name = gdk_keyval_name(e->keyval);
  log_event(
      std::string("key ") + (name ? name : "?") + ((e->state & GDK_CONTROL_MASK) ? " ctrl" : "") +
      ((e->state & GDK_SHIFT_MASK) ? " shift" : "") + ((e->state & GDK_MOD1_MASK) ? " alt" : ""));
  // FALSE lets the key travel on to the focused widget. Returning TRUE here would stop typing into
  // the entry and the text view.
  return FALSE;
}

// GDK sends the ordinary presses of a double click as well, so a left double click logs "area left
// click" twice and then "area double click". The double-click branch does not look at which button
// was used.
gboolean on_area_button(GtkWidget*, GdkEventButton* e, gpointer) {
  if (e->type == GDK_2BUTTON_PRESS)
    log_event("area double click");
  else if (e->type == GDK_BUTTON_PRESS && e->button == 3)
    log_event("area right click");
  else if (e->type == GDK_BUTTON_PRESS && e->button == 1)
    log_event("area left click");
  return FALSE;
}

void on_buffer_changed(GtkTextBuffer* b, gpointer) {
  GtkTextIter start;
  GtkTextIter end;
  gtk_text_buffer_get_bounds(b, &start, &end);
  // GTK hands over a newly allocated string, which must be released with g_free once it has been
  // logged.
  char* t = gtk_text_buffer_get_text(b, &start, &end, FALSE);
  log_event(std::string("textview text: ") + t);
  g_free(t);
}

// Reads a whole non-negative decimal number and gives 0 for anything else: "12" is 12, while
// "12a", "-3", an empty text and a number too large for int all become 0.
int count_of(const char* text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text, text + std::strlen(text), value);
  return ec == std::errc{} && *end == '\0' && value >= 0 ? value : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* log_path = nullptr;
  int rows = 30;
  int options = 0;    // --options N adds N check boxes in groups of 40, for the benchmark
  bool grid = false;  // --grid: the groups are grids (plain containers) instead of flow boxes
  bool count_presses = false;  // --count-presses: the status label counts the button's presses
  // Switches without a value get their own pass over all arguments, so that they also work in last
  // place, which the next loop does not reach.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--count-presses") == 0)
      count_presses = true;
    else if (std::strcmp(argv[i], "--grid") == 0)
      grid = true;
  }
  // Stops one short of the end so that argv[++i] exists for an option with a value. An option
  // given last without its value is ignored.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--log") == 0)
      log_path = argv[++i];
    else if (std::strcmp(argv[i], "--rows") == 0)
      rows = count_of(argv[++i]);
    else if (std::strcmp(argv[i], "--options") == 0)
      options = count_of(argv[++i]);
  }
  gtk_init(&argc, &argv);
  // Append mode keeps the lines of earlier runs, so a reader that wants only this run must start
  // from an empty or new file.
  if (log_path) event_log = std::fopen(log_path, "a");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Vantor Test");
  gtk_window_set_default_size(GTK_WINDOW(window), 600, 500);
  // Asks for the top left corner so that widget positions are predictable on screen; a window
  // manager may still decide otherwise.
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  // Closing the window ends gtk_main, which lets main go on to close the log.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key), nullptr);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  gtk_container_add(GTK_CONTAINER(window), box);

  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
  GtkWidget* button = gtk_button_new_with_label("Press Me");
  g_signal_connect(button, "clicked",
                   G_CALLBACK(+[](GtkButton*, gpointer) { log_event("button clicked"); }), nullptr);
  gtk_box_pack_start(GTK_BOX(row), button, FALSE, FALSE, 0);
  GtkWidget* label = gtk_label_new("Status: ready");
  gtk_box_pack_start(GTK_BOX(row), label, FALSE, FALSE, 0);
  // The label travels as the handler's user data, since a lambda with captures could not become a
  // C callback. This handler is connected second, so "button clicked" is logged before the label
  // changes.
  if (count_presses)
    g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer status) {
                       // Static so that the count survives between calls; the first press shows 1.
                       static int presses = 0;
                       const std::string text = "Status: pressed " + std::to_string(++presses);
                       gtk_label_set_text(GTK_LABEL(status), text.c_str());
                     }),
                     label);
  GtkWidget* check = gtk_check_button_new_with_label("Enable feature");
  g_signal_connect(
      check, "toggled", G_CALLBACK(+[](GtkToggleButton* b, gpointer) {
        // The signal arrives after the state has changed, so this logs the new state.
        log_event(std::string("check ") + (gtk_toggle_button_get_active(b) ? "on" : "off"));
      }),
      nullptr);
  gtk_box_pack_start(GTK_BOX(row), check, FALSE, FALSE, 0);

  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_placeholder_text(GTK_ENTRY(entry), "Type here");
  // Fires on edits, not only at the end: typing "ab" one key at a time logs "a" and then "ab".
  g_signal_connect(entry, "changed", G_CALLBACK(+[](GtkEditable* e, gpointer) {
                     log_event("entry text: " + entry_text(GTK_ENTRY(e)));
                   }),
                   nullptr);
  // Sent when Enter is pressed in the entry, and logs the text as it stands then.
  g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkEntry* e, gpointer) {
                     log_event("entry activated: " + entry_text(e));
                   }),
                   nullptr);
  gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);

  // A label has no window of its own to receive button events, so the event box around it takes
  // them.
  GtkWidget* area = gtk_event_box_new();
  gtk_widget_set_size_request(area, 200, 40);
  gtk_container_add(GTK_CONTAINER(area), gtk_label_new("Click area"));
  gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK);
  g_signal_connect(area, "button-press-event", G_CALLBACK(on_area_button), nullptr);
  gtk_box_pack_start(GTK_BOX(box), area, FALSE, FALSE, 0);

  GtkWidget* text_scroll = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_widget_set_size_request(text_scroll, -1, 60);
  GtkWidget* text_view = gtk_text_view_new();
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(text_view));
  g_signal_connect(buffer, "changed", G_CALLBACK(on_buffer_changed), nullptr);
  gtk_container_add(GTK_CONTAINER(text_scroll), text_view);
  gtk_box_pack_start(GTK_BOX(box), text_scroll, FALSE, FALSE, 0);

  GtkWidget* list_scroll = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_widget_set_vexpand(list_scroll, TRUE);
  GtkWidget* list = gtk_list_box_new();
  // The label number equals the row index, so "Item 7" is logged as row 7 when selected.
  for (int i = 0; i < rows; ++i) {
    std::string text = "Item " + std::to_string(i);
    gtk_list_box_insert(GTK_LIST_BOX(list), gtk_label_new(text.c_str()), -1);
  }
  g_signal_connect(list, "row-selected", G_CALLBACK(+[](GtkListBox*, GtkListBoxRow* r, gpointer) {
                     // The row is null when the selection is cleared, and that case is not logged.
                     if (r)
                       log_event("row selected: " + std::to_string(gtk_list_box_row_get_index(r)));
                   }),
                   nullptr);
  gtk_container_add(GTK_CONTAINER(list_scroll), list);
  GtkAdjustment* adj = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(list_scroll));
  g_signal_connect(
      adj, "value-changed", G_CALLBACK(+[](GtkAdjustment* a, gpointer) {
        // The cast drops the fraction, so an offset of 37.9 is logged as 37.
        log_event("list scrolled: " + std::to_string(int(gtk_adjustment_get_value(a))));
      }),
      nullptr);
  gtk_box_pack_start(GTK_BOX(box), list_scroll, TRUE, TRUE, 0);

  // Without options this block is skipped and the window keeps its smaller default size.
  if (options > 0) {
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 1000);
    GtkWidget* option_scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_widget_set_vexpand(option_scroll, TRUE);
    GtkWidget* groups = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* group = nullptr;
    for (int i = 0; i < options; ++i) {
      // Starts a new group at 0, 40, 80 and so on. Since i begins at 0, group is set before its
      // first use. With 100 options there are three groups, the last holding 20.
      if (i % 40 == 0) {
        if (grid) {
          group = gtk_grid_new();
        } else {
          group = gtk_flow_box_new();
          gtk_flow_box_set_max_children_per_line(GTK_FLOW_BOX(group), 8);
        }
        gtk_box_pack_start(GTK_BOX(groups), group, FALSE, FALSE, 0);
      }
      std::string text = "Option " + std::to_string(i);
      GtkWidget* option = gtk_check_button_new_with_label(text.c_str());
      // Places options row by row, eight to a row. Option 53 is number 13 in its group, so it goes
      // to column 5 of row 1.
      if (grid)
        gtk_grid_attach(GTK_GRID(group), option, (i % 40) % 8, (i % 40) / 8, 1, 1);
      else
        gtk_container_add(GTK_CONTAINER(group), option);
    }
    gtk_container_add(GTK_CONTAINER(option_scroll), groups);
    gtk_box_pack_start(GTK_BOX(box), option_scroll, TRUE, TRUE, 0);
  }

  gtk_widget_show_all(window);
  // Written before the main loop starts, so the widgets exist and have been told to show, but the
  // window may not be drawn yet.
  log_event("ready");
  gtk_main();
  if (event_log) std::fclose(event_log);
  return 0;
}
