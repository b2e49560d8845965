// Placeholder until the plugin's commands are built: it initialises and knows no command.
#include "shell/plugins.h"

namespace shell::plugins {
namespace {

class OsPlugin final : public Plugin {
 public:
  std::string name() const override { return "os"; }
  bool handle(AppHandle&, std::string_view, Invocation&) override { return false; }
};

}  // namespace

std::unique_ptr<Plugin> make_os_plugin() { return std::make_unique<OsPlugin>(); }

}  // namespace shell::plugins
