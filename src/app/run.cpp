/*
 * Puts the application together and runs it, keeping the order of the steps apart from what fills
 * them. standard_parts gathers the hooks, plugin factories, command handler and context factory;
 * start feeds them to an Assembly, and ShellAssembly passes them to the real builder. The context
 * is made on a thread that is joined before the build begins. Failures differ by stage: a failed
 * browser init is reported and passed over, a failed build returns 1, and a failed context ends
 * the process on the spot.
 */
#include "app/run.h"

#include <pthread.h>

#include <ulmio/settings.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>

#include "app/invoke_handler.h"
#include "browser/commands.h"
#include "manifest/manifest.h"
#include "shell/plugins.h"
#include "signin/clerk_plugin.h"

#if __has_include("web_assets.h")
#include "web_assets.h"
#define ULMIO_HAVE_WEB_ASSETS 1
#endif

namespace ulmio::app {
namespace {

// Whether the generated header exists is settled at compile time. Without it the table is empty,
// but the pointer is still not null.
std::shared_ptr<const shell::AssetTable> embedded_assets() {
#ifdef ULMIO_HAVE_WEB_ASSETS
  return std::make_shared<const shell::AssetTable>(web::embedded_assets());
#else
  return std::make_shared<const shell::AssetTable>();
#endif
}

// A failure text on one line of stderr, whatever the text holds.
std::string one_line(std::string text) {
  // Each line break becomes one space, so the length stays the same: "a\r\nb" turns into "a", two
  // spaces and "b".
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// Passed between the starting thread and the context thread without a lock: the starter fills
// `make` before the thread exists and reads the results only after joining it.
struct ContextJob {
  const ContextFactory* make = nullptr;
  std::optional<shell::AppContext> context;
  std::string failure;
};

void* context_thread_main(void* arg) {
  auto& job = *static_cast<ContextJob*>(arg);
  // Nothing may unwind out of the thread: an exception is the same failure as an error.
  try {
    auto built = (*job.make)();
    if (built) {
      job.context = std::move(*built);
    } else {
      job.failure = built.error();
    }
  } catch (const std::exception& e) {
    job.failure = e.what();
  } catch (...) {
    job.failure = "unknown exception";
  }
  // An error or exception may carry an empty text. After this line either the context is set or
  // the failure has something to print.
  if (!job.context && job.failure.empty()) job.failure = "no context";
  return nullptr;
}

}  // namespace

// --- the shell behind the assembly ---------------------------------------------------------

shell::Settings shell_settings() {
  shell::Settings s;
  s.extra_trusted_ca = settings::extra_trusted_ca;
  s.trusted_ca_origins = {settings::service_base_url, settings::auth_frontend_origin};
  s.webdriver_automation = settings::webdriver_automation;
  s.automation_window = "main";
  s.also_automated_windows = {"companion"};
  return s;
}

// The settings go in at construction, so the builder has them before any start-up step reaches it.
ShellAssembly::ShellAssembly() { builder_.settings(shell_settings()); }
ShellAssembly::~ShellAssembly() = default;

void ShellAssembly::setup(shell::SetupHook hook) { builder_.setup(std::move(hook)); }

void ShellAssembly::plugin(std::unique_ptr<shell::Plugin> plugin) {
  builder_.plugin(std::move(plugin));
}

void ShellAssembly::invoke_handler(shell::InvokeHandler handler) {
  builder_.invoke_handler(std::move(handler));
}

std::expected<void, std::string> ShellAssembly::build(shell::AppContext context) {
  auto app = builder_.build(std::move(context));
  if (!app) return std::unexpected(app.error());
  // The app exists only after a successful build, which is what run() tests.
  app_ = std::make_unique<shell::App>(std::move(*app));
  return {};
}

int ShellAssembly::run(shell::RunEventHandler on_event) {
  // Without a built app the status is 1 and `on_event` is never called.
  return app_ ? app_->run(std::move(on_event)) : 1;
}

// --- hooks --------------------------------------------------------------------------------

shell::SetupHook make_setup_hook(BrowserInit browser_init) {
  return
      [init = std::move(browser_init)](shell::AppHandle& app) -> std::expected<void, std::string> {
        // The browser commands answer with the client's own error later; the window stays up.
        if (auto r = init(app); !r) {
          std::string line = "browser sidecar init failed: " + r.error() + "\n";
          // The line is put together first and written by one call, which holds the stream's lock,
          // so another thread's output through the same stream cannot land in the middle.
          std::fputs(line.c_str(), stderr);
        }
        return {};
      };
}

shell::RunEventHandler make_run_event_handler(BrowserShutdown browser_shutdown) {
  return [shutdown = std::move(browser_shutdown)](shell::AppHandle& app,
                                                  const shell::RunEvent& event) {
    if (event.kind == shell::RunEventKind::exit_requested) shutdown(app);
  };
}

// --- start-up -----------------------------------------------------------------------------

shell::AppContext build_context_on_thread(const ContextFactory& make_context) {
  ContextJob job;
  job.make = &make_context;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextThreadStack);
  pthread_t thread;
  // The thread works on this function's local `job` and the caller's factory by address. Both stay
  // valid because the function does not return before the join.
  int rc = pthread_create(&thread, &attr, context_thread_main, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // pthread_create returns its error number instead of setting errno, so `rc` is what gets
    // translated.
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(rc));
    std::abort();
  }
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::string line =
        "the generated application context panicked during creation: " + one_line(job.failure) +
        "\n";
    std::fputs(line.c_str(), stderr);
    // _Exit skips exit handlers and static destructors, and it does not flush the streams with
    // glibc, so all of them are flushed by hand first.
    std::fflush(nullptr);
    std::_Exit(101);
  }
  return std::move(*job.context);
}

StartupParts standard_parts() {
  StartupParts parts;
  parts.setup = make_setup_hook([](shell::AppHandle& app) { return browser::init(app); });
  // These are factories, not plugins: nothing is constructed until start() calls them one after
  // another. Changing the order here changes the order of registration, and with it the order of
  // initialisation.
  parts.plugins = {
      shell::plugins::make_shell_plugin,
      shell::plugins::make_window_state_plugin,
      shell::plugins::make_fs_plugin,
      shell::plugins::make_persisted_scope_plugin,
      shell::plugins::make_process_plugin,
      shell::plugins::make_positioner_plugin,
      shell::plugins::make_os_plugin,
      shell::plugins::make_clipboard_plugin,
      shell::plugins::make_notification_plugin,
      shell::plugins::make_opener_plugin,
      shell::plugins::make_http_plugin,
      shell::plugins::make_store_plugin,
      [] {
        return signin::ClerkPluginBuilder()
            .publishable_key(settings::publishable_key)
            .with_shell_store()
            .build();
      },
  };
  parts.invoke = invoke_handler;
  // The asset table is made inside the factory, so that work also happens on the context thread
  // and not while the parts are gathered.
  parts.make_context = [] { return manifest::build_context(embedded_assets()); };
  parts.on_run_event =
      make_run_event_handler([](shell::AppHandle& app) { browser::shutdown_blocking(app); });
  return parts;
}

int start(Assembly& assembly, StartupParts parts) {
  // The hook is installed first; it runs only once the loop is ready and "main" exists.
  assembly.setup(std::move(parts.setup));
  // Each plugin is handed over as soon as it is made, so the assembly owns it before the next
  // factory runs.
  for (const auto& make_plugin : parts.plugins) assembly.plugin(make_plugin());
  assembly.invoke_handler(std::move(parts.invoke));
  // No error comes back from this call: when the context cannot be made, the process has already
  // ended inside it.
  auto context = build_context_on_thread(parts.make_context);
  if (auto built = assembly.build(std::move(context)); !built) {
    // No window has been created: the loop never started.
    std::string line = "error while building the application: " + one_line(built.error()) + "\n";
    std::fputs(line.c_str(), stderr);
    return 1;
  }
  return assembly.run(std::move(parts.on_run_event));
}

int run() {
  // The assembly owns the app and lives on this stack frame, so it is destroyed only after start()
  // has returned its status.
  ShellAssembly assembly;
  return start(assembly, standard_parts());
}

}  // namespace ulmio::app
