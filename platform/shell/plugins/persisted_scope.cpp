// The "persisted-scope" plugin: creates the application's file-access scope, restored from the
// application data directory (empty at the first start) and saved there after every change.
#include <iostream>

#include "shell/app.h"
#include "shell/file_access_scope.h"
#include "shell/plugins.h"

namespace shell::plugins {
namespace {

class PersistedScopePlugin final : public Plugin {
 public:
  std::string name() const override { return "persisted-scope"; }

  std::expected<void, std::string> initialize(AppHandle& app) override {
    if (app.state<FileAccessScope>()) return {};
    auto scope = std::make_shared<FileAccessScope>(FileAccessScope::store_path(app.app_data_dir()));
    // An unreadable file starts an empty scope; the grants can be given again.
    if (auto error = scope->load_error()) {
      std::cerr << "persisted scope not restored: " << *error << '\n';
    }
    app.manage(std::move(scope));
    return {};
  }

  bool handle(AppHandle&, std::string_view, Invocation&) override { return false; }
};

}  // namespace

std::unique_ptr<Plugin> make_persisted_scope_plugin() {
  return std::make_unique<PersistedScopePlugin>();
}

}  // namespace shell::plugins
