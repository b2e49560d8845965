// The "process" plugin: ends or restarts the application.
#include <glib.h>

#include <filesystem>

#include "base/glib_ptr.h"
#include "plugin_support.h"
#include "shell/plugins.h"

namespace shell::plugins {
namespace {

// Starts a new run of this executable, detached; it reads no arguments, so none are passed.
std::expected<void, std::string> start_new_run() {
  std::error_code ec;
  // The link gives the path of the running binary whatever the working directory or the name it
  // was started by.
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected("cannot find the running executable: " + ec.message());
  const std::string path = exe.string();
  // The array only points into path, so path has to stay alive until the spawn call returns.
  gchar* argv[] = {const_cast<gchar*>(path.c_str()), nullptr};
  glib::ErrorPtr error;
  if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                     error.out())) {
    return std::unexpected(std::string(error.message()));
  }
  return {};
}

class ProcessPlugin final : public Plugin {
 public:
  std::string name() const override { return "process"; }

  bool handle(AppHandle& app, std::string_view command, Invocation& call) override {
    if (command == "exit") {
      auto code = support::Args(call, command).optional_number("code");
      if (!code) {
        call.responder.reject(code.error());
        return true;
      }
      // The answer goes out before the exit is requested. A missing code counts as 0, and a
      // fraction is cut off: 3.7 exits with 3.
      call.responder.resolve(nullptr);
      app.request_exit(static_cast<int>(code->value_or(0)));
      return true;
    }
    if (command == "restart") {
      // The new run is started before this one is asked to end, so a failed start leaves the
      // application running and the page gets the reason.
      if (auto started = start_new_run(); !started) {
        call.responder.reject("failed to restart: " + started.error());
        return true;
      }
      call.responder.resolve(nullptr);
      app.request_exit(0);
      return true;
    }
    return false;
  }
};

}  // namespace

std::unique_ptr<Plugin> make_process_plugin() { return std::make_unique<ProcessPlugin>(); }

}  // namespace shell::plugins
