/*
 * Holds the application together: it starts the plugins, runs the main loop, routes calls to
 * plugins or the application's own handler, and delivers events to native listeners and pages.
 * Pages are reached on the main thread; other threads get there through post, which queues a
 * callback on the GLib loop, while spawn_task hands work to the pool. The life cycle is driven by
 * run, which starts the platform, makes the windows, calls the setup hook and sends ready. Later
 * begin_exit closes the windows and stops the loop, after which exit is sent and running tasks are
 * awaited.
 */
#include "app_core.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "base/json_text.h"
#include "js_escape.h"
#include "platform.h"
#include "private_folders.h"
#include "web_logic.h"

namespace shell {

namespace fs = std::filesystem;

void PageListeners::add(const std::string& label, const std::string& event, std::uint64_t id) {
  by_window_[label][id] = event;
}

void PageListeners::remove(const std::string& label, std::uint64_t id) {
  if (auto it = by_window_.find(label); it != by_window_.end()) it->second.erase(id);
}

void PageListeners::forget_window(const std::string& label) { by_window_.erase(label); }

bool PageListeners::listens(const std::string& label, std::string_view event) const {
  auto it = by_window_.find(label);
  if (it == by_window_.end()) return false;
  for (const auto& [id, name] : it->second) {
    if (name == event) return true;
  }
  return false;
}

// The constructing thread is taken as the main thread, so the core has to be built on the thread
// that will call run. The listeners are also published as managed state, so they can be found by
// type.
AppCore::AppCore(AppContext context, std::vector<std::unique_ptr<Plugin>> plugins,
                 InvokeHandler invoke, SetupHook setup)
    : context_(std::move(context)),
      plugins_(std::move(plugins)),
      invoke_(std::move(invoke)),
      setup_(std::move(setup)),
      main_thread_(std::this_thread::get_id()),
      pool_(std::make_unique<WorkerPool>(kWorkers, kMaxWorkers)),
      listeners_(std::make_shared<EventListeners>()),
      alive_(std::make_shared<std::atomic<bool>>(true)) {
  manage(listeners_);
}

AppCore::~AppCore() {
  // Cleared first, so callbacks still queued on the GLib loop do nothing instead of using a core
  // that is gone. They share ownership of the flag, so reading it later is valid.
  alive_->store(false);
  // After run() the workers have ended; a core that never ran gives its tasks the same bound.
  pool_->shut_down(kTaskEndBound);
}

// Stops at the first plugin that fails, by result or by exception, and names it in the error;
// later plugins stay uninitialised. This is not called by run itself.
std::expected<void, std::string> AppCore::initialize_plugins() {
  for (auto& plugin : plugins_) {
    std::expected<void, std::string> result;
    try {
      result = plugin->initialize(*this);
    } catch (const std::exception& e) {
      result = std::unexpected(std::string(e.what()));
    } catch (...) {
      result = std::unexpected(std::string("unknown error"));
    }
    if (!result) {
      return std::unexpected("failed to initialize plugin `" + plugin->name() +
                             "`: " + result.error());
    }
  }
  return {};
}

namespace {

// The one place where the process ends without unwinding: tasks still running may hold the
// application, so it must not be destroyed under them.
[[noreturn]] void end_process_with_tasks_running(int code) {
  std::fprintf(stderr, "exiting while tasks still run\n");
  std::fflush(nullptr);
  std::_Exit(code);
}

struct Posted {
  std::function<void()> fn;
  std::shared_ptr<std::atomic<bool>> alive;
};

// Exceptions end here because they must not unwind through GLib's C frames. The data is released
// by free_posted when the source goes, also if it never ran.
gboolean run_posted(gpointer data) {
  auto* posted = static_cast<Posted*>(data);
  if (posted->alive->load()) {
    try {
      posted->fn();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "main-thread task failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "main-thread task failed\n");
    }
  }
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<Posted*>(data); }

}  // namespace

void AppCore::post(std::function<void()> fn) {
  // An idle source on the default context: always deferred (never run inside the caller, even
  // on the main thread), and safe from any thread.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new Posted{std::move(fn), alive_}, free_posted);
}

void AppCore::spawn_task(std::function<void()> fn) { pool_->spawn(std::move(fn)); }

bool AppCore::on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

void AppCore::emit(std::string_view event, const Json& payload) {
  deliver_event(event, payload, "", std::nullopt);
}

void AppCore::emit_to(std::string_view label, std::string_view event, const Json& payload) {
  deliver_event(event, payload, "", label);
}

void AppCore::deliver_event(std::string_view event, const Json& payload, std::string_view source,
                            std::optional<std::string_view> target) {
  // Native listeners are notified at once on the calling thread, so an emit from a worker runs
  // them on that worker.
  listeners_->notify({event, payload, source, target.value_or("")});
  // Pages are reached on the main thread only.
  auto to_pages = [this, name = std::string(event), payload,
                   target = target ? std::optional<std::string>(*target) : std::nullopt]() {
    if (!platform_) return;
    const std::string script =
        event_dispatch_script(base::json::write(Json{{"event", name}, {"payload", payload}}));
    for (Window* w : platform_->windows()) {
      if (target && w->label() != *target) continue;
      if (!page_listeners_.listens(w->label(), name)) continue;
      platform_->evaluate(w->label(), script);
    }
  };
  // On the main thread the scripts are handed to the pages before emit returns. Elsewhere the work
  // is queued, which is why the lambda owns copies of the name, payload and target.
  if (on_main_thread()) {
    to_pages();
  } else {
    post(std::move(to_pages));
  }
}

fs::path AppCore::app_data_dir() const {
  fs::path base;
  // An unset, empty or relative XDG_DATA_HOME falls through to HOME, and an unset or empty HOME to
  // the home folder GLib reports.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute()) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = fs::path(home) / ".local" / "share";
  } else {
    base = fs::path(g_get_home_dir()) / ".local" / "share";
  }
  fs::path dir = base / context_.identity.identifier;
  std::error_code ec;
  if (!fs::exists(dir, ec)) {
    // Parents get the default mode; only the application's own folder is created as 0700, and an
    // existing one is left unchanged here.
    fs::create_directories(base, ec);
    ::mkdir(dir.c_str(), 0700);
  }
  return dir;
}

fs::path AppCore::executable_dir() const {
  std::error_code ec;
  auto exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::current_path(ec);
  return exe.parent_path();
}

void AppCore::request_exit(int code) {
  // Posting makes this callable from any thread and lets the current handler finish first, so the
  // process plugin can answer its call before the windows close.
  post([this, code] { begin_exit(code); });
}

void AppCore::begin_exit(int code) {
  exit_code_ = code;
  RunEvent requested{RunEventKind::exit_requested, nullptr, code};
  // Sent while the windows still exist, so the window-state plugin can sample their geometry. A
  // repeated request sends it again and replaces the exit code, but the teardown below runs once.
  send_run_event(requested);
  if (exiting_) return;
  // Set before the windows go: on_window_destroyed would otherwise see the last one vanish and
  // begin a second exit with code 0.
  exiting_ = true;
  if (platform_) {
    platform_->destroy_all_windows();
    platform_->quit_loop();
  }
}

void AppCore::on_window_destroyed(const std::string& label) {
  page_listeners_.forget_window(label);
  send_run_event({RunEventKind::window_closed, label.c_str(), 0});
  if (!exiting_ && platform_ && platform_->windows().empty()) begin_exit(0);
}

Window* AppCore::window(std::string_view label) {
  return platform_ ? platform_->window(label) : nullptr;
}

std::vector<Window*> AppCore::windows() {
  return platform_ ? platform_->windows() : std::vector<Window*>{};
}

std::expected<Window*, std::string> AppCore::create_window(const WindowConfig& config) {
  if (!platform_) return std::unexpected(std::string("the application is not running"));
  if (!on_main_thread())
    return std::unexpected(std::string("windows are created on the main thread"));
  if (platform_->window(config.label)) {
    return std::unexpected("a window labelled `" + config.label + "` already exists");
  }
  return platform_->create_window(config);
}

void AppCore::put_state(std::type_index type, std::shared_ptr<void> value) {
  std::lock_guard lock(state_mutex_);
  state_[type] = std::move(value);
}

std::shared_ptr<void> AppCore::get_state(std::type_index type) const {
  std::lock_guard lock(state_mutex_);
  auto it = state_.find(type);
  return it == state_.end() ? nullptr : it->second;
}

// Plugins hear an event in list order, then the application's handler does. A throw is logged and
// contained, so one failing plugin does not keep the event from the rest.
void AppCore::send_run_event(const RunEvent& event) {
  for (auto& plugin : plugins_) {
    try {
      plugin->on_run_event(*this, event);
    } catch (...) {
      std::fprintf(stderr, "plugin `%s` failed on a run event\n", plugin->name().c_str());
    }
  }
  if (on_event_) {
    try {
      on_event_(*this, event);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "run event handler failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "run event handler failed\n");
    }
  }
}

void AppCore::dispatch(Invocation call) {
  const std::string name = call.command;
  const Responder responder = call.responder;
  // Calls sent ahead have had their effect before this one is dispatched, whichever of a page's
  // requests arrived first. One that would answer later cannot be ordered: the call is refused.
  for (AheadCall& ahead : std::exchange(call.ahead, {})) {
    Invocation first;
    first.command = std::move(ahead.command);
    first.payload = std::move(ahead.payload);
    first.raw_body = base::json::write(first.payload);
    // The call sent ahead takes the outer call's window label, so a plugin command in it passes
    // the same permission check for that window.
    first.window_label = call.window_label;
    // The answer's content is discarded; what counts is whether one came before dispatch returned.
    // The responder is copied below because the invocation itself is moved away.
    first.responder = Responder([](bool, const Json&) {});
    const Responder answered = first.responder;
    const std::string first_name = first.command;
    dispatch(std::move(first));
    if (!answered.answered()) {
      std::string message = "the call ";
      message.append(first_name).append(" sent ahead of ").append(name);
      message += " was not answered in place";
      responder.reject(message);
      return;
    }
  }
  try {
    // A name that splits into plugin and command does not fall back to the application's handler;
    // when no plugin takes it, it is answered as not found.
    if (auto pc = split_plugin_command(name)) {
      // Permissions first: a window that may not call a command learns nothing from the
      // answer, not even whether such a plugin is registered.
      if (context_.permissions) {
        auto admitted = context_.permissions->admit(call.window_label, pc->plugin, pc->command);
        if (!admitted) {
          responder.reject(admitted.error());
          return;
        }
        call.admission = std::move(*admitted);
      }
      Plugin* target = nullptr;
      for (auto& p : plugins_) {
        if (p->name() == pc->plugin) {
          target = p.get();
          break;
        }
      }
      if (!target) {
        responder.reject("Command " + name + " not found");
        return;
      }
      if (!target->handle(*this, pc->command, call)) {
        responder.reject("Command " + name + " not found");
      }
      return;
    }
    if (!invoke_ || !invoke_(*this, call)) responder.reject("Command " + name + " not found");
  } catch (const std::exception& e) {
    responder.reject(e.what());
  } catch (...) {
    responder.reject("command " + name + " failed");
  }
}

int AppCore::run(RunEventHandler on_event) {
  on_event_ = std::move(on_event);
  // Before the web view's storage and caches are opened in them.
  make_app_folders_private(context_.identity.identifier);
  auto started = Platform::start(*this);
  if (!started) {
    std::fprintf(stderr, "%s\n", started.error().c_str());
    return 1;
  }
  platform_ = std::move(*started);

  int failure = 0;
  // Start-up is queued so that it runs inside the loop. Capturing failure by reference holds
  // because run stays on the stack while the loop runs.
  post([this, &failure] {
    for (const auto& config : context_.windows) {
      if (platform_->window(config.label)) continue;  // already made for an automation session
      if (auto w = create_window(config); !w) {
        std::fprintf(stderr, "failed to create the window `%s`: %s\n", config.label.c_str(),
                     w.error().c_str());
        failure = 1;
        // Marks the exit as under way before the windows are destroyed, so on_window_destroyed
        // does not begin an ordinary one.
        exiting_ = true;
        platform_->destroy_all_windows();
        platform_->quit_loop();
        return;
      }
    }
    if (setup_) {
      std::expected<void, std::string> result;
      try {
        result = setup_(*this);
      } catch (const std::exception& e) {
        result = std::unexpected(std::string(e.what()));
      }
      if (!result) {
        std::fprintf(stderr, "%s\n", result.error().c_str());
        failure = 1;
        exiting_ = true;
        platform_->destroy_all_windows();
        platform_->quit_loop();
        return;
      }
    }
    // Ready comes after the configured windows and the setup hook, so windows made by the hook are
    // there when the window-state plugin restores geometry.
    send_run_event({RunEventKind::ready, nullptr, 0});
  });

  platform_->run_loop();
  // A start-up failure wins: with failure 1 and exit_code_ 0, run returns 1.
  const int code = failure ? failure : exit_code_;
  // Sent after the loop has stopped but while the pool and the platform still exist; the store
  // plugin flushes its stores on this event.
  send_run_event({RunEventKind::exit, nullptr, code});
  // Tasks hold the application by reference: it stays until they end, for a bounded time, and
  // the process ends at once when one outlives that.
  if (!pool_->shut_down(kTaskEndBound)) end_process_with_tasks_running(code);
  platform_.reset();
  // What the web view's processes wrote during the run, with the default umask, once they are
  // gone: they flush storage as they end.
  wait_for_child_processes(std::chrono::seconds(5));
  make_app_folders_private(context_.identity.identifier);
  return code;
}

}  // namespace shell
