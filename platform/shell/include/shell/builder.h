#pragma once
// Assembling and running the application. No GTK or WebKit type appears here.
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "shell/app.h"
#include "shell/context.h"
#include "shell/invocation.h"
#include "shell/plugin.h"
#include "shell/run_event.h"
#include "shell/settings.h"

namespace shell {

using SetupHook = std::function<std::expected<void, std::string>(AppHandle&)>;
// Returns false when the command is not its own (the shell answers "Command NAME not found").
using InvokeHandler = std::function<bool(AppHandle&, Invocation&)>;
using RunEventHandler = std::function<void(AppHandle&, const RunEvent&)>;

class App {
 public:
  App(App&&) noexcept;
  App& operator=(App&&) noexcept;
  ~App();
  // Runs the event loop until the exit; returns the process exit status.
  int run(RunEventHandler on_event);
  AppHandle& handle();

 private:
  friend class Builder;
  struct Impl;
  explicit App(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

class Builder {
 public:
  Builder();
  Builder(Builder&&) noexcept;
  ~Builder();
  Builder& setup(SetupHook hook);
  Builder& plugin(std::unique_ptr<Plugin> plugin);
  Builder& invoke_handler(InvokeHandler handler);
  // The application's settings for the shell; without this call the defaults of `Settings`.
  Builder& settings(Settings settings);
  // Initialises the plugins in registration order; the first failure stops the build with
  // "failed to initialize plugin `NAME`: …".
  std::expected<App, std::string> build(AppContext context);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace shell
