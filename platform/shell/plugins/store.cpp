// Placeholder until the plugin's commands are built: it initialises and knows no command.
#include "shell/plugins.h"

namespace shell::plugins {
namespace {

class StorePlugin final : public Plugin {
 public:
  std::string name() const override { return "store"; }
  bool handle(AppHandle&, std::string_view, Invocation&) override { return false; }
};

}  // namespace

std::unique_ptr<Plugin> make_store_plugin() { return std::make_unique<StorePlugin>(); }

}  // namespace shell::plugins
