#pragma once
// A display-free application handle for native tests. Each test picks how work runs, because
// what a test can observe depends on it: tasks inline, on threads of their own, or queued until
// the test drains them; posts inline or queued until the test runs them. Emits, exit requests
// and shared state are kept in memory; windows are FakeWindows, or refused.
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <typeindex>
#include <utility>
#include <vector>

#include "shell/app.h"

namespace ulmio::testing {

class FakeWindow final : public shell::Window {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  void show() override { geometry_.visible = true; }
  void hide() override { geometry_.visible = false; }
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
  void set_geometry_handler(std::function<void()> handler) override {
    geometry_handler = std::move(handler);
  }

  shell::WindowGeometry geometry_{10, 20, 640, 900, 1.0, false, true, true};
  std::function<void()> geometry_handler;
  int drags = 0;
  bool closed = false;

 private:
  std::string label_;
};

struct FakeAppOptions {
  enum class Tasks {
    inline_run,  // spawn_task runs the task at once, on the caller's thread
    own_thread,  // each task gets a thread; drain() and the destructor join them
    queued,      // tasks wait until drain() runs them on a worker thread
  };
  enum class Posts {
    inline_run,  // post runs the function at once
    queued,      // posts wait for run_posted() or drop_posted()
  };
  std::filesystem::path app_data_dir;
  std::filesystem::path executable_dir;
  Tasks tasks = Tasks::own_thread;
  Posts posts = Posts::inline_run;
  // false: on_main_thread() is always false, as for code that is never called from the loop.
  bool creator_is_main_thread = true;
  // false: create_window refuses, as an application without a display would.
  bool creates_windows = true;
  shell::AppContext context;
};

class FakeApp final : public shell::AppHandle {
 public:
  using Options = FakeAppOptions;
  using Tasks = FakeAppOptions::Tasks;
  using Posts = FakeAppOptions::Posts;

  FakeApp() : FakeApp(Options{}) {}
  explicit FakeApp(Options options) : options_(std::move(options)) {}
  FakeApp(const FakeApp&) = delete;
  FakeApp& operator=(const FakeApp&) = delete;
  // Queued tasks and posts are dropped, as a shutting-down application would; running threads
  // are waited for, so no task outlives what it uses.
  ~FakeApp() override { join_threads(); }

  void post(std::function<void()> fn) override {
    if (options_.posts == Posts::inline_run) return fn();
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(fn));
  }
  void spawn_task(std::function<void()> fn) override {
    switch (options_.tasks) {
      case Tasks::inline_run: return fn();
      case Tasks::own_thread: {
        std::lock_guard lock(mutex_);
        threads_.emplace_back(std::move(fn));
        return;
      }
      case Tasks::queued: {
        std::lock_guard lock(mutex_);
        queued_.push_back(std::move(fn));
        return;
      }
    }
  }
  bool on_main_thread() const override {
    return options_.creator_is_main_thread && std::this_thread::get_id() == main_thread_;
  }
  void emit(std::string_view event, const shell::Json& payload) override {
    std::lock_guard lock(mutex_);
    events.push_back({"", std::string(event), payload});
  }
  void emit_to(std::string_view label, std::string_view event,
               const shell::Json& payload) override {
    std::lock_guard lock(mutex_);
    events.push_back({std::string(label), std::string(event), payload});
  }
  const shell::AppContext& context() const override { return options_.context; }
  std::filesystem::path app_data_dir() const override { return options_.app_data_dir; }
  std::filesystem::path executable_dir() const override { return options_.executable_dir; }
  void request_exit(int code) override { exit_code = code; }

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
  std::expected<shell::Window*, std::string> create_window(const shell::WindowConfig& c) override {
    if (!options_.creates_windows) return std::unexpected(std::string("no windows in tests"));
    windows_.push_back(std::make_unique<FakeWindow>(c.label));
    return windows_.back().get();
  }
  FakeWindow& add_window(std::string label) {
    windows_.push_back(std::make_unique<FakeWindow>(std::move(label)));
    return *windows_.back();
  }

  // Tasks on threads of their own: waits for them all. Queued tasks: runs those queued so far
  // on a worker thread and waits; what they queue in turn waits for the next drain.
  void drain() {
    if (options_.tasks == Tasks::queued) {
      std::deque<std::function<void()>> batch;
      {
        std::lock_guard lock(mutex_);
        batch.swap(queued_);
      }
      std::thread worker([&] {
        for (auto& t : batch) t();
      });
      worker.join();
      return;
    }
    join_threads();
  }
  std::size_t pending_tasks() const {
    std::lock_guard lock(mutex_);
    return queued_.size();
  }

  // Runs what was posted so far; true when something ran.
  bool run_posted() {
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(mutex_);
      batch.swap(posted_);
    }
    for (auto& fn : batch) fn();
    return !batch.empty();
  }
  // Throws away what was posted, as a main loop that shuts down would.
  void drop_posted() {
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(mutex_);
      batch.swap(posted_);
    }
  }
  bool has_posted() const {
    std::lock_guard lock(mutex_);
    return !posted_.empty();
  }

  struct Event {
    std::string target;  // empty: every window
    std::string name;
    shell::Json payload;
  };
  std::vector<Event> events;
  std::optional<int> exit_code;

 protected:
  void put_state(std::type_index type, std::shared_ptr<void> value) override {
    std::lock_guard lock(mutex_);
    state_[type] = std::move(value);
  }
  std::shared_ptr<void> get_state(std::type_index type) const override {
    std::lock_guard lock(mutex_);
    auto it = state_.find(type);
    return it == state_.end() ? nullptr : it->second;
  }

 private:
  // Joins outside the lock, and again while tasks keep starting tasks.
  void join_threads() {
    for (;;) {
      std::vector<std::thread> threads;
      {
        std::lock_guard lock(mutex_);
        threads.swap(threads_);
      }
      if (threads.empty()) return;
      for (auto& t : threads) {
        if (t.joinable()) t.join();
      }
    }
  }

  Options options_;
  std::thread::id main_thread_ = std::this_thread::get_id();
  mutable std::mutex mutex_;
  std::vector<std::thread> threads_;
  std::deque<std::function<void()>> queued_;
  std::deque<std::function<void()>> posted_;
  std::map<std::type_index, std::shared_ptr<void>> state_;
  std::vector<std::unique_ptr<FakeWindow>> windows_;
};

}  // namespace ulmio::testing
