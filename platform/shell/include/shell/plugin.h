#pragma once
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "shell/invocation.h"
#include "shell/run_event.h"

namespace shell {

class AppHandle;

// A shell plugin: commands reached as "plugin:NAME|command", optional page scripts injected
// into every page before its own scripts, and run events.
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string name() const = 0;
  // Runs on the main thread while the application is built, in registration order.
  virtual std::expected<void, std::string> initialize(AppHandle&) { return {}; }
  // Scripts injected into every page at document start.
  virtual std::vector<std::string> page_scripts() const { return {}; }
  // Handles `command` (without the "plugin:NAME|" prefix). Runs on the main thread; long work
  // goes to AppHandle::spawn_task and answers through the responder from there. Returns false
  // when the plugin has no such command (the shell then answers "Command … not found").
  virtual bool handle(AppHandle& app, std::string_view command, Invocation& call) = 0;
  virtual void on_run_event(AppHandle&, const RunEvent&) {}
};

}  // namespace shell
