#pragma once
// The running application as plugins, hooks and command bodies see it.
#include <any>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "shell/context.h"
#include "shell/json.h"

namespace shell {

struct WindowGeometry {
  int x = 0, y = 0;           // outer position, physical pixels
  int width = 0, height = 0;  // inner size, logical points
  double scale_factor = 1.0;
  bool maximized = false;
  bool visible = false;
  bool focused = false;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  // Main thread only.
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void close() = 0;
  virtual void set_position(int x, int y) = 0;
  virtual void set_size(int width, int height) = 0;  // inner size, logical points
  virtual WindowGeometry geometry() const = 0;
  virtual void start_dragging() = 0;
  virtual void toggle_maximize() = 0;
  virtual std::string title() const = 0;
  // Called on the main thread with the new outer position (physical pixels) whenever the window
  // has moved, whatever moved it. One handler per window; a new one replaces the old. The
  // handlers are taken by value because the windows that keep one move it in; a window without
  // them ignores it.
  // NOLINTNEXTLINE(performance-unnecessary-value-param)
  virtual void set_move_handler(std::function<void(int x, int y)> handler) { (void)handler; }
  // Called on the main thread whenever the window's size, position or maximised state may have
  // changed (read geometry() for the new values). One handler per window; a new one replaces
  // the old.
  // NOLINTNEXTLINE(performance-unnecessary-value-param)
  virtual void set_geometry_handler(std::function<void()> handler) { (void)handler; }
};

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // --- any thread ---
  virtual void post(std::function<void()> fn) = 0;        // run on the main thread
  virtual void spawn_task(std::function<void()> fn) = 0;  // run on the worker pool
  virtual bool on_main_thread() const = 0;
  // Events to pages: to every window, or to the window with `label`.
  virtual void emit(std::string_view event, const Json& payload) = 0;
  virtual void emit_to(std::string_view label, std::string_view event, const Json& payload) = 0;
  virtual const AppContext& context() const = 0;
  // $XDG_DATA_HOME/<identifier>, created 0700 on first use.
  virtual std::filesystem::path app_data_dir() const = 0;
  // Directory of the running executable (helper programs live beside it).
  virtual std::filesystem::path executable_dir() const = 0;
  virtual void request_exit(int code) = 0;

  // --- main thread only ---
  virtual Window* window(std::string_view label) = 0;
  virtual std::vector<Window*> windows() = 0;
  virtual std::expected<Window*, std::string> create_window(const WindowConfig& config) = 0;

  // Shared state between plugins and command bodies, one value per type (like a service
  // locator for the few process-wide objects: the file-access scope, stores).
  template <class T>
  void manage(std::shared_ptr<T> value) {
    put_state(std::type_index(typeid(T)), std::move(value));
  }
  template <class T>
  std::shared_ptr<T> state() const {
    return std::static_pointer_cast<T>(get_state(std::type_index(typeid(T))));
  }

 protected:
  virtual void put_state(std::type_index, std::shared_ptr<void>) = 0;
  virtual std::shared_ptr<void> get_state(std::type_index) const = 0;
};

// The helper program `name` ("brixel") as the child-process facility finds it: declared among
// the context's helper programs (an entry such as "binaries/brixel") and present as a regular
// file beside the executable. The error says which is missing: "helper program `brixel` is not
// declared", "<path>: No such file or directory", "<path>: not a regular file".
std::expected<std::filesystem::path, std::string> helper_program(const AppHandle& app,
                                                                 std::string_view name);

}  // namespace shell
