// The "app" command group: facts about the application from its compiled-in context.
#include "plugin_support.h"
#include "shell/plugins.h"

namespace shell::plugins {
namespace {

// The version of this desktop shell library, answered by "shell_version".
constexpr const char* kShellVersion = "1.0.0";

class CoreAppPlugin final : public Plugin {
 public:
  std::string name() const override { return "app"; }

  bool handle(AppHandle& app, std::string_view command, Invocation& call) override {
    const auto& ctx = app.context();
    Json answer;
    if (command == "version") {
      answer = ctx.package.version;
    } else if (command == "name") {
      answer = ctx.package.name;
    } else if (command == "identifier") {
      answer = ctx.identity.identifier;
    } else if (command == "shell_version") {
      answer = kShellVersion;
    } else if (command == "bundle_type" || command == "register_listener" ||
               command == "remove_listener") {
      // Not run from an installer bundle of a known kind; the desktop sends no
      // application-level events of this kind.
      answer = nullptr;
    } else {
      return false;
    }
    call.responder.resolve(std::move(answer));
    return true;
  }
};

}  // namespace

std::unique_ptr<Plugin> make_core_app_plugin() { return std::make_unique<CoreAppPlugin>(); }

}  // namespace shell::plugins
