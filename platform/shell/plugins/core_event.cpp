// Placeholder until the plugin's commands are built: it initialises and knows no command.
#include "shell/plugins.h"

namespace shell::plugins {
namespace {

class CoreEventPlugin final : public Plugin {
 public:
  std::string name() const override { return "event"; }
  bool handle(AppHandle&, std::string_view, Invocation&) override { return false; }
};

}  // namespace

std::unique_ptr<Plugin> make_core_event_plugin() { return std::make_unique<CoreEventPlugin>(); }

}  // namespace shell::plugins
