#pragma once
// Start-up and lifecycle of ulmio-app. The sequence runs against a narrow builder interface so
// that its order and its failure handling are checked without a display.
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/builder.h"
#include "shell/context.h"
#include "shell/plugin.h"
#include "shell/run_event.h"

namespace ulmio::app {

// Assembles the application, runs its event loop and returns the process exit status. Reads
// no command-line option and no environment.
int run();

// The builder as start-up uses it; ShellAssembly forwards to shell::Builder and shell::App.
class Assembly {
 public:
  virtual ~Assembly() = default;
  virtual void setup(shell::SetupHook hook) = 0;
  virtual void plugin(std::unique_ptr<shell::Plugin> plugin) = 0;
  virtual void invoke_handler(shell::InvokeHandler handler) = 0;
  // Initialises the plugins in registration order; the first failure is the error.
  virtual std::expected<void, std::string> build(shell::AppContext context) = 0;
  virtual int run(shell::RunEventHandler on_event) = 0;
};

// The build's settings as the shell takes them: trusted certificate, automation.
shell::Settings shell_settings();

// The real shell's builder, handed the build's settings.
class ShellAssembly final : public Assembly {
 public:
  ShellAssembly();
  ~ShellAssembly() override;
  void setup(shell::SetupHook hook) override;
  void plugin(std::unique_ptr<shell::Plugin> plugin) override;
  void invoke_handler(shell::InvokeHandler handler) override;
  std::expected<void, std::string> build(shell::AppContext context) override;
  int run(shell::RunEventHandler on_event) override;

 private:
  shell::Builder builder_;
  std::unique_ptr<shell::App> app_;
};

using PluginFactory = std::function<std::unique_ptr<shell::Plugin>()>;
// Builds the compiled-in application context; runs on the context thread. An error or an
// exception ends the process with status 101.
using ContextFactory = std::function<std::expected<shell::AppContext, std::string>()>;

struct StartupParts {
  shell::SetupHook setup;
  std::vector<PluginFactory> plugins;  // registered in this order
  shell::InvokeHandler invoke;
  ContextFactory make_context;
  shell::RunEventHandler on_run_event;
};

// The parts of ulmio-app: the hooks bound to the browser client, the thirteen plugins in
// registration order (the sign-in plugin last), the own-command dispatcher and the generated
// context over the embedded web UI.
StartupParts standard_parts();

// The start-up sequence after the builder exists: setup hook, plugins, invoke handler,
// context, build, event loop. A failed build prints its error and returns 1; the loop's exit
// status is returned otherwise.
int start(Assembly& assembly, StartupParts parts);

// Runs `make_context` on a thread of its own with an 8 MiB stack and waits for it. A thread
// that cannot be created aborts start-up; a failure inside writes one line to stderr and exits
// the process with status 101.
shell::AppContext build_context_on_thread(const ContextFactory& make_context);

// The setup hook: initialises the browser client once the main window exists; a failure is
// one line on stderr ("browser sidecar init failed: …") and start-up goes on.
using BrowserInit = std::function<std::expected<void, std::string>(shell::AppHandle&)>;
shell::SetupHook make_setup_hook(BrowserInit browser_init);

// The run-event callback: on an exit request starts the browser session's close without
// waiting for it; never holds the exit back. Every other event is left to the shell.
using BrowserShutdown = std::function<void(shell::AppHandle&)>;
shell::RunEventHandler make_run_event_handler(BrowserShutdown browser_shutdown);

inline constexpr std::size_t kContextThreadStack = 8u * 1024 * 1024;

}  // namespace ulmio::app
