/*
 * Collects a setup hook, plugins, an invoke handler and settings, then turns them into a runnable
 * application. The setters store into the builder's Impl and return the builder for chaining.
 * build moves all of it into an AppCore, publishes the settings, initialises the plugins and wraps
 * the core in an App, which owns the core and forwards run and handle to it.
 */
#include "shell/builder.h"

#include "app_core.h"
#include "shell/plugins.h"

namespace shell {

struct Builder::Impl {
  SetupHook setup;
  InvokeHandler invoke;
  std::vector<std::unique_ptr<Plugin>> plugins;
  Settings settings;
};

Builder::Builder() : impl_(std::make_unique<Impl>()) {}
Builder::Builder(Builder&&) noexcept = default;
// Defaulted here, where Impl is complete: unique_ptr needs the full type to delete it.
Builder::~Builder() = default;

Builder& Builder::setup(SetupHook hook) {
  impl_->setup = std::move(hook);
  return *this;
}

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  impl_->plugins.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
  impl_->invoke = std::move(handler);
  return *this;
}

Builder& Builder::settings(Settings settings) {
  impl_->settings = std::move(settings);
  return *this;
}

struct App::Impl {
  std::unique_ptr<AppCore> core;
};

std::expected<App, std::string> Builder::build(AppContext context) {
  // The core command groups come first, before the application's own plugins.
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(plugins::make_core_event_plugin());
  plugins.push_back(plugins::make_core_app_plugin());
  plugins.push_back(plugins::make_core_path_plugin());
  plugins.push_back(plugins::make_core_window_plugin());
  plugins.push_back(plugins::make_core_webview_plugin());
  for (auto& p : impl_->plugins) plugins.push_back(std::move(p));
  impl_->plugins.clear();

  auto core = std::make_unique<AppCore>(std::move(context), std::move(plugins),
                                        std::move(impl_->invoke), std::move(impl_->setup));
  // Plugins read the settings while they initialise.
  core->manage(std::make_shared<Settings>(std::move(impl_->settings)));
  // On failure the core is destroyed on return, along with the plugins and hooks already moved out
  // of the builder.
  if (auto r = core->initialize_plugins(); !r) return std::unexpected(r.error());
  auto impl = std::make_unique<App::Impl>();
  impl->core = std::move(core);
  return App(std::move(impl));
}

App::App(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
App::~App() = default;

int App::run(RunEventHandler on_event) { return impl_->core->run(std::move(on_event)); }

// The core lives on the heap, so this reference survives a move of the App but not the end of its
// final owner.
AppHandle& App::handle() { return *impl_->core; }

}  // namespace shell
