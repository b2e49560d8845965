/*
 * Implements the application interface with no event loop: work that is posted or spawned runs
 * inside the call, and events are dropped. Shared state is kept as one value for each type, behind
 * a lock, so it can be stored and fetched from several threads.
 */
#pragma once
// A stand-in application for the browser client's tests: data and executable folders in the
// build tree, and the shared-state slots; everything that needs a window does nothing.
#include <filesystem>
#include <map>
#include <mutex>

#include "shell/app.h"

namespace browser_test {

class FakeApp final : public shell::AppHandle {
 public:
  FakeApp(std::filesystem::path data_dir, std::filesystem::path exe_dir)
      : data_dir_(std::move(data_dir)), exe_dir_(std::move(exe_dir)) {}

  // Runs the function before returning, so a caller must not hold a lock that the function takes.
  void post(std::function<void()> fn) override { fn(); }
  void spawn_task(std::function<void()> fn) override { fn(); }
  // Takes callers down their background-thread path, even though the work runs on the calling
  // thread.
  bool on_main_thread() const override { return false; }
  void emit(std::string_view, const shell::Json&) override {}
  void emit_to(std::string_view, std::string_view, const shell::Json&) override {}
  const shell::AppContext& context() const override { return context_; }
  std::filesystem::path app_data_dir() const override { return data_dir_; }
  std::filesystem::path executable_dir() const override { return exe_dir_; }
  void request_exit(int) override {}
  shell::Window* window(std::string_view) override { return nullptr; }
  std::vector<shell::Window*> windows() override { return {}; }
  std::expected<shell::Window*, std::string> create_window(const shell::WindowConfig&) override {
    return std::unexpected(std::string("no windows in tests"));
  }

 protected:
  void put_state(std::type_index type, std::shared_ptr<void> value) override {
    std::lock_guard lock(mutex_);
    // A second value of the same type replaces the first.
    state_[type] = std::move(value);
  }
  std::shared_ptr<void> get_state(std::type_index type) const override {
    std::lock_guard lock(mutex_);
    auto it = state_.find(type);
    // Null means that nothing was stored for this type. The returned pointer shares ownership, so
    // the value outlives a later replacement.
    return it == state_.end() ? nullptr : it->second;
  }

 private:
  std::filesystem::path data_dir_, exe_dir_;
  shell::AppContext context_;
  mutable std::mutex mutex_;
  std::map<std::type_index, std::shared_ptr<void>> state_;
};

}  // namespace browser_test
