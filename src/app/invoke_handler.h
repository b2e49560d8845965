#pragma once
// The dispatcher of the 49 own IPC commands: finds a command by its exact name, reads its
// arguments by their camelCase keys, runs its body at once (sync) or as a task, and answers
// with a JSON value or an error string.
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/args.h"
#include "shell/app.h"
#include "shell/invocation.h"
#include "shell/json.h"

namespace ulmio::app {

enum class RunMode {
  sync,  // runs on the main thread inside the dispatch
  task,  // runs on the shell's worker pool (arguments are read there), unless it never waits
};

using CommandResult = std::expected<shell::Json, std::string>;
// A body gets the arguments in table order and answers the JSON that resolves the call.
using CommandBody = std::function<CommandResult(shell::AppHandle&, const std::vector<ArgValue>&)>;

// Whether a task can wait (on a child, a dialog, the network) or only reads or flips state.
enum class Waits {
  may_wait,
  never,  // answered in the dispatch itself, so it never queues behind waiting tasks
};

// A body that answers later, through the responder (the dispatch does not wait for it).
using ReplyBody =
    std::function<void(shell::AppHandle&, const std::vector<ArgValue>&, const shell::Responder&)>;
struct Command {
  std::string_view name;
  RunMode mode;
  std::vector<ArgSpec> args;  // in the order they are read
  CommandBody body;
  Waits waits = Waits::may_wait;
  ReplyBody replies;  // set in place of `body` by a command that answers later
};

// How the bodies' results answer a call: a text is a JSON string, a null result JSON null, the
// chosen file a string or null when the user cancelled; an error string rejects the call.
namespace results {
CommandResult text(const std::expected<std::string, std::string>& r);
CommandResult null(const std::expected<void, std::string>& r);
CommandResult path_or_null(const std::expected<std::optional<std::string>, std::string>& r);
}  // namespace results

// The 49 own commands, bound to their bodies.
const std::vector<Command>& command_table();

// Dispatches one call against `table` (which must outlive the tasks it starts). Returns false
// when the name is none of the table's, so the shell answers "Command NAME not found".
bool dispatch(const std::vector<Command>& table, shell::AppHandle& app, shell::Invocation& call);

// The builder's invoke handler: dispatch() over command_table().
bool invoke_handler(shell::AppHandle& app, shell::Invocation& call);

}  // namespace ulmio::app
