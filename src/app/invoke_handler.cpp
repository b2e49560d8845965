/*
 * Maps command names to argument lists and bodies, and carries each IPC call from its name to its
 * answer. dispatch looks the name up and runs the call at once or as a task; run_call reads the
 * arguments in table order, then either calls the body and answers with its result or leaves the
 * answer to a replies function. Bodies pick arguments by position, so an entry's argument list and
 * the indexes and types used in its body must change together.
 */
#include "app/invoke_handler.h"

#include <exception>
#include <optional>
#include <utility>

#include "app/client_types.h"
#include "app/desktop_queue.h"
#include "browser/commands.h"
#include "companion/commands.h"
#include "computer/commands.h"
#include "tools/commands.h"

namespace ulmio::app {
namespace {

using shell::AppHandle;
using shell::Json;
using Args = std::vector<ArgValue>;
using enum ArgType;

// Typed views of the arguments as read; the table's types guarantee the alternatives.
const std::string& str(const ArgValue& v) { return std::get<std::string>(v); }
// std::get throws when the alternative is another one, so a body that disagrees with its table
// entry ends as a rejected call in run_call.
bool flag(const ArgValue& v) { return std::get<bool>(v); }
std::int32_t i32_of(const ArgValue& v) { return std::get<std::int32_t>(v); }
const std::vector<std::string>& list(const ArgValue& v) {
  return std::get<std::vector<std::string>>(v);
}
// Returns a reference into the std::any without copying the steps. The cast needs exactly the type
// that the reader of kBatchSteps stored, or it throws.
const std::vector<browser::BatchStep>& steps(const ArgValue& v) {
  return std::any_cast<const std::vector<browser::BatchStep>&>(std::get<std::any>(v));
}
// Turns the monostate of an absent or null argument into nullopt and otherwise copies the value
// out. T must be the alternative the table's type yields, such as std::uint32_t for optional_u32.
template <class T>
std::optional<T> opt(const ArgValue& v) {
  if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
  return std::get<T>(v);
}
// An optional argument of a client type.
template <class T>
std::optional<T> opt_client(const ArgValue& v) {
  if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
  // std::any matches the stored type exactly and converts nothing, so T has to be the type the
  // ClientType's reader returned.
  return std::any_cast<T>(std::get<std::any>(v));
}

using results::null;
using results::path_or_null;
using results::text;
// Passes a JSON result through unchanged; it gives the browser and computer entries the same form
// as those that use text or null.
CommandResult value(std::expected<Json, std::string> r) { return r; }

// An entry holds the name, the run mode, the arguments and the body, then optionally a Waits value
// and a replies function. Entries that answer later leave the body empty and give replies instead.
std::vector<Command> make_table() {
  return {
      // Applications, typing, PDFs, grants and the companion: sync.
      {"open_app",
       RunMode::sync,
       {{"name", string}},
       [](AppHandle& app, const Args& a) { return text(tools::open_app(app, str(a[0]))); }},
      {"close_app",
       RunMode::sync,
       {{"name", string}},
       [](AppHandle& app, const Args& a) { return text(tools::close_app(app, str(a[0]))); }},
      {"type_text",
       RunMode::sync,
       {{"text", string}},
       [](AppHandle& app, const Args& a) { return text(tools::type_text(app, str(a[0]))); }},
      // A task: the document is read in a bounded child process, which the window must not
      // wait for.
      {"read_pdf",
       RunMode::task,
       {{"path", string}},
       [](AppHandle& app, const Args& a) { return text(tools::read_pdf(app, str(a[0]))); }},
      {"write_pdf",
       RunMode::sync,
       {{"path", string}, {"content", string}, {"format", optional_string}},
       [](AppHandle& app, const Args& a) {
         // A format that is absent or null arrives as nullopt, so the choice of a default is left
         // to write_pdf.
         return text(tools::write_pdf(app, str(a[0]), str(a[1]), opt<std::string>(a[2])));
       }},
      {"grant_file_access",
       RunMode::sync,
       {{"path", string}},
       [](AppHandle& app, const Args& a) {
         return text(tools::grant_file_access(app, str(a[0])));
       }},
      {"grant_folder_access",
       RunMode::sync,
       {{"path", string}, {"recursive", boolean}},
       [](AppHandle& app, const Args& a) {
         // The flag is a required boolean: a call that leaves it out fails before the body runs,
         // so no reach of the grant is assumed here.
         return text(tools::grant_folder_access(app, str(a[0]), flag(a[1])));
       }},
      {"canonicalize_agent_path",
       RunMode::sync,
       {{"path", string}, {"allowMissingLeaf", boolean}},
       [](AppHandle& app, const Args& a) {
         return text(tools::canonicalize_agent_path(app, str(a[0]), flag(a[1])));
       }},
      {"close_companion",
       RunMode::sync,
       {},
       [](AppHandle& app, const Args&) { return null(companion::close_companion(app)); }},
      {"set_companion_enabled",
       RunMode::sync,
       {{"enabled", boolean}},
       [](AppHandle& app, const Args& a) {
         // The call has no value to give back, so success resolves with JSON null.
         return null(companion::set_companion_enabled(app, flag(a[0])));
       }},

      // The wait for the service's next desktop request, held here so that it outlives the
      // page: sync, answered when the service answers.
      {"desktop_queue_next",
       RunMode::sync,
       {{"user", string}, {"authorization", string}, {"desktopId", string}},
       {},
       Waits::may_wait,
       [](AppHandle&, const Args& a, const shell::Responder& responder) {
         // The three strings fill QueueTake in the order of its members: user, authorization,
         // desktop id. All have the same type, so a swapped pair would still compile. The function
         // returns once the wait is set up, and the responder is used later.
         desktop_queue_next({str(a[0]), str(a[1]), str(a[2])}, responder);
       }},
      {"desktop_queue_mark",
       RunMode::sync,
       {{"user", string}, {"requestId", string}, {"finished", boolean}},
       [](AppHandle&, const Args& a) {
         desktop_queue_mark(str(a[0]), str(a[1]), flag(a[2]));
         // The mark reports nothing back, so the call also resolves with null when no kept request
         // matched.
         return CommandResult(Json(nullptr));
       }},
      // A request's result, posted on the wait's connection; a result the service settles
      // finishes the request here and starts the next wait.
      {"desktop_queue_post",
       RunMode::sync,
       {{"user", string},
        {"authorization", string},
        {"desktopId", string},
        {"requestId", string},
        {"body", string}},
       {},
       Waits::may_wait,
       [](AppHandle&, const Args& a, const shell::Responder& responder) {
         // The first three arguments form the QueueTake, the fourth names the request and the
         // fifth is the result. That result is a string holding JSON text and is passed on without
         // being parsed here.
         desktop_queue_post({str(a[0]), str(a[1]), str(a[2])}, str(a[3]), str(a[4]), responder);
       }},

      // Chat attachments: task.
      {"pick_chat_file",
       RunMode::task,
       {},
       [](AppHandle& app, const Args&) { return path_or_null(tools::pick_chat_file(app)); }},

      // Browser: tasks.
      {"browser_open",
       RunMode::task,
       {{"url", string}},
       [](AppHandle& app, const Args& a) { return value(browser::browser_open(app, str(a[0]))); }},
      {"browser_snapshot",
       RunMode::task,
       {{"opts", optional_custom, &kSnapshotOpts}},
       [](AppHandle& app, const Args& a) {
         // The type named here must stay the one that kSnapshotOpts reads; the compiler does not
         // link the two.
         return value(browser::browser_snapshot(app, opt_client<browser::SnapshotOpts>(a[0])));
       }},
      {"browser_click",
       RunMode::task,
       {{"target", string}},
       [](AppHandle& app, const Args& a) { return value(browser::browser_click(app, str(a[0]))); }},
      {"browser_dblclick",
       RunMode::task,
       {{"target", string}},
       [](AppHandle& app, const Args& a) {
         return value(browser::browser_dblclick(app, str(a[0])));
       }},
      {"browser_check",
       RunMode::task,
       {{"target", string}},
       [](AppHandle& app, const Args& a) { return value(browser::browser_check(app, str(a[0]))); }},
      {"browser_uncheck",
       RunMode::task,
       {{"target", string}},
       [](AppHandle& app, const Args& a) {
         return value(browser::browser_uncheck(app, str(a[0])));
       }},
      {"browser_hover",
       RunMode::task,
       {{"target", string}},
       [](AppHandle& app, const Args& a) { return value(browser::browser_hover(app, str(a[0]))); }},
      {"browser_scrollintoview",
       RunMode::task,
       {{"target", string}},
       [](AppHandle& app, const Args& a) {
         return value(browser::browser_scrollintoview(app, str(a[0])));
       }},
      {"browser_get_text",
       RunMode::task,
       {{"target", string}},
       [](AppHandle& app, const Args& a) {
         return value(browser::browser_get_text(app, str(a[0])));
       }},
      {"browser_get_value",
       RunMode::task,
       {{"target", string}},
       [](AppHandle& app, const Args& a) {
         return value(browser::browser_get_value(app, str(a[0])));
       }},
      {"browser_fill",
       RunMode::task,
       {{"target", string}, {"text", string}},
       [](AppHandle& app, const Args& a) {
         // The indexes follow the table's order, target and then text, and not the order of the
         // keys in the page's JSON.
         return value(browser::browser_fill(app, str(a[0]), str(a[1])));
       }},
      {"browser_type",
       RunMode::task,
       {{"target", string}, {"text", string}},
       [](AppHandle& app, const Args& a) {
         return value(browser::browser_type(app, str(a[0]), str(a[1])));
       }},
      {"browser_select",
       RunMode::task,
       {{"target", string}, {"value", string}},
       [](AppHandle& app, const Args& a) {
         return value(browser::browser_select(app, str(a[0]), str(a[1])));
       }},
      {"browser_press",
       RunMode::task,
       {{"key", string}},
       [](AppHandle& app, const Args& a) { return value(browser::browser_press(app, str(a[0]))); }},
      {"browser_keyboard_insert",
       RunMode::task,
       {{"text", string}},
       [](AppHandle& app, const Args& a) {
         return value(browser::browser_keyboard_insert(app, str(a[0])));
       }},
      {"browser_frame",
       RunMode::task,
       {{"selector", string}},
       [](AppHandle& app, const Args& a) { return value(browser::browser_frame(app, str(a[0]))); }},
      {"browser_wait",
       RunMode::task,
       {{"milliseconds", optional_u32}, {"selector", optional_string}},
       [](AppHandle& app, const Args& a) {
         // The two arguments are independent: {"milliseconds": 500} gives 500 and nullopt, and an
         // empty object gives nullopt twice, which still reaches browser_wait.
         return value(browser::browser_wait(app, opt<std::uint32_t>(a[0]), opt<std::string>(a[1])));
       }},
      {"browser_scroll",
       RunMode::task,
       {{"direction", string}, {"pixels", optional_u32}},
       [](AppHandle& app, const Args& a) {
         // The pixel count is unsigned, so the way to scroll is carried by direction alone.
         return value(browser::browser_scroll(app, str(a[0]), opt<std::uint32_t>(a[1])));
       }},
      {"browser_find",
       RunMode::task,
       {{"locator", string}, {"value", string}, {"action", string}, {"text", optional_string}},
       [](AppHandle& app, const Args& a) {
         // The fourth slot exists even when text is not given, because run_call stores a monostate
         // for it; indexing it is therefore valid.
         return value(
             browser::browser_find(app, str(a[0]), str(a[1]), str(a[2]), opt<std::string>(a[3])));
       }},
      {"browser_dialog",
       RunMode::task,
       {{"action", string}, {"text", optional_string}},
       [](AppHandle& app, const Args& a) {
         return value(browser::browser_dialog(app, str(a[0]), opt<std::string>(a[1])));
       }},
      {"browser_upload",
       RunMode::task,
       {{"target", string}, {"files", string_list}},
       [](AppHandle& app, const Args& a) {
         // The list is a reference into the arguments, which live in run_call until the body
         // returns.
         return value(browser::browser_upload(app, str(a[0]), list(a[1])));
       }},
      {"browser_screenshot",
       RunMode::task,
       {{"full", optional_boolean}},
       [](AppHandle& app, const Args& a) {
         // This has three states: true, false and not given, and the last is passed on as nullopt.
         return value(browser::browser_screenshot(app, opt<bool>(a[0])));
       }},
      {"browser_diff_snapshot",
       RunMode::task,
       {{"selector", optional_string}},
       [](AppHandle& app, const Args& a) {
         return value(browser::browser_diff_snapshot(app, opt<std::string>(a[0])));
       }},
      {"browser_tab",
       RunMode::task,
       {{"action", string}, {"target", optional_string}},
       [](AppHandle& app, const Args& a) {
         return value(browser::browser_tab(app, str(a[0]), opt<std::string>(a[1])));
       }},
      {"browser_batch",
       RunMode::task,
       {{"steps", custom, &kBatchSteps}, {"bail", optional_boolean}},
       [](AppHandle& app, const Args& a) {
         // The steps are required and read by the reader in kBatchSteps; without that pointer in
         // the entry, every call would fail with "no reader for the argument's type".
         return value(browser::browser_batch(app, steps(a[0]), opt<bool>(a[1])));
       }},
      {"browser_close",
       RunMode::task,
       {},
       [](AppHandle& app, const Args&) { return value(browser::browser_close(app)); }},
      {"browser_cancel_active",
       RunMode::task,
       {},
       [](AppHandle& app, const Args&) { return value(browser::browser_cancel_active(app)); },
       Waits::never},

      // Computer control: tasks.
      {"computer_open_app",
       RunMode::task,
       {{"identifier", string}},
       [](AppHandle& app, const Args& a) {
         return value(computer::computer_open_app(app, str(a[0])));
       }},
      {"computer_snapshot",
       RunMode::task,
       {{"pid", optional_i32}, {"page", optional_u32}},
       [](AppHandle& app, const Args& a) {
         // The two numbers differ in sign, and each template argument must match its slot: reading
         // the signed pid as std::uint32_t would throw. For {"pid": 42} the call gets 42 and
         // nullopt.
         return value(
             computer::computer_snapshot(app, opt<std::int32_t>(a[0]), opt<std::uint32_t>(a[1])));
       }},
      {"computer_click",
       RunMode::task,
       {{"target", string}, {"button", optional_string}, {"ax", optional_boolean}},
       [](AppHandle& app, const Args& a) {
         return value(
             computer::computer_click(app, str(a[0]), opt<std::string>(a[1]), opt<bool>(a[2])));
       }},
      {"computer_fill",
       RunMode::task,
       {{"target", string}, {"text", string}},
       [](AppHandle& app, const Args& a) {
         return value(computer::computer_fill(app, str(a[0]), str(a[1])));
       }},
      {"computer_type",
       RunMode::task,
       {{"text", string}},
       [](AppHandle& app, const Args& a) {
         return value(computer::computer_type(app, str(a[0])));
       }},
      {"computer_press",
       RunMode::task,
       {{"key", string}, {"modifiers", optional_string_list}},
       [](AppHandle& app, const Args& a) {
         // A missing modifiers key gives nullopt, while an empty list gives an engaged optional
         // that holds no strings.
         return value(
             computer::computer_press(app, str(a[0]), opt<std::vector<std::string>>(a[1])));
       }},
      {"computer_scroll",
       RunMode::task,
       {{"target", optional_string}, {"deltaY", i32}, {"deltaX", optional_i32}},
       [](AppHandle& app, const Args& a) {
         // Only deltaY is required: {"deltaY": -120} gives a nullopt target, -120 and a nullopt
         // deltaX.
         return value(computer::computer_scroll(app, opt<std::string>(a[0]), i32_of(a[1]),
                                                opt<std::int32_t>(a[2])));
       }},
      {"computer_diff",
       RunMode::task,
       {},
       [](AppHandle& app, const Args&) { return value(computer::computer_diff(app)); }},
      {"computer_cancel_active",
       RunMode::task,
       {},
       [](AppHandle&, const Args&) { return value(computer::computer_cancel_active()); },
       Waits::never},
  };
}

// Reads the arguments in table order (the first failure wins), runs the body and answers.
// Nothing thrown by a body may cross into the shell's IPC callbacks.
void run_call(const Command& command, AppHandle& app, const Json& payload, bool raw,
              std::string_view text, const shell::Responder& responder) {
  // The block covers argument reading as well as the body, so a throw from a reader or a typed
  // view is also answered with a rejection.
  try {
    Args args;
    args.reserve(command.args.size());
    // Payload holds a reference and a view, so payload and text must outlive this call. For a raw
    // body the text stays empty, as it is meant for JSON text only.
    const Payload view{payload, raw, raw ? std::string_view() : text};
    for (const auto& spec : command.args) {
      auto arg = read_argument(command.name, view, spec);
      // One bad argument ends the call with its error text before any body runs.
      if (!arg) return responder.reject(std::move(arg.error()));
      // One value is stored for each spec, a monostate for an absent optional, which keeps a[i] in
      // step with the i-th argument in the table.
      args.push_back(std::move(*arg));
    }
    // This test must come before the body call: entries with a replies function have an empty
    // body, and calling that would throw. From here on the replies function owes the answer.
    if (command.replies) return command.replies(app, args, responder);
    auto result = command.body(app, args);
    if (result) {
      responder.resolve(std::move(*result));
    } else {
      responder.reject(std::move(result.error()));
    }
  } catch (const std::exception& e) {
    // The command's name is put in front, so a body that throws "bad cast" in read_pdf is reported
    // as "read_pdf failed: bad cast".
    responder.reject(std::string(command.name) + " failed: " + e.what());
  } catch (...) {
    responder.reject(std::string(command.name) + " failed");
  }
}

}  // namespace

namespace results {
// The string becomes a JSON string as it is; text that happens to be JSON is not parsed.
CommandResult text(const std::expected<std::string, std::string>& r) {
  if (!r) return std::unexpected(r.error());
  return Json(*r);
}
CommandResult null(const std::expected<void, std::string>& r) {
  if (!r) return std::unexpected(r.error());
  return Json(nullptr);
}
// There are three outcomes: an error rejects, an empty optional resolves with null, and a path
// resolves with a string. The page can so tell "no path" from a failure.
CommandResult path_or_null(const std::expected<std::optional<std::string>, std::string>& r) {
  if (!r) return std::unexpected(r.error());
  return *r ? Json(**r) : Json(nullptr);
}
}  // namespace results

// The table is built on the first call and never changed afterwards, so pointers to its entries
// stay valid for tasks that are still running.
const std::vector<Command>& command_table() {
  static const std::vector<Command> table = make_table();
  return table;
}

// The result says whether the name was found, not whether the command succeeded; failures go
// through the responder. On false the call is left untouched.
bool dispatch(const std::vector<Command>& table, AppHandle& app, shell::Invocation& call) {
  const Command* command = nullptr;
  // The first match wins, so a second entry with the same name would never be reached.
  for (const auto& c : table) {
    if (c.name == call.command) {
      command = &c;
      break;
    }
  }
  if (!command) return false;
  // A cancel must reach the calls it cancels even when they hold every worker.
  if (command->mode == RunMode::sync || command->waits == Waits::never) {
    // This runs on the thread that called dispatch, which gets control back only after the body
    // returns. computer_cancel_active comes this way although its mode is task, because it is
    // marked Waits::never.
    run_call(*command, app, call.payload, call.payload_is_raw, call.raw_body, call.responder);
    return true;
  }
  // The task owns everything it needs: the call object belongs to the shell's dispatch.
  app.spawn_task([command, &app, payload = std::move(call.payload), raw = call.payload_is_raw,
                  text = std::move(call.raw_body), responder = call.responder] {
    // The task holds the command by pointer and the app by reference, so the table passed to
    // dispatch and the app must both outlive it. The payload and body text were moved out of the
    // call, so dispatch's caller must not read them after a task was started.
    run_call(*command, app, payload, raw, text, responder);
  });
  return true;
}

bool invoke_handler(AppHandle& app, shell::Invocation& call) {
  // Binds dispatch to the application's own table; dispatch itself works with whatever table it is
  // given.
  return dispatch(command_table(), app, call);
}

}  // namespace ulmio::app
