#pragma once
// The application handle and call recorders for dispatcher tests.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "fake_app.h"
#include "shell/invocation.h"

namespace ulmio::testing {

// Tasks wait in a queue until the test drains them on a worker thread, so a test sees what the
// dispatcher did before and inside the task. Posts run at once; the folders do not exist.
inline FakeAppOptions dispatch_app() {
  FakeAppOptions options;
  options.app_data_dir = "/nonexistent-app-data";
  options.executable_dir = "/nonexistent-bin";
  options.tasks = FakeAppOptions::Tasks::queued;
  options.posts = FakeAppOptions::Posts::inline_run;
  options.creates_windows = false;
  return options;
}

// The answer a call received, if any.
struct Answer {
  bool ok = false;
  shell::Json value;
};

struct RecordedCall {
  shell::Invocation call;
  std::shared_ptr<std::optional<Answer>> answer = std::make_shared<std::optional<Answer>>();
};

inline RecordedCall make_call(std::string command, shell::Json payload, bool raw = false) {
  RecordedCall r;
  r.call.command = std::move(command);
  r.call.payload = std::move(payload);
  r.call.payload_is_raw = raw;
  if (raw) r.call.raw_body = "\x01\x02 not json";
  r.call.window_label = "main";
  auto answer = r.answer;
  r.call.responder = shell::Responder([answer](bool ok, shell::Json value) {
    *answer = Answer{ok, std::move(value)};
  });
  return r;
}

}  // namespace ulmio::testing
