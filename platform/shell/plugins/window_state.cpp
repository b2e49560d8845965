// Placeholder until the plugin's commands are built: it initialises and knows no command.
#include "shell/plugins.h"

namespace shell::plugins {
namespace {

class WindowStatePlugin final : public Plugin {
 public:
  std::string name() const override { return "window-state"; }
  bool handle(AppHandle&, std::string_view, Invocation&) override { return false; }
};

}  // namespace

std::unique_ptr<Plugin> make_window_state_plugin() { return std::make_unique<WindowStatePlugin>(); }

}  // namespace shell::plugins
