// The baseline: a bare WebKitGTK window on the same embedded page with the same fetch bridge
// (POST to ipc://localhost/<command>, body read asynchronously, JSON answer with CORS), and no
// shell around it.
#include <brotli/decode.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_page.h"
#include "intervals.h"
#include "web_assets.h"

namespace {

shell::AssetTable g_assets;
long long g_start = 0;
// Negative until the first IPC command arrives; answer then sets it once.
double g_cold_ms = -1;
bench::Intervals g_intervals;

// Wall-clock time instead of a steady clock, because the start may come from another process
// through BENCH_T0, which must hold nanoseconds since the same epoch.
long long now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void finish(WebKitURISchemeRequest* request, guint status, const std::string& body,
            const char* type) {
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "customprotocol://localhost");
  soup_message_headers_append(headers, "Content-Type", type);
  // The response takes ownership of the headers, which is why they are not freed below with the
  // other objects.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void serve_asset(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path == "/") path = "/index.html";
  auto it = g_assets.files.find(path);
  if (it == g_assets.files.end()) {
    finish(request, 404, "", "text/plain");
    return;
  }
  // The one-shot decoder writes into a buffer of fixed capacity, so the room is reserved from the
  // table's size before decoding.
  std::string out(it->second.size, '\0');
  size_t size = out.size();
  BrotliDecoderDecompress(it->second.brotli.size(),
                          reinterpret_cast<const uint8_t*>(it->second.brotli.data()), &size,
                          reinterpret_cast<uint8_t*>(out.data()));
  finish(request, 200, out, std::string(it->second.mime_type).c_str());
}

// Handles a command once its body is complete. bench_result prints the report and ends the main
// loop, bench_ping gets 200, and other commands get 400.
void answer(WebKitURISchemeRequest* request, const std::string& command, const std::string& body) {
  // The first command of whatever kind marks the cold start: 250,000,000 ns since g_start gives
  // 250 ms.
  if (g_cold_ms < 0) g_cold_ms = static_cast<double>(now_ns() - g_start) / 1e6;
  // Only pings whose body contains "i" in quotes count towards the intervals; others are answered
  // but not timed.
  if (command == "bench_ping" && body.find("\"i\"") != std::string::npos) g_intervals.arrived();
  if (command == "bench_result") {
    const auto [median, p90] = g_intervals.summary();
    // The page's own figures (the command blocks) ride along as they came.
    std::printf(
        "{\"program\":\"bare\",\"median_ms\":%.4f,\"p90_ms\":%.4f,\"cold_start_ms\":%.3f,"
        "\"page\":%s}\n",
        median, p90, g_cold_ms, body.empty() ? "null" : body.c_str());
    std::fflush(stdout);
    finish(request, 200, "null", "application/json");
    gtk_main_quit();
    return;
  }
  finish(request, command == "bench_ping" ? 200 : 400, "null", "application/json");
}

// Carries a request from serve_ipc to body_read. It owns one reference to the request and one to
// the sink, and whoever answers must release both and delete it.
struct Read {
  WebKitURISchemeRequest* request;
  GOutputStream* sink;
  std::string command;
};

void body_read(GObject* source, GAsyncResult* result, gpointer data) {
  auto* read = static_cast<Read*>(data);
  g_output_stream_splice_finish(G_OUTPUT_STREAM(source), result, nullptr);
  auto* memory = G_MEMORY_OUTPUT_STREAM(read->sink);
  // The length is passed explicitly because the collected bytes need not end in a null byte.
  std::string body(static_cast<const char*>(g_memory_output_stream_get_data(memory)),
                   g_memory_output_stream_get_data_size(memory));
  answer(read->request, read->command, body);
  g_object_unref(read->request);
  g_object_unref(read->sink);
  delete read;
}

void serve_ipc(WebKitURISchemeRequest* request, gpointer) {
  // Skips the leading slash, so "/bench_ping" gives "bench_ping". An invalid escape gives null,
  // which becomes an empty command and is answered with 400.
  gchar* command = g_uri_unescape_string(webkit_uri_scheme_request_get_path(request) + 1, nullptr);
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  // The extra reference keeps the request alive after this handler returns, until the body has
  // been read.
  auto* read = new Read{WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)),
                        g_memory_output_stream_new_resizable(), command ? command : ""};
  g_free(command);
  // Without a body there is nothing to wait for, so the request is answered here and body_read,
  // which would release `read`, never runs.
  if (!body) {
    answer(request, read->command, "{}");
    g_object_unref(read->request);
    g_object_unref(read->sink);
    delete read;
    return;
  }
  g_output_stream_splice_async(
      read->sink, body,
      static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                            G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
      G_PRIORITY_DEFAULT, nullptr, body_read, read);
  // The pending splice holds its own reference to the body stream, so this one can go at once.
  g_object_unref(body);
}

}  // namespace

int main(int argc, char** argv) {
  const char* t0 = std::getenv("BENCH_T0");
  // BENCH_T0 lets the cold start include launching the process; without it, timing begins only
  // here in main.
  g_start = t0 ? std::atoll(t0) : now_ns();
  gtk_init(&argc, &argv);
  g_assets = ulmio::web::embedded_assets();

  WebKitWebContext* context = webkit_web_context_new();
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // The page and its commands use different schemes, so fetch between them is cross-origin and
  // needs CORS enabled for the scheme as well as the header set in finish.
  for (const char* scheme : {"customprotocol", "ipc"}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  webkit_web_context_register_uri_scheme(context, "customprotocol", serve_asset, nullptr, nullptr);
  webkit_web_context_register_uri_scheme(context, "ipc", serve_ipc, nullptr, nullptr);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Injected at document start so that the bench script is in place before the page's own scripts
  // run.
  WebKitUserScript* script =
      webkit_user_script_new(bench::kBenchScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 640, 900);
  // The context and content manager can be given only at construction, hence g_object_new with
  // properties.
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // Comes after the assets, scheme handlers and script are set up, since loading the page depends
  // on them.
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "customprotocol://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
