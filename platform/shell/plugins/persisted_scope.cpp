// Placeholder until the plugin's commands are built: it initialises and knows no command.
#include "shell/plugins.h"

namespace shell::plugins {
namespace {

class PersistedScopePlugin final : public Plugin {
 public:
  std::string name() const override { return "persisted-scope"; }
  bool handle(AppHandle&, std::string_view, Invocation&) override { return false; }
};

}  // namespace

std::unique_ptr<Plugin> make_persisted_scope_plugin() { return std::make_unique<PersistedScopePlugin>(); }

}  // namespace shell::plugins
