// Placeholder until the plugin's commands are built: it initialises and knows no command.
#include "shell/plugins.h"

namespace shell::plugins {
namespace {

class NotificationPlugin final : public Plugin {
 public:
  std::string name() const override { return "notification"; }
  bool handle(AppHandle&, std::string_view, Invocation&) override { return false; }
};

}  // namespace

std::unique_ptr<Plugin> make_notification_plugin() { return std::make_unique<NotificationPlugin>(); }

}  // namespace shell::plugins
