// A window of the GTK backend and its web view: geometry, navigation policy, permissions and
// what happens when the page's process goes away.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>

#include "app_core.h"
#include "base/cairo_ptr.h"
#include "gtk_platform.h"
#include "shell/settings.h"
#include "web_logic.h"

namespace shell::gtk {
namespace {

void add_css(GtkWidget* widget, const char* css_text) {
  auto css = ObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(css.get(), css_text, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                 GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

bool is_own_page(const char* uri) {
  if (!uri) return false;
  std::string_view u(uri);
  return u.starts_with(std::string(kAssetOrigin) + "/") || u == kAssetOrigin;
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
    transparent_ = true;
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
  if (transparent_) {
    GdkScreen* screen = gtk_widget_get_screen(window_);
    signals_.emplace_back(screen, g_signal_connect(screen, "composited-changed",
                                                   G_CALLBACK(on_composited_changed), this));
    // The page takes its input before the window would see it bubble up.
    signals_.emplace_back(view_,
                          g_signal_connect(view_, "event", G_CALLBACK(on_window_event), this));
    signals_.emplace_back(window_,
                          g_signal_connect(window_, "event", G_CALLBACK(on_window_event), this));
    follow_compositing();
  }
  if (controls_) {
    // After the overlay has placed the page and the buttons: a resize moves the buttons without
    // giving them a new size, so their own allocation signal would not tell.
    GtkWidget* overlay = gtk_widget_get_parent(controls_);
    signals_.emplace_back(overlay, g_signal_connect_after(overlay, "size-allocate",
                                                          G_CALLBACK(on_controls_allocate), this));
  }
}

void GtkWindowImpl::on_controls_allocate(GtkWidget*, GdkRectangle*, gpointer self) {
  // Allocation runs on every resize; the page hears only of a change.
  static_cast<GtkWindowImpl*>(self)->publish_controls(false);
}

void GtkWindowImpl::publish_controls(bool always) {
  if (!controls_ || destroyed_) return;
  // The overlay keeps the buttons in a child window of their own, so their allocation is
  // relative to that window: measure them from the page's corner instead.
  int x = 0;
  int y = 0;
  if (!gtk_widget_translate_coordinates(controls_, GTK_WIDGET(view_), 0, 0, &x, &y)) return;
  const ControlsRect bar{x, y, gtk_widget_get_allocated_width(controls_),
                         gtk_widget_get_allocated_height(controls_)};
  const int view_width = gtk_widget_get_allocated_width(GTK_WIDGET(view_));
  const ControlsInsets insets = controls_insets(bar, view_width);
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

void GtkWindowImpl::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  w->destroyed_ = true;
  w->shape_timer_.stop();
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
  if (event == WEBKIT_LOAD_FINISHED && w->transparent_ && !w->destroyed_ &&
      !gdk_screen_is_composited(gtk_widget_get_screen(w->window_))) {
    w->follow_page_for_a_while();
  }
}

namespace {

// How often the shape follows the page: often enough that an opened menu shows at once to the eye.
constexpr guint kShapeRenewMs = 200;
// For how long after the window's last input, focus change, showing or load: the page changes its
// outline in answer to those (a menu, the sprite's motion, which rests 10 s after the last input),
// not on its own.
constexpr std::chrono::seconds kShapeFollowsFor{15};

struct ShapeSnapshot {
  GtkWindowImpl* window;
  std::weak_ptr<void> token;
};

}  // namespace

void GtkWindowImpl::follow_compositing() {
  if (destroyed_) return;
  if (gdk_screen_is_composited(gtk_widget_get_screen(window_))) {
    // A compositor blends the clear pixels: the whole window shows.
    shape_timer_.stop();
    shaped_ = false;
    gtk_widget_shape_combine_region(window_, nullptr);
    gtk_widget_input_shape_combine_region(window_, nullptr);
    return;
  }
  follow_page_for_a_while();
  reshape();
}

void GtkWindowImpl::follow_page_for_a_while() {
  follow_shape_until_ = std::chrono::steady_clock::now() + kShapeFollowsFor;
  if (!shape_timer_.id) shape_timer_.id = g_timeout_add(kShapeRenewMs, on_shape_tick, this);
}

void GtkWindowImpl::on_composited_changed(GdkScreen*, gpointer self) {
  static_cast<GtkWindowImpl*>(self)->follow_compositing();
}

gboolean GtkWindowImpl::on_window_event(GtkWidget*, GdkEvent* event, gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  switch (event->type) {
    case GDK_MOTION_NOTIFY:
    case GDK_BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
    case GDK_SCROLL:
    case GDK_ENTER_NOTIFY:
    case GDK_LEAVE_NOTIFY:
    case GDK_FOCUS_CHANGE:
    case GDK_MAP:
      if (!w->destroyed_ && !gdk_screen_is_composited(gtk_widget_get_screen(w->window_))) {
        w->follow_page_for_a_while();
      }
      break;
    default: break;
  }
  return FALSE;
}

gboolean GtkWindowImpl::on_shape_tick(gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  w->reshape();
  // Until the page has drawn something: a window cut to nothing gets no input to wake it.
  if (w->shaped_ && std::chrono::steady_clock::now() >= w->follow_shape_until_) {
    w->shape_timer_.id = 0;
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

void GtkWindowImpl::reshape() {
  if (destroyed_ || snapshot_pending_ || !gtk_widget_get_realized(GTK_WIDGET(view_))) return;
  snapshot_pending_ = true;
  auto data = std::make_unique<ShapeSnapshot>(ShapeSnapshot{this, token_});
  webkit_web_view_get_snapshot(view_, WEBKIT_SNAPSHOT_REGION_VISIBLE,
                               WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND, nullptr,
                               on_shape_snapshot, data.release());
}

void GtkWindowImpl::on_shape_snapshot(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ShapeSnapshot> snapshot(static_cast<ShapeSnapshot*>(data));
  glib::ErrorPtr error;
  cairo::SurfacePtr surface(
      webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, error.out()));
  if (snapshot->token.expired()) return;
  GtkWindowImpl* w = snapshot->window;
  w->snapshot_pending_ = false;
  if (!surface || w->destroyed_ || gdk_screen_is_composited(gtk_widget_get_screen(w->window_))) {
    return;
  }
  // The pixels more than half opaque; the shape and the input shape alike, so clicks on the
  // clear parts reach the windows below.
  const cairo::RegionPtr region(gdk_cairo_region_create_from_surface(surface.get()));
  gtk_widget_shape_combine_region(w->window_, region.get());
  gtk_widget_input_shape_combine_region(w->window_, region.get());
  w->shaped_ = region && !cairo_region_is_empty(region.get());
}

}  // namespace shell::gtk
