/*
 * Lets a test play both the application and the caller of a command without a window or an event
 * loop. make_call builds an invocation whose responder stores the reply in a shared slot; the test
 * hands it to the dispatcher, looks at the slot and at pending_tasks, then calls run_tasks and
 * looks again. The thread that constructs FakeApp counts as the main thread.
 */
#pragma once
// A stand-in for the running application: tasks wait in a queue until the test runs them on a
// worker thread, so a test sees what the dispatcher did before and inside the task.
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <typeindex>
#include <vector>

#include "shell/app.h"
#include "shell/invocation.h"

namespace ulmio::testing {

class FakeApp final : public shell::AppHandle {
 public:
  FakeApp() : main_(std::this_thread::get_id()) {}

  // Runs the function at once on the calling thread, whichever that is, so nothing posted is left
  // pending.
  void post(std::function<void()> fn) override { fn(); }
  void spawn_task(std::function<void()> fn) override {
    std::lock_guard lock(mu_);
    tasks_.push_back(std::move(fn));
  }
  bool on_main_thread() const override { return std::this_thread::get_id() == main_; }
  void emit(std::string_view, const shell::Json&) override {}
  void emit_to(std::string_view, std::string_view, const shell::Json&) override {}
  const shell::AppContext& context() const override { return context_; }
  std::filesystem::path app_data_dir() const override { return "/nonexistent-app-data"; }
  std::filesystem::path executable_dir() const override { return "/nonexistent-bin"; }
  void request_exit(int) override {}
  shell::Window* window(std::string_view) override { return nullptr; }
  std::vector<shell::Window*> windows() override { return {}; }
  std::expected<shell::Window*, std::string> create_window(const shell::WindowConfig&) override {
    return std::unexpected("no windows in tests");
  }

  std::size_t pending_tasks() {
    std::lock_guard lock(mu_);
    return tasks_.size();
  }
  // Runs every queued task on a worker thread and waits for them.
  void run_tasks() {
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard lock(mu_);
      // Takes the queue out under the lock and runs it without. A task that calls spawn_task would
      // otherwise block on the mutex; what it adds waits for the next run_tasks.
      tasks.swap(tasks_);
    }
    // on_main_thread() is false inside the tasks because of this thread. The join makes their
    // writes visible to the test, so it can read answers without a lock.
    std::thread worker([&] {
      for (auto& t : tasks) t();
    });
    worker.join();
  }

 protected:
  void put_state(std::type_index type, std::shared_ptr<void> value) override {
    std::lock_guard lock(mu_);
    // A second value for the same type replaces the first.
    state_[type] = std::move(value);
  }
  std::shared_ptr<void> get_state(std::type_index type) const override {
    std::lock_guard lock(mu_);
    auto it = state_.find(type);
    return it == state_.end() ? nullptr : it->second;
  }

 private:
  std::thread::id main_;
  shell::AppContext context_;
  mutable std::mutex mu_;
  std::deque<std::function<void()>> tasks_;
  std::map<std::type_index, std::shared_ptr<void>> state_;
};

// The answer a call received, if any.
struct Answer {
  bool ok = false;
  shell::Json value;
};

struct RecordedCall {
  shell::Invocation call;
  // The slot is shared with the responder, so it stays reachable after the call is moved into the
  // dispatcher. An empty optional means no answer so far.
  std::shared_ptr<std::optional<Answer>> answer = std::make_shared<std::optional<Answer>>();
};

inline RecordedCall make_call(std::string command, shell::Json payload, bool raw = false) {
  RecordedCall r;
  r.call.command = std::move(command);
  r.call.payload = std::move(payload);
  r.call.payload_is_raw = raw;
  // The body does not parse as JSON, so code that treats a raw call as JSON is noticed.
  if (raw) r.call.raw_body = "\x01\x02 not json";
  r.call.window_label = "main";
  // Captured by value, so the slot outlives this function. A later answer would overwrite an
  // earlier one.
  auto answer = r.answer;
  r.call.responder = shell::Responder([answer](bool ok, shell::Json value) {
    *answer = Answer{ok, std::move(value)};
  });
  return r;
}

}  // namespace ulmio::testing
