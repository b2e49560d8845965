// The "webview" command group: each window holds one web view under the window's label.
#include "plugin_support.h"
#include "shell/plugins.h"

namespace shell::plugins {
namespace {

// Answers web-view queries from the window objects alone, with the window's label serving for
// both. Listing needs no target and comes first; position and size look up a label, which defaults
// to the calling window, and reject one that names no window.
class CoreWebviewPlugin final : public Plugin {
 public:
  std::string name() const override { return "webview"; }

  bool handle(AppHandle& app, std::string_view command, Invocation& call) override {
    if (command == "get_all_webviews") {
      Json list = Json::array();
      for (auto* w : app.windows()) {
        list.push_back(Json{{"label", w->label()}, {"windowLabel", w->label()}});
      }
      call.responder.resolve(std::move(list));
      return true;
    }
    if (command == "internal_toggle_devtools") {
      call.responder.resolve(nullptr);  // the inspector is not offered in this application
      return true;
    }
    // Unknown commands leave before any argument is read, so they are not answered with an
    // argument error.
    if (command != "webview_position" && command != "webview_size") return false;
    auto label = support::Args(call, command).optional_string("label");
    if (!label) {
      call.responder.reject(label.error());
      return true;
    }
    Window* w = app.window(label->value_or(call.window_label));
    if (!w) {
      call.responder.reject("webview not found: " + label->value_or(call.window_label));
      return true;
    }
    if (command == "webview_position") {
      call.responder.resolve(Json{{"x", 0}, {"y", 0}});  // it fills its window
    } else {
      const auto g = w->geometry();
      // The casts drop the fraction: a width of 801 at scale 1.5 is 1201.5 and is reported as
      // 1201.
      call.responder.resolve(Json{{"width", static_cast<int>(g.width * g.scale_factor)},
                                  {"height", static_cast<int>(g.height * g.scale_factor)}});
    }
    return true;
  }
};

}  // namespace

std::unique_ptr<Plugin> make_core_webview_plugin() { return std::make_unique<CoreWebviewPlugin>(); }

}  // namespace shell::plugins
