// The two custom schemes: the embedded assets (with each page's content-security policy) and
// IPC, where every request is answered exactly once.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <array>

#include "app_core.h"
#include "base/json_text.h"
#include "gtk_platform.h"
#include "web_logic.h"

namespace shell::gtk {
namespace {

void finish_with(WebKitURISchemeRequest* request, guint status, std::string body,
                 std::string_view content_type, SoupMessageHeaders* headers) {
  auto bytes = glib::BytesPtr::adopt(g_bytes_new(body.data(), body.size()));
  auto stream = ObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = ObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())));
  webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
  if (!content_type.empty()) {
    const std::string type(content_type);
    webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
    // Pages read the type from the headers too (fetch's Response.headers).
    if (!headers) headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", type.c_str());
  }
  if (headers) webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes it
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

SoupMessageHeaders* cors_headers() {
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin",
                              std::string(kAssetOrigin).c_str());
  soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST, OPTIONS");
  soup_message_headers_append(headers, "Access-Control-Allow-Headers", "Content-Type");
  return headers;
}

// Owns one IPC request until it is answered. If every holder lets go without an answer (a
// handler dropped its responder), the request is still finished, with an error.
struct PendingIpc {
  PendingIpc(GtkPlatform& p, ObjectPtr<WebKitURISchemeRequest> r, std::weak_ptr<void> t,
             std::string cmd)
      : platform(p), request(std::move(r)), token(std::move(t)), command(std::move(cmd)) {}
  ~PendingIpc() {
    if (answered) return;
    const Json error("command " + command + " ended without an answer");
    if (platform.core().on_main_thread()) {
      answer(false, error);
      return;
    }
    // Dropped on a worker: the answer (and the last reference to the request) go to the loop.
    auto late = std::make_shared<PendingIpc>(platform, std::move(request), token, command);
    platform.core().post([late, error] { late->answer(false, error); });
    answered = true;
  }
  // Main thread.
  void answer(bool ok, const Json& value) {
    answered = true;
    if (token.expired()) return;  // the window is gone: nobody is waiting
    finish_with(request.get(), ok ? 200 : 400, base::json::write(value), "application/json",
                cors_headers());
  }
  GtkPlatform& platform;
  ObjectPtr<WebKitURISchemeRequest> request;
  std::weak_ptr<void> token;
  std::string command;
  bool answered = false;
};

struct BodyRead {
  GtkPlatform* platform;
  ObjectPtr<WebKitURISchemeRequest> request;
  std::weak_ptr<void> token;
  std::string label;
  std::string command;
  std::vector<AheadCall> ahead;
  ObjectPtr<GOutputStream> sink;
};

void dispatch_ipc(GtkPlatform& p, ObjectPtr<WebKitURISchemeRequest> request,
                  std::weak_ptr<void> token, std::string label, std::string command,
                  std::vector<AheadCall> ahead, std::string body) {
  auto pending = std::make_shared<PendingIpc>(p, std::move(request), std::move(token), command);
  AppCore& core = p.core();
  Invocation call;
  call.command = std::move(command);
  call.window_label = std::move(label);
  if (body.empty()) {
    call.payload = Json::object();
  } else {
    call.payload = Json::parse(body, nullptr, false);
    if (call.payload.is_discarded()) {
      call.payload = nullptr;
      call.payload_is_raw = true;
    }
  }
  call.raw_body = std::move(body);
  call.ahead = std::move(ahead);
  call.responder = Responder([pending, &core](bool ok, Json value) mutable {
    if (core.on_main_thread()) {
      pending->answer(ok, value);
      pending.reset();
    } else {
      // The pending request is released on the main thread, where WebKit objects live.
      core.post([pending = std::move(pending), ok, value = std::move(value)]() mutable {
        pending->answer(ok, value);
      });
    }
  });
  core.dispatch(std::move(call));
}

// What a body held in memory gives without waiting: all of it (`done`), or the start of one that
// would have to be waited for or is large, to be read on asynchronously. A body's stream is
// pollable whatever a page's fetch sends, and holds what it sends in memory but for a file.
struct BodyStart {
  std::string data;
  bool done = false;
  bool failed = false;
};

BodyStart read_body_start(GInputStream* body) {
  // Beyond this the rest is read asynchronously, so that a large body never stalls the loop.
  constexpr std::size_t kReadAtOnce = std::size_t{1} << 20;
  BodyStart start;
  if (!G_IS_POLLABLE_INPUT_STREAM(body) ||
      !g_pollable_input_stream_can_poll(G_POLLABLE_INPUT_STREAM(body))) {
    return start;
  }
  std::array<char, 16384> buffer{};
  while (start.data.size() < kReadAtOnce) {
    glib::ErrorPtr error;
    const gssize n = g_pollable_input_stream_read_nonblocking(
        G_POLLABLE_INPUT_STREAM(body), buffer.data(), buffer.size(), nullptr, error.out());
    if (n == 0) {
      start.done = true;
      break;
    }
    if (n < 0) {
      start.failed = !g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
      break;
    }
    start.data.append(buffer.data(), static_cast<std::size_t>(n));
  }
  return start;
}

void on_body_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
  glib::ErrorPtr error;
  g_output_stream_splice_finish(G_OUTPUT_STREAM(source), result, error.out());
  if (read->token.expired()) return;
  if (error) {
    finish_with(read->request.get(), 400, base::json::write(Json("cannot read the request body")),
                "application/json", cors_headers());
    return;
  }
  auto* memory = G_MEMORY_OUTPUT_STREAM(read->sink.get());
  const auto* data_ptr = static_cast<const char*>(g_memory_output_stream_get_data(memory));
  std::string body(data_ptr ? data_ptr : "", g_memory_output_stream_get_data_size(memory));
  dispatch_ipc(*read->platform, std::move(read->request), read->token, std::move(read->label),
               std::move(read->command), std::move(read->ahead), std::move(body));
}

}  // namespace

void GtkPlatform::serve_asset(WebKitURISchemeRequest* request, gpointer self) {
  auto* p = static_cast<GtkPlatform*>(self);
  const auto& assets = p->core_.context().assets;
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto resolved = assets ? resolve_asset(*assets, path ? path : "/") : std::nullopt;
  if (!resolved) {
    finish_with(request, 404, "Not Found", "text/plain; charset=utf-8", nullptr);
    return;
  }
  auto body = brotli_decode(resolved->asset->brotli, resolved->asset->size);
  if (!body) {
    finish_with(request, 500, "Corrupt asset", "text/plain; charset=utf-8", nullptr);
    return;
  }
  SoupMessageHeaders* headers = nullptr;
  const auto& base = p->core_.context().content_security_policy;
  if (is_html_path(resolved->key) && !base.empty()) {
    static const std::vector<std::string> none;
    auto find = [&](const auto& map) -> const std::vector<std::string>& {
      auto it = map.find(resolved->key);
      return it == map.end() ? none : it->second;
    };
    const std::string policy =
        page_policy(base, find(assets->script_hashes), find(assets->style_hashes));
    headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  }
  finish_with(request, 200, std::move(*body), resolved->asset->mime_type, headers);
}

void GtkPlatform::serve_ipc(WebKitURISchemeRequest* request, gpointer self) {
  auto* p = static_cast<GtkPlatform*>(self);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const std::string_view m = method ? method : "";
  if (m == "OPTIONS") {
    finish_with(request, 204, "", "", cors_headers());
    return;
  }
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  GtkWindowImpl* window = view ? p->find_by_view(view) : nullptr;
  if (!window || !is_own_page(webkit_web_view_get_uri(view))) {
    finish_with(request, 403,
                base::json::write(Json("IPC is only available to the application's own pages")),
                "application/json", cors_headers());
    return;
  }
  if (m != "POST") {
    finish_with(request, 405, base::json::write(Json("IPC calls use POST")), "application/json",
                cors_headers());
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto command = command_from_ipc_path(path ? path : "");
  if (!command) {
    finish_with(request, 400, base::json::write(Json("malformed IPC command name")),
                "application/json", cors_headers());
    return;
  }
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const std::string_view full = uri ? uri : "";
  const auto mark = full.find('?');
  auto ahead = ahead_calls_from_ipc_query(mark == std::string_view::npos ? std::string_view()
                                                                         : full.substr(mark + 1));
  if (!ahead) {
    finish_with(request, 400, base::json::write(Json("malformed IPC call sent ahead")),
                "application/json", cors_headers());
    return;
  }
  auto owned = ObjectPtr<WebKitURISchemeRequest>::ref(request);
  auto body = ObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
  if (!body) {
    dispatch_ipc(*p, std::move(owned), window->token(), window->label(), std::move(*command),
                 std::move(*ahead), "");
    return;
  }
  // Read at once where it can be: the splice below ends by closing both streams on threads of
  // GLib's pool, which costs every call two thread hops and as many wake-ups of this loop.
  BodyStart start = read_body_start(body.get());
  if (start.failed) {
    finish_with(request, 400, base::json::write(Json("cannot read the request body")),
                "application/json", cors_headers());
    return;
  }
  if (start.done) {
    dispatch_ipc(*p, std::move(owned), window->token(), window->label(), std::move(*command),
                 std::move(*ahead), std::move(start.data));
    return;
  }
  // The rest is read asynchronously so that a large body never stalls the loop.
  auto sink = ObjectPtr<GOutputStream>::adopt(g_memory_output_stream_new_resizable());
  if (!start.data.empty() &&
      !g_output_stream_write_all(sink.get(), start.data.data(), start.data.size(), nullptr, nullptr,
                                 nullptr)) {
    finish_with(request, 400, base::json::write(Json("cannot read the request body")),
                "application/json", cors_headers());
    return;
  }
  auto* read = new BodyRead{p,
                            std::move(owned),
                            window->token(),
                            window->label(),
                            std::move(*command),
                            std::move(*ahead),
                            sink};
  g_output_stream_splice_async(
      sink.get(), body.get(),
      static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                            G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
      G_PRIORITY_DEFAULT, nullptr, on_body_read, read);
}

}  // namespace shell::gtk
