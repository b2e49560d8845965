// The "positioner" plugin: moves the calling window to a named place of its screen.
#include "monitors.h"
#include "placement.h"
#include "plugin_support.h"
#include "shell/plugins.h"

namespace shell::plugins {
namespace {

// Any step that can fail, from reading the argument to working out the position, rejects the call
// before the window is touched. Returning false leaves the answer to AppCore::dispatch, which
// reports the command as not found.
class PositionerPlugin final : public Plugin {
 public:
  std::string name() const override { return "positioner"; }

  bool handle(AppHandle& app, std::string_view command, Invocation& call) override {
    if (command == "set_tray_icon_state") {
      call.responder.resolve(nullptr);  // the application has no tray icon
      return true;
    }
    if (command != "move_window" && command != "move_window_constrained") return false;
    auto where = support::Args(call, command).string("position");
    if (!where) {
      call.responder.reject(where.error());
      return true;
    }
    Window* w = app.window(call.window_label);
    if (!w) {
      call.responder.reject("window not found: " + call.window_label);
      return true;
    }
    const auto g = w->geometry();
    // The window's position is in physical pixels but its size in logical points, so the size is
    // scaled first: 800 by 600 at a factor of 1.5 becomes 1200 by 900.
    const int width = static_cast<int>(g.width * g.scale_factor);
    const int height = static_cast<int>(g.height * g.scale_factor);
    // The centre picks the monitor, so a window across two screens stays on the one holding its
    // middle: at x 100 with width 1200 the tested point is x 700.
    auto monitor = monitors::at_point(g.x + width / 2, g.y + height / 2);
    if (!monitor) {
      call.responder.reject("no monitor to place the window on");
      return true;
    }
    const placement::Rect area{monitor->work_x, monitor->work_y, monitor->work_width,
                               monitor->work_height};
    auto pos = placement::position_for(*where, area, width, height);
    if (!pos) {
      call.responder.reject(pos.error());
      return true;
    }
    if (command == "move_window_constrained")
      *pos = placement::constrain(*pos, area, width, height);
    w->set_position(pos->first, pos->second);
    call.responder.resolve(nullptr);
    return true;
  }
};

}  // namespace

std::unique_ptr<Plugin> make_positioner_plugin() { return std::make_unique<PositionerPlugin>(); }

}  // namespace shell::plugins
