#pragma once
// The GTK 3 + WebKitGTK backend's own types, shared by its units: gtk_window.cpp (a window and
// its web view), gtk_file_drops.cpp (files dragged in from other programs), gtk_platform.cpp
// (the web context and the list of windows) and gtk_schemes.cpp (the asset and IPC schemes).
// Main thread only.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/glib_ptr.h"
#include "platform.h"
#include "shell/json.h"
#include "web_logic.h"

namespace shell::gtk {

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
  // A transparent window on a screen that no compositing manager runs on shows black where the
  // page is clear. There the window is cut to the page's opaque pixels (an X shape), taken from
  // a snapshot of the page and renewed while the window is in use, so menus that open are let
  // in; a window left alone costs no snapshots.
  void follow_compositing();
  void follow_page_for_a_while();
  void reshape();
  static void on_composited_changed(GdkScreen*, gpointer self);
  static gboolean on_window_event(GtkWidget*, GdkEvent* event, gpointer self);
  static gboolean on_shape_tick(gpointer self);
  static void on_shape_snapshot(GObject* view, GAsyncResult* result, gpointer data);
  // Tells the page where the floating window buttons are (see controls_insets).
  void publish_controls(bool always);
  static gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                 guint time, gpointer self);
  static void on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer self);
  static gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                               guint time, gpointer self);
  static void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint,
                                    GtkSelectionData* data, guint, guint time, gpointer self);
  void emit_drag(std::string_view event, const Json& payload);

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
  bool transparent_ = false;
  bool snapshot_pending_ = false;
  bool shaped_ = false;  // a shape with some pixels in it has been set
  std::chrono::steady_clock::time_point follow_shape_until_;
  // The timer that renews the shape; removed with the window.
  struct ShapeTimer {
    guint id = 0;
    void stop() {
      if (id) g_source_remove(id);
      id = 0;
    }
    ShapeTimer() = default;
    ShapeTimer(const ShapeTimer&) = delete;
    ShapeTimer& operator=(const ShapeTimer&) = delete;
    ~ShapeTimer() { stop(); }
  } shape_timer_;
  std::vector<SignalConnection> signals_;
};

class GtkPlatform final : public Platform {
 public:
  explicit GtkPlatform(AppCore& core);
  ~GtkPlatform() override;
  std::expected<void, std::string> init();

  std::expected<Window*, std::string> create_window(const WindowConfig& config) override;
  Window* window(std::string_view label) override { return find(label); }
  std::vector<Window*> windows() override { return {order_.begin(), order_.end()}; }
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
  static void release_network_memory_at_rest();
  static ObjectPtr<WebKitWebContext> make_web_context(WebKitWebsiteDataManager* data);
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

// A page of the application's own assets (the only pages that may call IPC).
bool is_own_page(const char* uri);

}  // namespace shell::gtk
