#pragma once
// Shared pieces of the standard plugins: reading call arguments with the shell's readers and
// argument error (shell/arguments.h, the same as for the application's own commands), and running a
// command body on the worker pool with its answer sent through the responder.
#include <cstdint>
#include <exception>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/app.h"
#include "shell/invocation.h"

namespace shell::plugins::support {

using Result = std::expected<Json, std::string>;

// "invalid args `KEY` for command `CMD`: REASON"
std::string arg_error(std::string_view command, std::string_view key, std::string_view reason);

// The member `key` of the call's payload; nullptr when absent or null.
const Json* member(const Json& payload, std::string_view key);

// Readers of one argument. `command` names the command in the error text.
class Args {
 public:
  Args(const Invocation& call, std::string_view command)
      : payload_(call.payload), command_(command) {}
  Args(const Json& payload, std::string_view command) : payload_(payload), command_(command) {}

  std::expected<std::string, std::string> string(std::string_view key) const;
  std::expected<std::optional<std::string>, std::string> optional_string(
      std::string_view key) const;
  std::expected<std::optional<bool>, std::string> optional_bool(std::string_view key) const;
  std::expected<std::uint64_t, std::string> u64(std::string_view key) const;
  std::expected<std::optional<double>, std::string> optional_number(std::string_view key) const;
  // A nested object (absent or null reads as an empty object).
  std::expected<Json, std::string> optional_object(std::string_view key) const;
  std::expected<std::vector<std::string>, std::string> string_list(std::string_view key) const;
  // Absent or null reads as an empty list.
  std::expected<std::vector<std::string>, std::string> optional_string_list(
      std::string_view key) const;

 private:
  // A reader's answer, its reason put into the argument error for `key`.
  template <class T>
  std::expected<T, std::string> with_key(std::string_view key,
                                         std::expected<T, std::string> read) const {
    if (!read) return std::unexpected(arg_error(command_, key, read.error()));
    return read;
  }
  std::expected<const Json*, std::string> required(std::string_view key) const;
  const Json& payload_;
  std::string command_;
};

// Answers the call with the result of `body`; an escaping exception becomes its message.
template <class Body>
void answer(const Responder& responder, Body&& body) {
  try {
    Result r = std::forward<Body>(body)();
    if (r) {
      responder.resolve(std::move(*r));
    } else {
      responder.reject(std::move(r.error()));
    }
  } catch (const std::exception& e) {
    responder.reject(e.what());
  } catch (...) {
    responder.reject("unexpected failure");
  }
}

// Runs `body` on the worker pool and answers the call from there.
template <class Body>
void answer_in_task(AppHandle& app, const Invocation& call, Body body) {
  app.spawn_task(
      [responder = call.responder, body = std::move(body)]() mutable { answer(responder, body); });
}

}  // namespace shell::plugins::support
