#pragma once
// The running application behind AppHandle: plugins, state, dispatch, events, exit. The GTK and
// WebKit side lives in the Platform (platform.h), created when the loop starts, so building the
// application and dispatching calls work without a display.
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "shell/builder.h"
#include "shell/events.h"
#include "worker_pool.h"

namespace shell {

class Platform;

// Which windows listen to which events; pages tell it through "plugin:event|listen". Main
// thread only.
class PageListeners {
 public:
  void add(const std::string& label, const std::string& event, std::uint64_t id);
  void remove(const std::string& label, std::uint64_t id);
  void forget_window(const std::string& label);
  bool listens(const std::string& label, std::string_view event) const;

 private:
  std::map<std::string, std::map<std::uint64_t, std::string>, std::less<>> by_window_;
};

class AppCore final : public AppHandle {
 public:
  // Task workers: a call that waits on a child or a dialog holds one, so the pool grows while
  // all are busy, up to the bound.
  static constexpr unsigned kWorkers = 16;
  static constexpr unsigned kMaxWorkers = 128;
  // How long the exit waits for running tasks before the process ends without them.
  static constexpr std::chrono::milliseconds kTaskEndBound{5000};

  AppCore(AppContext context, std::vector<std::unique_ptr<Plugin>> plugins, InvokeHandler invoke,
          SetupHook setup);
  ~AppCore() override;

  // Initialises the plugins in order; stops at the first failure.
  std::expected<void, std::string> initialize_plugins();
  int run(RunEventHandler on_event);

  // AppHandle
  void post(std::function<void()> fn) override;
  void spawn_task(std::function<void()> fn) override;
  bool on_main_thread() const override;
  void emit(std::string_view event, const Json& payload) override;
  void emit_to(std::string_view label, std::string_view event, const Json& payload) override;
  const AppContext& context() const override { return context_; }
  std::filesystem::path app_data_dir() const override;
  std::filesystem::path executable_dir() const override;
  void request_exit(int code) override;
  Window* window(std::string_view label) override;
  std::vector<Window*> windows() override;
  std::expected<Window*, std::string> create_window(const WindowConfig& config) override;

  // Routes one IPC call: plugin commands through the permission checker to their plugin, the
  // rest to the invoke handler; answers "Command NAME not found" when nobody takes it. Main
  // thread.
  void dispatch(Invocation call);

  // An event from a page or native code; `source` is the emitting window's label or "".
  void deliver_event(std::string_view event, const Json& payload, std::string_view source,
                     std::optional<std::string_view> target);

  PageListeners& page_listeners() { return page_listeners_; }
  const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }
  // Called by the platform when a window is gone.
  void on_window_destroyed(const std::string& label);

 protected:
  void put_state(std::type_index, std::shared_ptr<void>) override;
  std::shared_ptr<void> get_state(std::type_index) const override;

 private:
  void send_run_event(const RunEvent& event);
  void begin_exit(int code);

  AppContext context_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  InvokeHandler invoke_;
  SetupHook setup_;
  RunEventHandler on_event_;
  std::thread::id main_thread_;
  std::unique_ptr<WorkerPool> pool_;
  mutable std::mutex state_mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> state_;
  std::shared_ptr<EventListeners> listeners_;
  PageListeners page_listeners_;
  std::unique_ptr<Platform> platform_;
  bool exiting_ = false;
  int exit_code_ = 0;
  std::shared_ptr<std::atomic<bool>> alive_;  // cleared when the core goes (late posts do nothing)
};

}  // namespace shell
