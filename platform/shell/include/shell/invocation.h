#pragma once
// One IPC call from a page, and the one-shot responder that answers it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/json.h"

namespace shell {

// Answers an IPC call exactly once. Safe to move to and call from any thread: the answer is
// handed to the main thread by whoever created the responder. A second answer, or an answer
// after the calling window has gone, does nothing.
class Responder {
 public:
  using Sink = std::function<void(bool ok, Json value)>;

  Responder() = default;
  explicit Responder(Sink sink);

  void resolve(Json value) const { finish(true, std::move(value)); }
  // Errors of own and plugin commands are strings; the page receives the text as it stands.
  void reject(std::string error) const { finish(false, Json(std::move(error))); }
  void reject_value(Json error) const { finish(false, std::move(error)); }
  bool answered() const;

 private:
  struct Impl;
  void finish(bool ok, Json value) const;
  std::shared_ptr<Impl> impl_;
};

// What the permission checker admitted for one plugin command: the scope entries (command and
// global scopes together) that the plugin must honour.
struct Admission {
  Json allow = Json::array();
  Json deny = Json::array();
};

// A call that a page sends ahead of another in the same request.
struct AheadCall {
  std::string command;
  Json payload;
  bool operator==(const AheadCall&) const = default;
};

struct Invocation {
  std::string command;          // full name: "open_app" or "plugin:fs|read_dir"
  Json payload;                 // the parsed body; an object for well-formed calls
  bool payload_is_raw = false;  // the body was not JSON (raw bytes)
  std::string raw_body;         // the body as received
  std::string window_label;     // the calling window, from the web view (never from the page)
  Admission admission;          // filled for plugin commands by the permission checker
  Responder responder;
  // Run before this call, in order, each answered in place; their answers are dropped.
  std::vector<AheadCall> ahead;
};

}  // namespace shell
