// What one page → native → page call costs over two transports in a bare WebKitGTK window: a
// fetch on a custom URI scheme (how the app's IPC goes today) and a script message answered with
// a reply. Per transport: wall time per call in blocks of 500, alternating, and the context
// switches of every thread of this process and of its children (WebKit's web and network
// processes) per call. Run under a display: scripts/bench/ipc_roundtrip/transport.sh
#include <dirent.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Lets the page drive the run while the native side measures. The script warms up both transports,
// then sends a begin and an end mark over the ipc scheme around each block, and serve_ipc turns
// each pair into one sample of time and context switches per call. There is a single slot for the
// open block, so blocks must not overlap; the page keeps to this by awaiting each mark and each
// call. The final mark prints the medians and leaves the main loop.
constexpr const char* kPage = R"HTML(<!doctype html><html><body><script>
const viaScheme = () =>
  fetch("ipc://localhost/ping", { method: "POST", body: "{}" }).then((r) => r.text());
const viaMessage = () => window.webkit.messageHandlers.ipc.postMessage("{}");
const mark = (what) => fetch("ipc://localhost/" + what, { method: "POST", body: "" });
window.addEventListener("load", () => setTimeout(async () => {
  const transports = { scheme: viaScheme, message: viaMessage };
  for (const f of Object.values(transports)) for (let i = 0; i < 100; i++) await f();
  for (let round = 0; round < 6; round++) {
    for (const [name, f] of Object.entries(transports)) {
      await mark("begin-" + name);
      for (let i = 0; i < 500; i++) await f();
      await mark("end-" + name);
    }
  }
  await mark("done");
}, 500));
</script></body></html>)HTML";

// Must equal the inner loop count in kPage: serve_ipc divides each block by it, so changing only
// one of the two scales the figures.
constexpr int kCallsPerBlock = 500;

long long now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Context switches (voluntary and not) of every thread of one process.
long long switches_of(const std::string& pid) {
  long long total = 0;
  const std::string tasks = "/proc/" + pid + "/task";
  DIR* dir = ::opendir(tasks.c_str());
  if (!dir) return 0;
  while (const dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream status(tasks + "/" + e->d_name + "/status");
    for (std::string line; std::getline(status, line);) {
      // Both names are matched from the start of the line, so each line counts once although the
      // second name contains the first. stoll skips the blanks after the colon.
      if (line.starts_with("voluntary_ctxt_switches:") ||
          line.starts_with("nonvoluntary_ctxt_switches:"))
        total += std::stoll(line.substr(line.find(':') + 1));
    }
  }
  ::closedir(dir);
  return total;
}

// This process and its children.
long long switches_now() {
  const std::string self = std::to_string(::getpid());
  long long total = switches_of(self);
  DIR* proc = ::opendir("/proc");
  while (const dirent* e = proc ? ::readdir(proc) : nullptr) {
    const std::string_view name = e->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos) continue;
    std::ifstream stat("/proc/" + std::string(name) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The command name stands in parentheses and may itself hold spaces or brackets, so the fields
    // are counted from the last closing one.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    // After the bracket come a space, the state letter, a space and the parent's id: in "42 (Web
    // Content) S 17 1" the search starts at the S and stops at the space before 17.
    const auto ppid_at = line.find(' ', close + 2);
    // The trailing space makes the match exact: if this process is 17, a parent 170 is not taken
    // for it.
    if (ppid_at != std::string::npos && line.substr(ppid_at + 1, self.size() + 1) == self + " ")
      total += switches_of(std::string(name));
  }
  if (proc) ::closedir(proc);
  return total;
}

struct Block {
  long long t0 = 0;
  long long switches0 = 0;
};
Block g_open;
// Index 0 is the scheme, 1 the message transport; each gets one per-call figure per block, six in
// a full run.
std::vector<double> g_ms[2];
std::vector<double> g_switches[2];

// Answers a request with a NUL-terminated body. The response takes over the headers, so only the
// response, stream and bytes are released here.
void finish(WebKitURISchemeRequest* request, const char* body, const char* type) {
  GBytes* bytes = g_bytes_new(body, std::char_traits<char>::length(body));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(
      stream, static_cast<gint64>(std::char_traits<char>::length(body)));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The page comes from the probe scheme and fetches from ipc, which is cross-origin: without this
  // header the script could not read the answers.
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "probe://localhost");
  soup_message_headers_append(headers, "Content-Type", type);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Sorts its own copy, so the caller's order stays. Six values give index 3, the fourth, not the
// mean of the middle two; an empty list gives 0.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void serve_ipc(WebKitURISchemeRequest* request, gpointer) {
  const std::string_view what = webkit_uri_scheme_request_get_path(request) + 1;
  if (what.starts_with("begin-")) {
    g_open = {now_ns(), switches_now()};
  } else if (what.starts_with("end-")) {
    const int i = what == "end-scheme" ? 0 : 1;
    // The marks' own calls are in the block too: one scheme call in 500.
    g_ms[i].push_back(static_cast<double>(now_ns() - g_open.t0) / 1e6 / kCallsPerBlock);
    // Read after the clock above, so this walk through /proc is not in the block's time.
    g_switches[i].push_back(static_cast<double>(switches_now() - g_open.switches0) /
                            kCallsPerBlock);
  } else if (what == "done") {
    std::printf(
        "{\"scheme_ms\":%.4f,\"message_ms\":%.4f,\"scheme_switches\":%.1f,"
        "\"message_switches\":%.1f,\"blocks\":%zu}\n",
        median(g_ms[0]), median(g_ms[1]), median(g_switches[0]), median(g_switches[1]),
        g_ms[0].size());
    std::fflush(stdout);
    finish(request, "null", "application/json");
    gtk_main_quit();
    return;
  }
  finish(request, "null", "application/json");
}

void serve_page(WebKitURISchemeRequest* request, gpointer) { finish(request, kPage, "text/html"); }

// Gives the same text as the scheme does and so resolves the promise the page awaits. TRUE marks
// the message as handled.
gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer) {
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "null");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new();
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const char* scheme : {"probe", "ipc"}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  webkit_web_context_register_uri_scheme(context, "probe", serve_page, nullptr, nullptr);
  webkit_web_context_register_uri_scheme(context, "ipc", serve_ipc, nullptr, nullptr);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The detail after the colons must match the handler name registered below and
  // messageHandlers.ipc in the page. Connecting first leaves no message unheard.
  g_signal_connect(content, "script-message-with-reply-received::ipc", G_CALLBACK(on_message),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "ipc", nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 640, 480);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // The schemes and the message handler must be in place before this load, which relies on them.
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "probe://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
