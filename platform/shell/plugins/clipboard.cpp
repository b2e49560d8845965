// Placeholder until the plugin's commands are built: it initialises and knows no command.
#include "shell/plugins.h"

namespace shell::plugins {
namespace {

class ClipboardPlugin final : public Plugin {
 public:
  std::string name() const override { return "clipboard-manager"; }
  bool handle(AppHandle&, std::string_view, Invocation&) override { return false; }
};

}  // namespace

std::unique_ptr<Plugin> make_clipboard_plugin() { return std::make_unique<ClipboardPlugin>(); }

}  // namespace shell::plugins
