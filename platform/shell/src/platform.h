#pragma once
// The GTK + WebKit side of the running application: main loop, web context with the asset and
// IPC schemes, windows with their web views. Main thread only.
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.h"

namespace shell {

class AppCore;

class Platform {
 public:
  virtual ~Platform() = default;
  // Initialises GTK and the web context; fails without a display.
  static std::expected<std::unique_ptr<Platform>, std::string> start(AppCore& core);

  virtual std::expected<Window*, std::string> create_window(const WindowConfig& config) = 0;
  virtual Window* window(std::string_view label) = 0;
  virtual std::vector<Window*> windows() = 0;
  // Runs `script` in the page of the window `label` (no result).
  virtual void evaluate(std::string_view label, const std::string& script) = 0;
  virtual void run_loop() = 0;
  virtual void quit_loop() = 0;
  virtual void destroy_all_windows() = 0;
};

}  // namespace shell
