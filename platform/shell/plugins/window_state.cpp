// The "window-state" plugin: remembers where the windows were and puts them back at the next
// start. A move, resize or (un)maximise schedules one save shortly after, written only when the
// geometry changed; at rest nothing runs.
#include <glib.h>

#include <fstream>
#include <sstream>

#include "monitors.h"
#include "plugin_support.h"
#include "shell/plugins.h"
#include "shell/private_file.h"
#include "window_state_logic.h"

namespace shell::plugins {
namespace {

namespace ws = window_state;

class WindowStatePlugin final : public Plugin {
 public:
  std::string name() const override { return "window-state"; }

  ~WindowStatePlugin() override { cancel_save(); }

  std::expected<void, std::string> initialize(AppHandle& app) override {
    app_ = &app;
    std::ifstream in(file());
    std::stringstream text;
    text << in.rdbuf();
    saved_ = ws::from_text(text.str());
    return {};
  }

  void on_run_event(AppHandle& app, const RunEvent& event) override {
    app_ = &app;
    if (event.kind == RunEventKind::ready) {
      for (auto* w : app.windows()) {
        restore(*w);
        watch(*w);
      }
    } else if (event.kind == RunEventKind::exit_requested) {
      cancel_save();
      sample();
    } else if (event.kind == RunEventKind::exit) {
      cancel_save();
    }
  }

  bool handle(AppHandle& app, std::string_view command, Invocation& call) override {
    app_ = &app;
    if (command == "filename") {
      call.responder.resolve(ws::kFileName);
    } else if (command == "save_window_state") {
      sample();
      call.responder.resolve(nullptr);
    } else if (command == "restore_state") {
      auto label = support::Args(call, command).optional_string("label");
      if (!label) {
        call.responder.reject(label.error());
        return true;
      }
      Window* w = app.window(label->value_or(call.window_label));
      if (w) {
        restore(*w);
        watch(*w);
      }
      call.responder.resolve(nullptr);
    } else {
      return false;
    }
    return true;
  }

 private:
  std::filesystem::path file() const { return app_->app_data_dir() / ws::kFileName; }

  void restore(Window& w) {
    const auto it = saved_.find(w.label());
    if (it == saved_.end()) return;
    std::vector<placement::Rect> screens;
    for (const auto& m : monitors::all()) screens.push_back({m.x, m.y, m.width, m.height});
    if (!ws::on_some_screen(it->second, screens)) return;
    w.set_size(it->second.width, it->second.height);
    w.set_position(it->second.x, it->second.y);
    if (it->second.maximized && !w.geometry().maximized) w.toggle_maximize();
  }

  // A drag or resize sends a stream of events: they are gathered into one save after it.
  static constexpr guint kSaveDelayMs = 500;

  void watch(Window& w) {
    w.set_geometry_handler([this] { schedule_save(); });
  }

  void schedule_save() {
    if (pending_save_) return;
    pending_save_ = g_timeout_add(kSaveDelayMs, &WindowStatePlugin::save_now, this);
  }

  void cancel_save() {
    if (pending_save_) g_source_remove(pending_save_);
    pending_save_ = 0;
  }

  static gboolean save_now(gpointer self) {
    auto* plugin = static_cast<WindowStatePlugin*>(self);
    plugin->pending_save_ = 0;
    plugin->sample();
    return G_SOURCE_REMOVE;
  }

  void sample() {
    if (!app_) return;
    bool changed = false;
    for (auto* w : app_->windows()) {
      const auto g = w->geometry();
      if (!g.visible || g.width <= 0 || g.height <= 0) continue;
      ws::Saved next = saved_.contains(w->label()) ? saved_[w->label()] : ws::Saved{};
      next.maximized = g.maximized;
      if (!g.maximized) {  // keep the place to go back to when un-maximised
        next.x = g.x;
        next.y = g.y;
        next.width = g.width;
        next.height = g.height;
      }
      if (next.width <= 0) continue;
      if (!saved_.contains(w->label()) || !(saved_[w->label()] == next)) {
        saved_[w->label()] = next;
        changed = true;
      }
    }
    // A failed save only costs the restored geometry at the next start; there is no one to tell.
    if (changed) (void)write_private_file(file(), ws::to_text(saved_));
  }

  AppHandle* app_ = nullptr;
  ws::States saved_;
  guint pending_save_ = 0;
};

}  // namespace

std::unique_ptr<Plugin> make_window_state_plugin() { return std::make_unique<WindowStatePlugin>(); }

}  // namespace shell::plugins
