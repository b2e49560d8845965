// GTK 3 + WebKitGTK backend: windows, web views, the asset and IPC schemes.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <csignal>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "app_core.h"
#include "base/glib_ptr.h"
#include "base/json_text.h"
#include "file_drop.h"
#include "init_script.h"
#include "platform.h"
#include "shell/link_opener.h"
#include "shell/settings.h"
#include "web_logic.h"

namespace shell {
namespace {

using glib::ObjectPtr;
using glib::SignalConnection;

class GtkPlatform;

// Where the last mouse press in a window was, so that a drag started by the page (after its
// mousedown reached the page and the IPC call came back) begins at the right place.
struct LastPress {
  guint button = 0;
  gint root_x = 0, root_y = 0;
  guint32 time = 0;
};

// A drag of files from another program over the page. Such drags are ours, not WebKit's: the
// page hears of them as events and the view never loads the dropped file.
struct FileDrag {
  bool active = false;         // over the view; the page has had "enter"
  bool leave_pending = false;  // GTK said leave; it becomes a leave unless a drop follows
  bool dropping = false;       // dropped; waiting for the list of files
  std::pair<int, int> position{0, 0};
  // Which drag this is (compared, never followed): a drag whose drop never delivered its list
  // must not swallow the next one.
  const void* context = nullptr;
};

class GtkWindowImpl final : public Window {
 public:
  GtkWindowImpl(GtkPlatform& platform, const WindowConfig& config);
  ~GtkWindowImpl() override;

  const std::string& label() const override { return label_; }
  void show() override {
    if (on_main("show")) gtk_widget_show_all(window_);
  }
  void hide() override {
    if (on_main("hide")) gtk_widget_hide(window_);
  }
  void close() override;
  void set_position(int x, int y) override;
  void set_size(int width, int height) override;
  WindowGeometry geometry() const override;
  void start_dragging() override;
  void toggle_maximize() override;
  void set_move_handler(std::function<void(int, int)> handler) override {
    move_handler_ = std::move(handler);
  }
  void set_geometry_handler(std::function<void()> handler) override {
    geometry_handler_ = std::move(handler);
  }
  std::string title() const override {
    if (!on_main("title")) return {};
    const char* t = gtk_window_get_title(GTK_WINDOW(window_));
    return t ? t : "";
  }

  WebKitWebView* view() const { return view_; }
  GtkWidget* widget() const { return window_; }
  // Cleared when the window goes: async replies check it before touching the view.
  std::weak_ptr<void> token() const { return token_; }
  void load(const std::string& url) { webkit_web_view_load_uri(view_, url.c_str()); }
  // Destroys the GTK window (once); the platform then drops this object.
  void destroy();

 private:
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);
  static gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                                        gpointer self);
  static void on_web_process_terminated(WebKitWebView* view,
                                        WebKitWebProcessTerminationReason reason, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  static void on_controls_allocate(GtkWidget*, GdkRectangle*, gpointer self);
  // Tells the page where the floating window buttons are (see controls_insets).
  void publish_controls(bool always);
  static gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                 guint time, gpointer self);
  static void on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer self);
  static gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                               guint time, gpointer self);
  static void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint,
                                    GtkSelectionData* data, guint, guint time, gpointer self);
  void emit_drag(std::string_view event, Json payload);

  // GTK lives on the main thread: a call from elsewhere is a bug of the caller, reported and
  // ignored rather than left to corrupt GTK's state.
  bool on_main(const char* what) const;

  GtkPlatform& platform_;
  std::string label_;
  GtkWidget* window_ = nullptr;    // owned by GTK's toplevel list until destroyed
  WebKitWebView* view_ = nullptr;  // owned by the window
  GtkWidget* controls_ = nullptr;  // the floating window buttons, owned by the window; or none
  ControlsInsets published_controls_;
  std::shared_ptr<int> token_ = std::make_shared<int>(0);
  LastPress last_press_;
  std::function<void(int, int)> move_handler_;
  std::function<void()> geometry_handler_;
  std::optional<std::pair<int, int>> last_position_;  // as last told to the move handler
  bool destroyed_ = false;
  std::optional<std::chrono::steady_clock::time_point> last_crash_reload_;
  FileDrag file_drag_;
  std::vector<SignalConnection> signals_;
};

class GtkPlatform final : public Platform {
 public:
  explicit GtkPlatform(AppCore& core);
  ~GtkPlatform() override;
  std::expected<void, std::string> init();

  std::expected<Window*, std::string> create_window(const WindowConfig& config) override;
  Window* window(std::string_view label) override { return find(label); }
  std::vector<Window*> windows() override {
    std::vector<Window*> out;
    for (auto& w : order_) out.push_back(w);
    return out;
  }
  void evaluate(std::string_view label, const std::string& script) override;
  void run_loop() override { g_main_loop_run(loop_); }
  void quit_loop() override { g_main_loop_quit(loop_); }
  void destroy_all_windows() override {
    auto copy = order_;
    for (auto* w : copy) w->destroy();
  }

  AppCore& core() { return core_; }
  WebKitWebContext* web_context() const { return context_.get(); }
  // Each window gets its own manager: the shell's scripts, the plugins' page scripts, and the
  // window's label for the page's own use (the shell never trusts a label the page sends).
  ObjectPtr<WebKitUserContentManager> content_manager_for(const std::string& label) const;
  GtkWindowImpl* find(std::string_view label) {
    for (auto* w : order_) {
      if (w->label() == label) return w;
    }
    return nullptr;
  }
  GtkWindowImpl* find_by_view(WebKitWebView* view) {
    for (auto* w : order_) {
      if (w->view() == view) return w;
    }
    return nullptr;
  }
  void window_destroyed(GtkWindowImpl* w);
  void open_link(const std::string& url);

 private:
  void trust_test_certificate();
  static void serve_asset(WebKitURISchemeRequest* request, gpointer self);
  static void serve_ipc(WebKitURISchemeRequest* request, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self);
  static WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer self);

  AppCore& core_;
  GMainLoop* loop_ = nullptr;
  ObjectPtr<WebKitWebContext> context_;
  std::vector<std::string> page_scripts_;
  std::vector<guint> signal_sources_;
  std::map<std::string, std::unique_ptr<GtkWindowImpl>, std::less<>> windows_;
  std::vector<GtkWindowImpl*> order_;
  std::vector<SignalConnection> signals_;
};

// "https://127.0.0.1:8443/path" → "127.0.0.1"; "" when the text has no host.
std::string host_of(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return {};
  auto rest = url.substr(scheme_end + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (rest.starts_with('[')) return std::string(rest.substr(0, rest.find(']') + 1));
  return std::string(rest.substr(0, rest.find(':')));
}

bool is_own_page(const char* uri) {
  if (!uri) return false;
  std::string_view u(uri);
  return u.starts_with(std::string(kAssetOrigin) + "/") || u == kAssetOrigin;
}

std::string page_url(const std::string& page) {
  if (page.find("://") != std::string::npos) return page;
  std::string path = page;
  if (!path.starts_with('/')) path.insert(path.begin(), '/');
  return std::string(kAssetOrigin) + path;
}

// ---------------------------------------------------------------- windows

void add_css(GtkWidget* widget, const char* css_text) {
  auto css = ObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(css.get(), css_text, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                 GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

GtkWindowImpl::GtkWindowImpl(GtkPlatform& platform, const WindowConfig& config)
    : platform_(platform), label_(config.label) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(window_);
  gtk_window_set_title(win, config.title.c_str());
  gtk_window_set_default_size(win, static_cast<int>(config.width), static_cast<int>(config.height));
  gtk_window_set_resizable(win, config.resizable);
  gtk_window_set_decorated(win, config.decorations);
  gtk_window_set_keep_above(win, config.always_on_top);
  if (config.visible_on_all_workspaces) gtk_window_stick(win);
  if (config.skip_taskbar) {
    gtk_window_set_skip_taskbar_hint(win, TRUE);
    gtk_window_set_skip_pager_hint(win, TRUE);
  }
  if (!config.focus) {
    gtk_window_set_focus_on_map(win, FALSE);
    gtk_window_set_accept_focus(win, FALSE);
  }
  if (config.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(window_);
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window_, rgba);
    gtk_widget_set_app_paintable(window_, TRUE);
  }

  if (config.position) set_position(config.position->first, config.position->second);

  const Settings& settings = settings_of(platform.core());
  const bool automated = settings.webdriver_automation &&
                         (config.label == settings.automation_window ||
                          std::ranges::find(settings.also_automated_windows, config.label) !=
                              settings.also_automated_windows.end());
  auto content = platform.content_manager_for(label_);
  view_ = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", platform.web_context(), "user-content-manager",
      content.get(), "is-controlled-by-automation", automated ? TRUE : FALSE, nullptr));
  {
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    // Page console output on standard output helps when a page misbehaves in tests.
    if (g_getenv("ULMIO_SHELL_CONSOLE")) {
      webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    }
    // Voice sessions capture the microphone (and camera or screen) and talk to the room over
    // WebRTC. A WebKit built without WebRTC ignores the second switch.
    webkit_settings_set_enable_media_stream(settings, TRUE);
    webkit_settings_set_enable_webrtc(settings, TRUE);
  }
  if (config.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  }

  if (config.overlay_title_bar && config.decorations) {
    // The page reaches the window's top edge: an empty client-side title bar replaces the
    // window manager's, and the window buttons float over the page's top-right corner. The page
    // marks its own drag region.
    GtkWidget* empty_title = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    add_css(empty_title,
            "* { min-height: 0; padding: 0; margin: 0; border: none; background: none; "
            "box-shadow: none; }");
    gtk_window_set_titlebar(win, empty_title);
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view_));
    GtkWidget* controls = gtk_header_bar_new();
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(controls), TRUE);
    gtk_header_bar_set_custom_title(GTK_HEADER_BAR(controls),
                                    gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
    gtk_widget_set_halign(controls, GTK_ALIGN_END);
    gtk_widget_set_valign(controls, GTK_ALIGN_START);
    add_css(controls,
            "headerbar { background: none; border: none; box-shadow: none; min-height: 0; }");
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), controls);
    controls_ = controls;
    gtk_container_add(GTK_CONTAINER(window_), overlay);
    (void)config.hidden_title;  // the empty title bar never draws the title
  } else {
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  }

  signals_.emplace_back(
      view_, g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this));
  signals_.emplace_back(
      view_, g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this));
  signals_.emplace_back(view_,
                        g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this));
  signals_.emplace_back(view_, g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this));
  // Connected before WebKit's own handlers run (they are the class handlers), so that a file
  // drag stops here and every other drag goes on to WebKit.
  signals_.emplace_back(view_,
                        g_signal_connect(view_, "drag-motion", G_CALLBACK(on_drag_motion), this));
  signals_.emplace_back(view_,
                        g_signal_connect(view_, "drag-leave", G_CALLBACK(on_drag_leave), this));
  signals_.emplace_back(view_,
                        g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drag_drop), this));
  signals_.emplace_back(view_, g_signal_connect(view_, "drag-data-received",
                                                G_CALLBACK(on_drag_data_received), this));
  signals_.emplace_back(view_, g_signal_connect(view_, "permission-request",
                                                G_CALLBACK(on_permission_request), this));
  signals_.emplace_back(view_, g_signal_connect(view_, "web-process-terminated",
                                                G_CALLBACK(on_web_process_terminated), this));
  signals_.emplace_back(window_,
                        g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this));
  signals_.emplace_back(
      window_, g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this));
  signals_.emplace_back(
      window_, g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this));
  if (controls_) {
    signals_.emplace_back(controls_, g_signal_connect(controls_, "size-allocate",
                                                      G_CALLBACK(on_controls_allocate), this));
  }
}

void GtkWindowImpl::on_controls_allocate(GtkWidget*, GdkRectangle*, gpointer self) {
  // Allocation runs on every resize; the page hears only of a change.
  static_cast<GtkWindowImpl*>(self)->publish_controls(false);
}

void GtkWindowImpl::publish_controls(bool always) {
  if (!controls_ || destroyed_) return;
  GtkAllocation bar;
  gtk_widget_get_allocation(controls_, &bar);
  const int view_width = gtk_widget_get_allocated_width(GTK_WIDGET(view_));
  const ControlsInsets insets = controls_insets({bar.x, bar.y, bar.width, bar.height}, view_width);
  if (!always && insets == published_controls_) return;
  published_controls_ = insets;
  const std::string script = controls_insets_script(insets);
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

GtkWindowImpl::~GtkWindowImpl() {
  signals_.clear();
  if (!destroyed_ && window_) {
    destroyed_ = true;
    gtk_widget_destroy(window_);
  }
}

void GtkWindowImpl::destroy() {
  if (destroyed_) return;
  gtk_widget_destroy(window_);  // "destroy" reaches on_destroy, which tells the platform
}

void GtkWindowImpl::close() {
  // Destroyed from the loop, not inside the caller: an IPC call from this very page may be on
  // the stack.
  std::weak_ptr<void> alive = token_;
  auto* platform = &platform_;
  std::string label = label_;
  platform_.core().post([alive, platform, label] {
    if (alive.expired()) return;
    if (auto* w = platform->find(label)) w->destroy();
  });
}

bool GtkWindowImpl::on_main(const char* what) const {
  if (platform_.core().on_main_thread()) return true;
  g_critical("Window::%s called off the main thread; ignored", what);
  return false;
}

void GtkWindowImpl::set_position(int x, int y) {
  if (!on_main("set_position")) return;
  const int scale = gtk_widget_get_scale_factor(window_);
  gtk_window_move(GTK_WINDOW(window_), x / (scale > 0 ? scale : 1), y / (scale > 0 ? scale : 1));
}

void GtkWindowImpl::set_size(int width, int height) {
  if (!on_main("set_size")) return;
  if (width <= 0 || height <= 0) return;
  gtk_window_resize(GTK_WINDOW(window_), width, height);
}

WindowGeometry GtkWindowImpl::geometry() const {
  WindowGeometry g;
  if (!on_main("geometry")) return g;
  GtkWindow* win = GTK_WINDOW(window_);
  const int scale = gtk_widget_get_scale_factor(window_);
  gtk_window_get_position(win, &g.x, &g.y);
  g.x *= scale;
  g.y *= scale;
  gtk_window_get_size(win, &g.width, &g.height);
  g.scale_factor = scale;
  g.maximized = gtk_window_is_maximized(win);
  g.visible = gtk_widget_get_visible(window_);
  g.focused = gtk_window_is_active(win);
  return g;
}

void GtkWindowImpl::start_dragging() {
  if (!on_main("start_dragging")) return;
  if (last_press_.button == 0) return;
  gtk_window_begin_move_drag(GTK_WINDOW(window_), static_cast<gint>(last_press_.button),
                             last_press_.root_x, last_press_.root_y, last_press_.time);
}

void GtkWindowImpl::toggle_maximize() {
  if (!on_main("toggle_maximize")) return;
  GtkWindow* win = GTK_WINDOW(window_);
  if (gtk_window_is_maximized(win)) {
    gtk_window_unmaximize(win);
  } else {
    gtk_window_maximize(win);
  }
}

gboolean GtkWindowImpl::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  if (event->type == GDK_BUTTON_PRESS) {
    w->last_press_ = {event->button, static_cast<gint>(event->x_root),
                      static_cast<gint>(event->y_root), event->time};
  }
  return FALSE;
}

gboolean GtkWindowImpl::on_configure(GtkWidget*, GdkEventConfigure*, gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  if (w->destroyed_) return FALSE;
  if (w->geometry_handler_) w->geometry_handler_();
  // Size changes arrive here too: only a change of position counts as a move.
  if (!w->move_handler_) return FALSE;
  int x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(w->window_), &x, &y);
  const int scale = gtk_widget_get_scale_factor(w->window_);
  const std::pair<int, int> now{x * scale, y * scale};
  if (w->last_position_ == now) return FALSE;
  w->last_position_ = now;
  w->move_handler_(now.first, now.second);
  return FALSE;
}

gboolean GtkWindowImpl::on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  if (!w->destroyed_ && w->geometry_handler_) w->geometry_handler_();
  return FALSE;
}

// ---------------------------------------------------------------- file drops

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

// Files dragged in from another program. A drag that starts in this process (text or a link
// inside a page) has a source widget here and stays WebKit's.
bool is_file_drag(GdkDragContext* context) {
  if (gtk_drag_get_source_widget(context) != nullptr) return false;
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list_atom()) return true;
  }
  return false;
}

Json drag_position(std::pair<int, int> p) { return Json{{"x", p.first}, {"y", p.second}}; }

void GtkWindowImpl::emit_drag(std::string_view event, Json payload) {
  platform_.core().emit_to(label_, event, payload);
}

gboolean GtkWindowImpl::on_drag_motion(GtkWidget*, GdkDragContext* context, gint x, gint y,
                                       guint time, gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  auto& drag = w->file_drag_;
  if (drag.active && drag.context != context) {
    // A new drag while the last one never finished: the page lets go of the old one first.
    drag = FileDrag{};
    w->emit_drag(kDragLeaveEvent, nullptr);
  }
  if (!drag.active && !is_file_drag(context)) return FALSE;
  const GdkDragAction offered = gdk_drag_context_get_actions(context);
  const GdkDragAction action = (offered & GDK_ACTION_COPY) ? GDK_ACTION_COPY
                               : (offered & GDK_ACTION_LINK)
                                   ? GDK_ACTION_LINK
                                   : gdk_drag_context_get_suggested_action(context);
  gdk_drag_status(context, action, time);
  drag.leave_pending = false;  // back over the view before the leave was told: one drag
  const std::pair<int, int> position{x, y};
  if (!drag.active) {
    drag.active = true;
    drag.context = context;
    drag.position = position;
    w->emit_drag(kDragEnterEvent, Json{{"position", drag_position(position)}});
  } else if (position != drag.position) {
    drag.position = position;
    w->emit_drag(kDragOverEvent, Json{{"position", drag_position(position)}});
  }
  return TRUE;
}

void GtkWindowImpl::on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint,
                                  gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  auto& drag = w->file_drag_;
  if (!drag.active || drag.context != context) return;  // WebKit's drag
  g_signal_stop_emission_by_name(widget, "drag-leave");
  // GTK says leave right before a drop too: the page hears it only when no drop follows.
  if (drag.leave_pending || drag.dropping) return;
  drag.leave_pending = true;
  std::weak_ptr<void> alive = w->token_;
  w->platform_.core().post([alive, w] {
    if (alive.expired()) return;
    auto& d = w->file_drag_;
    if (!d.leave_pending) return;
    d = FileDrag{};
    w->emit_drag(kDragLeaveEvent, nullptr);
  });
}

gboolean GtkWindowImpl::on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                     guint time, gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  auto& drag = w->file_drag_;
  if (!drag.active || drag.context != context) return FALSE;
  drag.leave_pending = false;
  drag.dropping = true;
  drag.position = {x, y};
  gtk_drag_get_data(widget, context, uri_list_atom(), time);  // answered in data-received
  return TRUE;
}

void GtkWindowImpl::on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint,
                                          GtkSelectionData* data, guint, guint time,
                                          gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  auto& drag = w->file_drag_;
  if (!drag.dropping || drag.context != context) return;  // WebKit asked for it
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  DroppedFiles dropped;
  const gint length = data ? gtk_selection_data_get_length(data) : -1;
  if (length > 0) {
    const auto* bytes = reinterpret_cast<const char*>(gtk_selection_data_get_data(data));
    dropped = sort_dropped_paths(
        local_paths_from_uri_list(std::string_view(bytes, static_cast<std::size_t>(length))));
  }
  gtk_drag_finish(context, !dropped.paths.empty(), FALSE, time);
  const auto position = drag.position;
  drag = FileDrag{};
  if (dropped.paths.empty() && dropped.refused.empty()) {
    w->emit_drag(kDragLeaveEvent, nullptr);
    return;
  }
  w->emit_drag(kDragDropEvent, Json{{"paths", std::move(dropped.paths)},
                                    {"refused", std::move(dropped.refused)},
                                    {"position", drag_position(position)}});
}

void GtkWindowImpl::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  w->destroyed_ = true;
  w->token_.reset();
  w->platform_.window_destroyed(w);
}

gboolean GtkWindowImpl::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  const std::string_view u = uri ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (is_own_page(uri) || u == "about:blank" || u == "about:srcdoc")) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Pages never leave the application's own assets; web links open in the user's browser.
  webkit_policy_decision_ignore(decision);
  if ((u.starts_with("https://") || u.starts_with("http://")) &&
      (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
       webkit_navigation_action_is_user_gesture(action))) {
    w->platform_.open_link(std::string(u));
  }
  return TRUE;
}

gboolean GtkWindowImpl::on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                                              gpointer) {
  // The application's own pages may capture media and list capture devices: the user starts a
  // voice session there, and those pages are the app's own code. Anything else, and any other
  // page, is refused.
  const bool media = WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request) ||
                     WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request);
  if (media && is_own_page(webkit_web_view_get_uri(view))) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

void GtkWindowImpl::on_web_process_terminated(WebKitWebView* view,
                                              WebKitWebProcessTerminationReason reason,
                                              gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  // A page process that crashed (its drawing, say) leaves an empty window: reload the page so the
  // user gets the app back. One the application ended on purpose stays ended.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  const auto now = std::chrono::steady_clock::now();
  const bool reload = reload_after_renderer_crash(w->last_crash_reload_, now);
  std::fprintf(stderr, "window %s: the page process %s%s\n", w->label_.c_str(),
               reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory" : "crashed",
               reload ? "; reloading the page" : " again right after a reload; not reloading");
  if (!reload) return;
  w->last_crash_reload_ = now;
  webkit_web_view_reload(view);
}

void GtkWindowImpl::on_view_close(WebKitWebView*, gpointer self) {
  // The page (window.close()) or an automation session closed the view: the window goes too.
  static_cast<GtkWindowImpl*>(self)->close();
}

void GtkWindowImpl::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // A new document starts without listeners.
  auto* w = static_cast<GtkWindowImpl*>(self);
  if (event == WEBKIT_LOAD_COMMITTED) w->platform_.core().page_listeners().forget_window(w->label_);
  // A new document has no insets yet; the first frames may miss them, later ones do not.
  if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) w->publish_controls(true);
}

// ---------------------------------------------------------------- platform

GtkPlatform::GtkPlatform(AppCore& core) : core_(core) {}

GtkPlatform::~GtkPlatform() {
  destroy_all_windows();
  signals_.clear();
  for (guint id : signal_sources_) g_source_remove(id);
  if (loop_) g_main_loop_unref(loop_);
}

std::expected<void, std::string> GtkPlatform::init() {
  if (!gtk_init_check(nullptr, nullptr)) {
    return std::unexpected(std::string("cannot open the display (is DISPLAY set?)"));
  }
  loop_ = g_main_loop_new(nullptr, FALSE);
  // Pages keep their local storage and IndexedDB in the application data directory, next to
  // the store files, so that they survive restarts and move with the identifier.
  const std::string data_dir = (core_.app_data_dir() / "webview").string();
  const char* cache_home = g_get_user_cache_dir();
  const std::string cache_dir = (std::filesystem::path(cache_home ? cache_home : "") /
                                 core_.context().identity.identifier / "webview")
                                    .string();
  auto data = ObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  context_ = ObjectPtr<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(data.get()));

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
  const std::string label = w->label();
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
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, error.out())) {
    std::fprintf(stderr, "cannot open %s: %.*s\n", url.c_str(),
                 static_cast<int>(error.message().size()), error.message().data());
  }
}

// ---------------------------------------------------------------- schemes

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
  ObjectPtr<GOutputStream> sink;
};

void dispatch_ipc(GtkPlatform& p, ObjectPtr<WebKitURISchemeRequest> request,
                  std::weak_ptr<void> token, std::string label, std::string command,
                  std::string body) {
  auto pending = std::make_shared<PendingIpc>(p, std::move(request), token, command);
  AppCore& core = p.core();
  Invocation call;
  call.command = command;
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
               std::move(read->command), std::move(body));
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
  auto owned = ObjectPtr<WebKitURISchemeRequest>::ref(request);
  auto body = ObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
  if (!body) {
    dispatch_ipc(*p, std::move(owned), window->token(), window->label(), std::move(*command), "");
    return;
  }
  // The body is read asynchronously so that a large one never stalls the loop.
  auto sink = ObjectPtr<GOutputStream>::adopt(g_memory_output_stream_new_resizable());
  auto* read = new BodyRead{
      p, std::move(owned), window->token(), window->label(), std::move(*command), sink};
  g_output_stream_splice_async(
      sink.get(), body.get(),
      static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                            G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
      G_PRIORITY_DEFAULT, nullptr, on_body_read, read);
}

}  // namespace

std::expected<std::unique_ptr<Platform>, std::string> Platform::start(AppCore& core) {
  auto platform = std::make_unique<GtkPlatform>(core);
  if (auto r = platform->init(); !r) return std::unexpected(r.error());
  return platform;
}

}  // namespace shell
