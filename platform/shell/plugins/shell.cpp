// The "shell" plugin: child processes of helper programs are started from native code only
// (through the desktop process facility), so pages reach none of its commands.
#include "shell/plugins.h"

namespace shell::plugins {
namespace {

class ShellPlugin final : public Plugin {
 public:
  std::string name() const override { return "shell"; }
  bool handle(AppHandle&, std::string_view, Invocation&) override { return false; }
};

}  // namespace

std::unique_ptr<Plugin> make_shell_plugin() { return std::make_unique<ShellPlugin>(); }

}  // namespace shell::plugins
