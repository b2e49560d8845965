// A WebKitGTK window with a small page (a button and an entry), for the end-to-end test of
// content that lives in the web process. The page reports its events through the page title's
// changes; every event is written to the log file named by --log, one line each.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

FILE* event_log = nullptr;

constexpr const char* page = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>ready</title>
<style>body{margin:0;font:16px sans-serif} button{position:absolute;left:40px;top:40px;width:160px;height:50px}
input{position:absolute;left:40px;top:140px;width:240px;height:30px}</style></head>
<body>
<button id="go" onclick="document.title='clicked '+(++window.n)">Web Button</button>
<input id="name" aria-label="Web Entry" oninput="document.title='input '+this.value">
<script>window.n=0</script>
</body></html>)html";

void on_title(WebKitWebView* view, GParamSpec*, gpointer) {
  const char* title = webkit_web_view_get_title(view);
  if (!event_log || !title) return;
  std::fprintf(event_log, "%s\n", title);
  std::fflush(event_log);
}

}  // namespace

int main(int argc, char** argv) {
  const char* log_path = nullptr;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--log") == 0) log_path = argv[++i];
  gtk_init(&argc, &argv);
  if (log_path) event_log = std::fopen(log_path, "a");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Vantor Web Test");
  gtk_window_set_default_size(GTK_WINDOW(window), 500, 400);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  GtkWidget* view = webkit_web_view_new();
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, "http://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  if (event_log) std::fclose(event_log);
  return 0;
}
