// Placeholder until the plugin's commands are built: it initialises and knows no command.
#include "shell/plugins.h"

namespace shell::plugins {
namespace {

class CorePathPlugin final : public Plugin {
 public:
  std::string name() const override { return "path"; }
  bool handle(AppHandle&, std::string_view, Invocation&) override { return false; }
};

}  // namespace

std::unique_ptr<Plugin> make_core_path_plugin() { return std::make_unique<CorePathPlugin>(); }

}  // namespace shell::plugins
