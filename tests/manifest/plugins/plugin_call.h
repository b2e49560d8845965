#pragma once
// Plugins driven as the application drives them: an application handle with the real context
// (permissions included), and calls answered through a responder whose answer the test waits for.
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "fake_app.h"
#include "manifest/manifest.h"
#include "shell/plugin.h"

namespace ulmio::testing {

// Tasks on threads of their own, posts at once, and both folders at `data_dir`.
inline FakeAppOptions plugin_app(std::filesystem::path data_dir = {}) {
  FakeAppOptions options;
  options.app_data_dir = data_dir;
  options.executable_dir = std::move(data_dir);
  options.tasks = FakeAppOptions::Tasks::own_thread;
  options.posts = FakeAppOptions::Posts::inline_run;
  if (auto ctx = ulmio::manifest::build_context(nullptr)) options.context = std::move(*ctx);
  return options;
}

struct Answer {
  bool handled = false;  // the plugin knows the command
  bool ok = false;
  shell::Json value;
  std::string error() const { return value.is_string() ? value.get<std::string>() : value.dump(); }
};

// Calls "plugin:PLUGIN|COMMAND" as window `window` would: through the application's permission
// checker (a refusal is the answer) and then the plugin. The future holds the answer.
inline std::shared_future<Answer> call_async(shell::Plugin& plugin, FakeApp& app,
                                             std::string_view command,
                                             shell::Json payload = shell::Json::object(),
                                             std::string window = "main") {
  auto promise = std::make_shared<std::promise<Answer>>();
  std::shared_future<Answer> future = promise->get_future().share();
  auto admitted = app.context().permissions->admit(window, plugin.name(), command);
  if (!admitted) {
    promise->set_value(Answer{true, false, admitted.error()});
    return future;
  }
  shell::Invocation inv;
  inv.command = "plugin:" + plugin.name() + "|" + std::string(command);
  inv.payload = std::move(payload);
  inv.window_label = window;
  inv.admission = std::move(*admitted);
  inv.responder = shell::Responder([promise](bool ok, shell::Json v) {
    promise->set_value(Answer{true, ok, std::move(v)});
  });
  if (!plugin.handle(app, command, inv)) promise->set_value(Answer{});
  return future;
}

// The same, waiting for the answer.
inline Answer call(shell::Plugin& plugin, FakeApp& app, std::string_view command,
                   shell::Json payload = shell::Json::object(), std::string window = "main") {
  auto future = call_async(plugin, app, command, std::move(payload), std::move(window));
  // A generous guard so that a lost answer fails the test instead of hanging it.
  if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    return Answer{true, false, "no answer"};
  }
  return future.get();
}

}  // namespace ulmio::testing
