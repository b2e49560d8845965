// The "window" command group: queries of a window, dragging and maximising. A call acts on the
// window it came from unless it names another by "label".
#include "monitors.h"
#include "plugin_support.h"
#include "shell/plugins.h"

namespace shell::plugins {
namespace {

using support::Args;

// Reports window and monitor state to pages and forwards dragging and maximising to the window.
// handle first answers the commands that concern no particular window, then lets known filter the
// rest, finds the target window and resolves the call with whatever act returns. The name list in
// known and the comparisons in act depend on each other and have to be changed together.
class CoreWindowPlugin final : public Plugin {
 public:
  std::string name() const override { return "window"; }

  bool handle(AppHandle& app, std::string_view command, Invocation& call) override {
    if (command == "get_all_windows") {
      Json labels = Json::array();
      for (auto* w : app.windows()) labels.push_back(w->label());
      call.responder.resolve(std::move(labels));
      return true;
    }
    if (command == "available_monitors") {
      Json list = Json::array();
      for (const auto& m : monitors::all()) list.push_back(monitors::to_json(m));
      call.responder.resolve(std::move(list));
      return true;
    }
    if (command == "primary_monitor") {
      call.responder.resolve(monitors::to_json(monitors::primary()));
      return true;
    }
    if (command == "cursor_position") {
      auto p = monitors::cursor_position();
      // Without a cursor position the answer is null, not an error.
      call.responder.resolve(p ? Json{{"x", p->first}, {"y", p->second}} : Json(nullptr));
      return true;
    }
    if (command == "monitor_from_point") {
      Args args(call, command);
      auto x = args.optional_number("x");
      auto y = args.optional_number("y");
      // A coordinate that is left out counts as 0, while one that cannot be read rejects the call;
      // when both fail, the error for x is reported.
      if (!x || !y) {
        call.responder.reject(!x ? x.error() : y.error());
      } else {
        // The casts truncate towards zero, so 10.9 becomes 10 and -0.5 becomes 0.
        call.responder.resolve(monitors::to_json(monitors::at_point(
            static_cast<int>(x->value_or(0)), static_cast<int>(y->value_or(0)))));
      }
      return true;
    }
    // This has to precede act, which treats any name it does not compare as a request to toggle
    // maximising.
    if (!known(command)) return false;

    auto label = Args(call, command).optional_string("label");
    if (!label) {
      call.responder.reject(label.error());
      return true;
    }
    const std::string target = label->value_or(call.window_label);
    Window* w = app.window(target);
    if (!w) {
      call.responder.reject("window not found: " + target);
      return true;
    }
    call.responder.resolve(act(*w, command));
    return true;
  }

 private:
  // A name added here without its own branch in act would toggle the window's maximised state; a
  // branch added only in act would never be reached.
  static bool known(std::string_view c) {
    static constexpr std::string_view names[] = {"scale_factor",   "inner_position",
                                                 "outer_position", "inner_size",
                                                 "outer_size",     "is_fullscreen",
                                                 "is_minimized",   "is_maximized",
                                                 "is_focused",     "is_decorated",
                                                 "is_resizable",   "is_maximizable",
                                                 "is_minimizable", "is_closable",
                                                 "is_visible",     "is_enabled",
                                                 "title",          "current_monitor",
                                                 "theme",          "is_always_on_top",
                                                 "start_dragging", "internal_toggle_maximize",
                                                 "toggle_maximize"};
    for (auto n : names) {
      if (n == c) return true;
    }
    return false;
  }

  static Json act(Window& w, std::string_view c) {
    // One snapshot serves the whole query, so the values in an answer belong together.
    const auto g = w.geometry();
    // Sizes are scaled and then truncated: a width of 1280 at scale 2 is reported as 2560.
    const int width = static_cast<int>(g.width * g.scale_factor);
    const int height = static_cast<int>(g.height * g.scale_factor);
    if (c == "scale_factor") return g.scale_factor;
    if (c == "inner_position" || c == "outer_position") return Json{{"x", g.x}, {"y", g.y}};
    if (c == "inner_size" || c == "outer_size") return Json{{"width", width}, {"height", height}};
    if (c == "is_maximized") return g.maximized;
    if (c == "is_focused") return g.focused;
    if (c == "is_visible") return g.visible;
    // These answers, and the true ones below, are constants and do not follow the window's state.
    if (c == "is_fullscreen" || c == "is_minimized" || c == "is_always_on_top") return false;
    if (c == "is_decorated" || c == "is_resizable" || c == "is_maximizable" ||
        c == "is_minimizable" || c == "is_closable" || c == "is_enabled") {
      return true;
    }
    if (c == "title") return w.title();
    if (c == "current_monitor") {
      // The window's centre decides, so a window that spans two monitors is assigned to the one
      // its centre falls on. With x at 100 and a scaled width of 801, integer division gives 100 +
      // 400 = 500.
      return monitors::to_json(monitors::at_point(g.x + width / 2, g.y + height / 2));
    }
    if (c == "theme") {
      auto t = monitors::theme();
      return t ? Json(*t) : Json(nullptr);
    }
    if (c == "start_dragging") {
      w.start_dragging();
    } else {
      // Both toggle names in the list end here. Like dragging, the action has no value to report,
      // so the page receives null.
      w.toggle_maximize();
    }
    return nullptr;
  }
};

}  // namespace

std::unique_ptr<Plugin> make_core_window_plugin() { return std::make_unique<CoreWindowPlugin>(); }

}  // namespace shell::plugins
