// GTK 3 + WebKitGTK backend: the main loop, the web context with its schemes, certificate and
// automation, and the list of windows.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "app_core.h"
#include "base/launch_context.h"
#include "base/own_environment.h"
#include "gtk_platform.h"
#include "init_script.h"
#include "shell/link_opener.h"
#include "shell/settings.h"
#include "web_logic.h"

namespace shell::gtk {
namespace {

// "https://127.0.0.1:8443/path" → "127.0.0.1"; "" when the text has no host.
std::string host_of(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return {};
  auto rest = url.substr(scheme_end + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (rest.starts_with('[')) return std::string(rest.substr(0, rest.find(']') + 1));
  return std::string(rest.substr(0, rest.find(':')));
}

std::string page_url(const std::string& page) {
  if (page.find("://") != std::string::npos) return page;
  std::string path = page;
  if (!path.starts_with('/')) path.insert(path.begin(), '/');
  return std::string(kAssetOrigin) + path;
}

}  // namespace

GtkPlatform::GtkPlatform(AppCore& core) : core_(core) {}

GtkPlatform::~GtkPlatform() {
  destroy_all_windows();
  signals_.clear();
  for (guint id : signal_sources_) g_source_remove(id);
  if (loop_) g_main_loop_unref(loop_);
}

namespace {
// The web process's JavaScript engine marks with a helper thread per CPU unless told otherwise.
// At rest that turns each collection into hundreds of thread wake-ups (400-1,400 with 8 CPUs)
// for a heap of a few tens of MB; with one marker a collection costs next to none, and pauses
// stay within a few milliseconds on a busy page. The web process inherits the environment; a
// value set by whoever started the application is kept, and programs started for the user do
// not inherit ours.
void use_one_gc_marker() { base::set_for_own_processes("JSC_numberOfGCMarkers", "1"); }

// With 16 GB of memory or more the engine lets the heap reach three times what the last full
// collection kept before it collects it all, and its short collections meanwhile move the garbage
// of every screen left into the old generation, which only a full collection frees. Moving
// between screens all day, the web process grew by hundreds of MB and more than a thousand
// navigations went by without a full collection; nor did one run at rest. At 1.75 times what
// was kept it stays level at about 200 MB, for the same CPU while in use (more, shorter full
// collections); at rest nothing is allocated, so no collection more runs. Machines with less
// memory use a flat factor of 2, which levels off too.
void limit_heap_growth() { base::set_for_own_processes("JSC_heapGrowthMaxIncrease", "0.75"); }
}  // namespace

std::expected<void, std::string> GtkPlatform::init() {
  if (!gtk_init_check(nullptr, nullptr)) {
    return std::unexpected(std::string("cannot open the display (is DISPLAY set?)"));
  }
  loop_ = g_main_loop_new(nullptr, FALSE);
  use_one_gc_marker();
  limit_heap_growth();
  // Pages keep their local storage and IndexedDB in the application data directory, next to
  // the store files, so that they survive restarts and move with the identifier.
  const std::string data_dir = (core_.app_data_dir() / "webview").string();
  const char* cache_home = g_get_user_cache_dir();
  const std::string cache_dir = (std::filesystem::path(cache_home ? cache_home : "") /
                                 core_.context().identity.identifier / "webview")
                                    .string();
  release_network_memory_at_rest();
  auto data = ObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  context_ = make_web_context(data.get());

  trust_test_certificate();

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  for (std::string_view scheme : {kAssetScheme, kIpcScheme}) {
    const std::string s(scheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, s.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, s.c_str());
  }
  webkit_web_context_register_uri_scheme(context_.get(), std::string(kAssetScheme).c_str(),
                                         serve_asset, this, nullptr);
  webkit_web_context_register_uri_scheme(context_.get(), std::string(kIpcScheme).c_str(), serve_ipc,
                                         this, nullptr);

  page_scripts_.emplace_back(init_script());
  for (const auto& plugin : core_.plugins()) {
    for (const auto& s : plugin->page_scripts()) page_scripts_.push_back(s);
  }

  // A polite stop from outside (logout, kill) ends like the last window closing: stores are
  // written and the exit event runs.
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    signal_sources_.push_back(g_unix_signal_add(
        sig,
        [](gpointer self) -> gboolean {
          static_cast<GtkPlatform*>(self)->core_.request_exit(0);
          return G_SOURCE_CONTINUE;
        },
        this));
  }

  if (settings_of(core_).webdriver_automation) {
    webkit_web_context_set_automation_allowed(context_.get(), TRUE);
    signals_.emplace_back(context_.get(),
                          g_signal_connect(context_.get(), "automation-started",
                                           G_CALLBACK(on_automation_started), this));
  }
  return {};
}

namespace {
struct MemoryPressureSettingsFree {
  void operator()(WebKitMemoryPressureSettings* s) const {
    webkit_memory_pressure_settings_free(s);
  }
};
using MemoryPressureSettingsPtr =
    std::unique_ptr<WebKitMemoryPressureSettings, MemoryPressureSettingsFree>;
}  // namespace

// The network process's C heap is left fragmented by the service's TLS connections (certificate
// parsing, handshakes): about 12 MiB, less than half of it in use at rest. WebKit trims it at
// its memory check (every 30 s) only above the conservative level, so that level sits below what
// the process needs; WebKit's limit and strict level, which drop caches, stay as they were.
void GtkPlatform::release_network_memory_at_rest() {
  MemoryPressureSettingsPtr settings(webkit_memory_pressure_settings_new());
  const double limit_mib = webkit_memory_pressure_settings_get_memory_limit(settings.get());
  constexpr double kTrimAboveMiB = 4;
  webkit_memory_pressure_settings_set_conservative_threshold(settings.get(),
                                                             kTrimAboveMiB / limit_mib);
  webkit_website_data_manager_set_memory_pressure_settings(settings.get());
}

// The web process's memory check measures the process by reading and parsing all of
// /proc/self/smaps on the page's thread: with the page's ~1,800 mappings that is 15-20 ms every
// 30 s, a quarter of what that thread does at rest. The levels it checks against (1 and
// 1.5 GB, where it drops caches) lie far above the page's ~200 MB, so checking every two minutes
// only lets a page that did get there keep its caches a little longer. The system's own
// low-memory signal still reaches the process at once.
ObjectPtr<WebKitWebContext> GtkPlatform::make_web_context(WebKitWebsiteDataManager* data) {
  MemoryPressureSettingsPtr settings(webkit_memory_pressure_settings_new());
  constexpr double kWebCheckSeconds = 120;
  webkit_memory_pressure_settings_set_poll_interval(settings.get(), kWebCheckSeconds);
  return ObjectPtr<WebKitWebContext>::adopt(
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                      "memory-pressure-settings", settings.get(), nullptr)));
}

// Test builds point the service settings at a local fake with its own certificate
// (ULMIO_EXTRA_TRUSTED_CA): pages accept exactly that certificate from exactly those hosts.
// Release builds leave the setting empty and trust only the system's authorities.
void GtkPlatform::trust_test_certificate() {
  const Settings& settings = settings_of(core_);
  const std::string& file = settings.extra_trusted_ca;
  if (file.empty()) return;
  glib::ErrorPtr error;
  auto cert =
      ObjectPtr<GTlsCertificate>::adopt(g_tls_certificate_new_from_file(file.c_str(), error.out()));
  if (!cert) {
    std::fprintf(stderr, "cannot read the trusted certificate %s: %.*s\n", file.c_str(),
                 static_cast<int>(error.message().size()), error.message().data());
    return;
  }
  std::vector<std::string> hosts;
  for (const auto& url : settings.trusted_ca_origins) {
    if (auto host = host_of(url);
        !host.empty() && std::find(hosts.begin(), hosts.end(), host) == hosts.end()) {
      hosts.push_back(host);
    }
  }
  for (const auto& host : hosts) {
    webkit_web_context_allow_tls_certificate_for_host(context_.get(), cert.get(), host.c_str());
  }
}

ObjectPtr<WebKitUserContentManager> GtkPlatform::content_manager_for(
    const std::string& label) const {
  auto manager = ObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  auto add_script = [&](const std::string& text) {
    WebKitUserScript* script =
        webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager.get(), script);
    webkit_user_script_unref(script);
  };
  add_script(window_label_script(label));
  for (const auto& s : page_scripts_) add_script(s);
  return manager;
}

void GtkPlatform::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                        gpointer self) {
  auto* p = static_cast<GtkPlatform*>(self);
  WebKitApplicationInfo* info = webkit_application_info_new();
  const auto& identity = p->core_.context().identity;
  webkit_application_info_set_name(info, identity.product_name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(identity.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The session lives as long as the context; the handler needs no disconnection of its own.
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), self);
}

WebKitWebView* GtkPlatform::on_automation_create_web_view(WebKitAutomationSession*, gpointer self) {
  auto* p = static_cast<GtkPlatform*>(self);
  const std::string& label = settings_of(p->core_).automation_window;
  if (auto* window = p->find(label)) return window->view();
  // The session may ask before the loop has created the configured windows: create the window
  // now (the start-up skips a configured window that already exists).
  for (const auto& config : p->core_.context().windows) {
    if (config.label != label) continue;
    if (auto w = p->create_window(config)) return static_cast<GtkWindowImpl*>(*w)->view();
  }
  return nullptr;
}

std::expected<Window*, std::string> GtkPlatform::create_window(const WindowConfig& config) {
  if (config.label.empty()) return std::unexpected(std::string("a window needs a label"));
  auto w = std::make_unique<GtkWindowImpl>(*this, config);
  GtkWindowImpl* raw = w.get();
  windows_.emplace(config.label, std::move(w));
  order_.push_back(raw);
  raw->load(page_url(config.url.empty() ? "index.html" : config.url));
  if (config.visible) {
    gtk_widget_show_all(raw->widget());
  } else {
    // Realised but not mapped: the page loads while the window stays hidden.
    gtk_widget_show_all(gtk_bin_get_child(GTK_BIN(raw->widget())));
  }
  if (!config.focus) gtk_window_set_accept_focus(GTK_WINDOW(raw->widget()), FALSE);
  return raw;
}

void GtkPlatform::window_destroyed(GtkWindowImpl* w) {
  // A copy: the window that holds the label is handed away below.
  const std::string label = w->label();  // NOLINT(performance-unnecessary-copy-initialization)
  std::erase(order_, w);
  // The object itself goes once GTK is done with the destroy signal.
  if (auto it = windows_.find(label); it != windows_.end()) {
    auto owned = std::move(it->second);
    windows_.erase(it);
    core_.post([dead = std::shared_ptr<GtkWindowImpl>(std::move(owned))] {});
  }
  core_.on_window_destroyed(label);
}

void GtkPlatform::evaluate(std::string_view label, const std::string& script) {
  auto* w = find(label);
  if (!w) return;
  webkit_web_view_evaluate_javascript(w->view(), script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void GtkPlatform::open_link(const std::string& url) {
  if (auto opener = core_.state<LinkOpener>(); opener && opener->open) {
    opener->open(url);
    return;
  }
  glib::ErrorPtr error;
  if (!g_app_info_launch_default_for_uri(url.c_str(), glib::user_launch_context().get(),
                                         error.out())) {
    std::fprintf(stderr, "cannot open %s: %.*s\n", url.c_str(),
                 static_cast<int>(error.message().size()), error.message().data());
  }
}

}  // namespace shell::gtk

namespace shell {

std::expected<std::unique_ptr<Platform>, std::string> Platform::start(AppCore& core) {
  auto platform = std::make_unique<gtk::GtkPlatform>(core);
  if (auto r = platform->init(); !r) return std::unexpected(r.error());
  return platform;
}

}  // namespace shell
