// Stands in for a file manager in the end-to-end tests: a small window whose whole area starts
// a drag of the files named on the command line, as a "text/uri-list" (`--hex HEX` names one by
// the bytes of its path, for names that are not UTF-8). It sits where `--at X,Y` says and tells the
// test on standard output when it is shown ("ready") and when a drag begins ("drag-begin") and ends
// ("drag-end").
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct GFreeDeleter {
  void operator()(gchar* p) const { g_free(p); }
};

std::vector<std::string> uris;

void say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

void on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  std::vector<gchar*> list;
  for (auto& uri : uris) list.push_back(uri.data());
  list.push_back(nullptr);
  gtk_selection_data_set_uris(data, list.data());
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  int x = 0, y = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--at") == 0 && i + 1 < argc) {
      std::sscanf(argv[++i], "%d,%d", &x, &y);
      continue;
    }
    std::string name = argv[i];
    if (std::strcmp(argv[i], "--hex") == 0 && i + 1 < argc) {
      const std::string hex = argv[++i];
      name.clear();
      for (std::size_t k = 0; k + 1 < hex.size(); k += 2)
        name.push_back(static_cast<char>(std::stoi(hex.substr(k, 2), nullptr, 16)));
    }
    std::unique_ptr<gchar, GFreeDeleter> uri(g_filename_to_uri(name.c_str(), nullptr, nullptr));
    if (uri) uris.emplace_back(uri.get());
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Ulmio test drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 160, 100);
  gtk_window_move(GTK_WINDOW(window), x, y);
  GtkWidget* area = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(area), gtk_label_new("Files"));
  gtk_container_add(GTK_CONTAINER(window), area);
  gtk_drag_source_set(area, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
  gtk_drag_source_add_uri_targets(area);
  g_signal_connect(area, "drag-data-get", G_CALLBACK(on_data_get), nullptr);
  g_signal_connect(area, "drag-begin",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer) { say("drag-begin"); }),
                   nullptr);
  g_signal_connect(area, "drag-end",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer) { say("drag-end"); }),
                   nullptr);
  g_signal_connect(window, "map-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                     say("ready");
                     return FALSE;
                   }),
                   nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
