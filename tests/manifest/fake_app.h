/*
 * Lets a test call a plugin's commands without a window system and then look at what the plugin
 * did. A test creates a FakeApp, whose real application context supplies the permission checker,
 * and passes it with a plugin to call or call_async. The command goes through that checker first
 * and reaches the plugin only if admitted, with a responder that completes a future. Emitted
 * events, requested exit codes and window changes stay on the fake objects for the test to
 * inspect.
 */
#pragma once
// A display-free application handle for driving plugins in tests: tasks run on threads of their
// own, posts run at once, state and events are kept in memory, and calls are answered through a
// responder whose answer the test waits for.
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <typeindex>
#include <vector>

#include "context/context.h"
#include "shell/app.h"
#include "shell/plugin.h"

namespace ulmio::testing {

// Window operations only change fields, which are public so that a test can set up a state
// beforehand and read the result afterwards.
class FakeWindow final : public shell::Window {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  void show() override { geometry_.visible = true; }
  void hide() override { geometry_.visible = false; }
  // Only records the request: the window stays in FakeApp's list, and looking up its label still
  // finds it.
  void close() override { closed = true; }
  void set_position(int x, int y) override {
    geometry_.x = x;
    geometry_.y = y;
  }
  void set_size(int width, int height) override {
    geometry_.width = width;
    geometry_.height = height;
  }
  shell::WindowGeometry geometry() const override { return geometry_; }
  void start_dragging() override { ++drags; }
  void toggle_maximize() override { geometry_.maximized = !geometry_.maximized; }
  std::string title() const override { return "Ulmio"; }

  // Filled by position, so the field order of shell::WindowGeometry decides where each value goes;
  // reordering that struct changes this starting state.
  shell::WindowGeometry geometry_{10, 20, 640, 900, 1.0, false, true, true};
  int drags = 0;
  bool closed = false;

 private:
  std::string label_;
};

class FakeApp final : public shell::AppHandle {
 public:
  explicit FakeApp(std::filesystem::path data_dir = {}) : data_dir_(std::move(data_dir)) {
    // Built without assets. If the build fails, no error is raised here and context_ stays
    // default-constructed.
    auto ctx = ulmio::context::build_context(nullptr);
    if (ctx) context_ = std::move(*ctx);
    // Whichever thread constructs the object counts as the main thread, so on_main_thread is false
    // inside spawned tasks.
    main_thread_ = std::this_thread::get_id();
  }
  // Tasks are joined before the members go away, because destroying a std::thread that is still
  // joinable terminates the process.
  ~FakeApp() override { drain(); }

  // Runs fn on the calling thread before returning. Posting from a task therefore does not move
  // the work to the main thread.
  void post(std::function<void()> fn) override { fn(); }
  void spawn_task(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    tasks_.emplace_back(std::move(fn));
  }
  bool on_main_thread() const override { return std::this_thread::get_id() == main_thread_; }
  void emit(std::string_view event, const shell::Json& payload) override {
    std::lock_guard lock(mutex_);
    // The empty target marks a broadcast and tells it apart from an emit_to event, which stores
    // the window's label.
    events.push_back({"", std::string(event), payload});
  }
  void emit_to(std::string_view label, std::string_view event,
               const shell::Json& payload) override {
    std::lock_guard lock(mutex_);
    events.push_back({std::string(label), std::string(event), payload});
  }
  const shell::AppContext& context() const override { return context_; }
  std::filesystem::path app_data_dir() const override { return data_dir_; }
  std::filesystem::path executable_dir() const override { return data_dir_; }
  void request_exit(int code) override { exit_code = code; }
  // Gives null for an unknown label and the first match if a label occurs twice. Windows are held
  // by unique_ptr and not removed, so the pointer stays valid as more are added.
  shell::Window* window(std::string_view label) override {
    for (auto& w : windows_) {
      if (w->label() == label) return w.get();
    }
    return nullptr;
  }
  std::vector<shell::Window*> windows() override {
    std::vector<shell::Window*> out;
    for (auto& w : windows_) out.push_back(w.get());
    return out;
  }
  // Takes only the label from the config; size, title and the rest are ignored, and the new window
  // starts with FakeWindow's own geometry.
  std::expected<shell::Window*, std::string> create_window(const shell::WindowConfig& c) override {
    windows_.push_back(std::make_unique<FakeWindow>(c.label));
    return windows_.back().get();
  }
  // Returns the concrete type, giving tests access to drags, closed and geometry_, which
  // shell::Window does not offer.
  FakeWindow& add_window(std::string label) {
    windows_.push_back(std::make_unique<FakeWindow>(std::move(label)));
    return *windows_.back();
  }

  void drain() {
    std::lock_guard lock(mutex_);
    for (auto& t : tasks_) {
      if (t.joinable()) t.join();
    }
    tasks_.clear();
  }

  struct Event {
    std::string target;
    std::string name;
    shell::Json payload;
  };
  std::vector<Event> events;
  std::optional<int> exit_code;

 protected:
  void put_state(std::type_index t, std::shared_ptr<void> v) override {
    std::lock_guard lock(mutex_);
    // A second value of the same type replaces the first.
    state_[t] = std::move(v);
  }
  std::shared_ptr<void> get_state(std::type_index t) const override {
    std::lock_guard lock(mutex_);
    auto it = state_.find(t);
    return it == state_.end() ? nullptr : it->second;
  }

 private:
  std::filesystem::path data_dir_;
  shell::AppContext context_;
  std::thread::id main_thread_;
  // Mutable because get_state is const but still has to lock it.
  mutable std::mutex mutex_;
  std::vector<std::thread> tasks_;
  std::map<std::type_index, std::shared_ptr<void>> state_;
  std::vector<std::unique_ptr<FakeWindow>> windows_;
};

// Three outcomes: handled false means the plugin does not know the command, handled without ok
// means a refusal or an error, and both true means value is the result.
struct Answer {
  bool handled = false;  // the plugin knows the command
  bool ok = false;
  shell::Json value;
  // A string comes back without JSON quotes, so tests can compare the plain message; other values
  // are given as JSON text.
  std::string error() const { return value.is_string() ? value.get<std::string>() : value.dump(); }
};

// Calls "plugin:PLUGIN|COMMAND" as window `window` would: through the application's permission
// checker (a refusal is the answer) and then the plugin. The future holds the answer.
inline std::shared_future<Answer> call_async(shell::Plugin& plugin, FakeApp& app,
                                             std::string_view command,
                                             shell::Json payload = shell::Json::object(),
                                             std::string window = "main") {
  // Shared, because the responder and this function both need the promise, and a plugin may answer
  // from a task after this function has returned.
  auto promise = std::make_shared<std::promise<Answer>>();
  std::shared_future<Answer> future = promise->get_future().share();
  auto admitted = app.context().permissions->admit(window, plugin.name(), command);
  if (!admitted) {
    // A refusal counts as handled, with the checker's message as the value, and the plugin is not
    // called.
    promise->set_value(Answer{true, false, admitted.error()});
    return future;
  }
  shell::Invocation inv;
  inv.command = "plugin:" + plugin.name() + "|" + std::string(command);
  inv.payload = std::move(payload);
  inv.window_label = window;
  inv.admission = std::move(*admitted);
  // A promise takes one value only, so a plugin that answers twice makes set_value throw
  // std::future_error.
  inv.responder = shell::Responder([promise](bool ok, shell::Json v) {
    promise->set_value(Answer{true, ok, std::move(v)});
  });
  // False means the command is unknown and the responder was not used, so the default Answer, with
  // handled false, is supplied here.
  if (!plugin.handle(app, command, inv)) promise->set_value(Answer{});
  return future;
}

// The same, waiting for the answer.
inline Answer call(shell::Plugin& plugin, FakeApp& app, std::string_view command,
                   shell::Json payload = shell::Json::object(), std::string window = "main") {
  auto future = call_async(plugin, app, command, std::move(payload), std::move(window));
  // A generous guard so that a lost answer fails the test instead of hanging it.
  if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    // Reported as handled but not ok, so a lost answer looks different from an unknown command.
    return Answer{true, false, "no answer"};
  }
  return future.get();
}

}  // namespace ulmio::testing
