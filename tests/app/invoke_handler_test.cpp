/*
 * Checks how a named call from the web UI becomes a command body's run and an answer. The real
 * command table is compared with the JSON list, then copied with each body replaced by a recorder,
 * so the dispatcher's own work is tested without side effects: finding the name, choosing the
 * thread, reading arguments and wording errors. Expected values are worked out from each table
 * row, so a new command is covered by the loops without its own test. A call goes through
 * `dispatch`, then the fake app's queue is drained, and only then are the answer and the recorded
 * runs complete.
 */
#include "app/invoke_handler.h"

#include <gtest/gtest.h>

#include <any>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/client_types.h"
#include "browser/types.h"
#include "dispatch_fakes.h"

namespace {

using shell::Json;
using ulmio::app::ArgSpec;
using ulmio::app::ArgType;
using ulmio::app::ArgValue;
using ulmio::app::Command;
using ulmio::app::CommandResult;
using ulmio::app::RunMode;
using ulmio::app::Waits;
using ulmio::testing::FakeApp;
using ulmio::testing::make_call;

// The command table as the web UI relies on it: name, how it runs, arguments in reading order
// ("?" marks an optional one). The web UI's typed commands are checked against the same list.
std::vector<std::string> documented_table() {
  // The path is built from a source directory fixed at compile time, so the test does not depend
  // on the working directory. A missing file throws, which fails the test with a clear text
  // instead of a long list difference.
  std::ifstream in(ULMIO_TEST_SOURCE_DIR "/../../src/app/commands.json");
  if (!in) throw std::runtime_error("src/app/commands.json is missing");
  return Json::parse(in).get<std::vector<std::string>>();
}

// The kinds of argument the table uses: the reader's own types and the browser client's two.
enum class Kind {
  string,
  optional_string,
  boolean,
  optional_boolean,
  optional_u32,
  i32,
  optional_i32,
  string_list,
  optional_string_list,
  optional_snapshot_opts,
  batch_steps,
};

// The browser's two types are recognised by the address of their descriptor and are checked first;
// the rest go by the `type` field. A new argument type needs an entry here, in `Kind` and in each
// switch below.
Kind kind(const ulmio::app::ArgSpec& a) {
  if (a.client_type == &ulmio::app::kSnapshotOpts) return Kind::optional_snapshot_opts;
  if (a.client_type == &ulmio::app::kBatchSteps) return Kind::batch_steps;
  switch (a.type) {
    case ArgType::string: return Kind::string;
    case ArgType::optional_string: return Kind::optional_string;
    case ArgType::boolean: return Kind::boolean;
    case ArgType::optional_boolean: return Kind::optional_boolean;
    case ArgType::optional_u32: return Kind::optional_u32;
    case ArgType::i32: return Kind::i32;
    case ArgType::optional_i32: return Kind::optional_i32;
    case ArgType::string_list: return Kind::string_list;
    case ArgType::optional_string_list: return Kind::optional_string_list;
    default: break;
  }
  // The failure is recorded but does not stop the test, so a kind still has to be returned for the
  // callers to go on with.
  ADD_FAILURE() << "an argument of a client type the test does not know: " << a.key;
  return Kind::string;
}

// Decides both the "?" in the rendered table and whether an absent or null argument is expected to
// read as none or to be rejected.
bool optional(Kind t) {
  switch (t) {
    case Kind::optional_string:
    case Kind::optional_boolean:
    case Kind::optional_u32:
    case Kind::optional_i32:
    case Kind::optional_string_list:
    case Kind::optional_snapshot_opts: return true;
    default: return false;
  }
}

// Optional and required forms share a name because `render` puts the "?" on the key instead.
std::string type_name(Kind t) {
  switch (t) {
    case Kind::string:
    case Kind::optional_string: return "string";
    case Kind::boolean:
    case Kind::optional_boolean: return "bool";
    case Kind::optional_u32: return "u32";
    case Kind::i32:
    case Kind::optional_i32: return "i32";
    case Kind::string_list:
    case Kind::optional_string_list: return "[string]";
    case Kind::optional_snapshot_opts: return "SnapshotOpts";
    case Kind::batch_steps: return "[BatchStep]";
  }
  return "?";
}

// Must match the spelling in the JSON list exactly. For `browser_wait`, which runs as a task and
// takes an optional u32 first, the text begins "browser_wait task milliseconds?:u32".
std::string render(const Command& c) {
  std::string out(c.name);
  out += c.mode == RunMode::sync ? " sync" : " task";
  for (const auto& a : c.args) {
    out += " " + std::string(a.key) + (optional(kind(a)) ? "?" : "") + ":" + type_name(kind(a));
  }
  return out;
}

// Turns what a body received into text that also shows its type: strings are quoted as JSON, so
// the text "none" differs from an absent value, and unsigned numbers end in "u", so 7 as u32 gives
// "7u" and as i32 gives "7".
std::string describe(const ArgValue& v) {
  struct {
    std::string operator()(std::monostate) const { return "none"; }
    std::string operator()(const std::string& s) const { return Json(s).dump(); }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(std::uint32_t u) const { return std::to_string(u) + "u"; }
    std::string operator()(std::int32_t i) const { return std::to_string(i); }
    std::string operator()(const std::vector<std::string>& l) const { return Json(l).dump(); }
    std::string operator()(const std::any& custom) const {
      // The pointer form of `any_cast` gives null for another type instead of throwing, so the
      // types can be tried one after the other.
      if (std::any_cast<ulmio::browser::SnapshotOpts>(&custom)) return "opts";
      if (const auto* s = std::any_cast<std::vector<ulmio::browser::BatchStep>>(&custom))
        return "steps[" + std::to_string(s->size()) + "]";
      return "?";
    }
  } visitor;
  return std::visit(visitor, v);
}

// Values are joined by one space in argument order; a command without arguments gives an empty
// text.
std::string describe(const std::vector<ArgValue>& args) {
  std::string out;
  for (const auto& a : args) out += (out.empty() ? "" : " ") + describe(a);
  return out;
}

// A value of each type that reads, picked with the browser module's own readers for its types.
Json valid_value(Kind t) {
  switch (t) {
    case Kind::string:
    case Kind::optional_string: return "text";
    case Kind::boolean:
    case Kind::optional_boolean: return true;
    case Kind::optional_u32: return 7;
    case Kind::i32:
    // Negative on purpose: a reader that took i32 as unsigned would fail here.
    case Kind::optional_i32: return -5;
    case Kind::string_list:
    case Kind::optional_string_list: return Json::array({"a", "b"});
    case Kind::optional_snapshot_opts: return Json::object();
    case Kind::batch_steps:
      // The empty batch is tried first and a one-step batch second, so the browser's reader
      // decides what counts as valid and this test makes no rule of its own about empty batches.
      for (Json candidate : {Json::array(), Json::parse(R"([{"verb":"click","target":"@e1"}])")}) {
        if (ulmio::browser::read_batch_steps(candidate)) return candidate;
      }
      ADD_FAILURE() << "no batch the browser module reads";
      return Json::array();
  }
  return nullptr;
}

// What the body receives for valid_value().
std::string valid_description(Kind t) {
  // Has to change together with `valid_value` and `describe`: the value 7 for a u32 is expected
  // here as "7u". For batches the count is taken from the value itself, since either candidate may
  // have been chosen.
  switch (t) {
    case Kind::string:
    case Kind::optional_string: return "\"text\"";
    case Kind::boolean:
    case Kind::optional_boolean: return "true";
    case Kind::optional_u32: return "7u";
    case Kind::i32:
    case Kind::optional_i32: return "-5";
    case Kind::string_list:
    case Kind::optional_string_list: return "[\"a\",\"b\"]";
    case Kind::optional_snapshot_opts: return "opts";
    case Kind::batch_steps: return "steps[" + std::to_string(valid_value(t).size()) + "]";
  }
  return "?";
}

// An empty text means the value was read without error.
template <class T>
std::string error_of(const std::expected<T, std::string>& r) {
  return r ? std::string() : r.error();
}

// Values of the wrong kind, with a fraction or out of range, and the reason each must give.
struct BadValue {
  Json value;
  std::string reason;
};

// The first entry of each list is also used alone, through `at(0)`, by the test on argument order,
// so a kind used there needs at least one bad value.
std::vector<BadValue> bad_values(Kind t) {
  switch (t) {
    case Kind::string:
    case Kind::optional_string:
      return {{42, "invalid type: integer `42`, expected a string"},
              {false, "invalid type: boolean `false`, expected a string"},
              {Json::array({"a"}), "invalid type: sequence, expected a string"}};
    case Kind::boolean:
    case Kind::optional_boolean:
      return {{"true", "invalid type: string \"true\", expected a boolean"},
              {1, "invalid type: integer `1`, expected a boolean"}};
    // The last two are whole numbers just outside 0 to 4294967295, so the reason is "invalid
    // value"; a text or a fraction is the wrong kind and gives "invalid type".
    case Kind::optional_u32:
      return {{"42", "invalid type: string \"42\", expected u32"},
              {3.5, "invalid type: floating point `3.5`, expected u32"},
              {-1, "invalid value: integer `-1`, expected u32"},
              {4294967296ull, "invalid value: integer `4294967296`, expected u32"}};
    // 2147483648 and -2147483649 lie one past either end of the signed 32-bit range. The `ll`
    // suffix makes them 64-bit, so they reach the reader unchanged.
    case Kind::i32:
    case Kind::optional_i32:
      return {{"42", "invalid type: string \"42\", expected i32"},
              {3.5, "invalid type: floating point `3.5`, expected i32"},
              {2147483648ll, "invalid value: integer `2147483648`, expected i32"},
              {-2147483649ll, "invalid value: integer `-2147483649`, expected i32"}};
    case Kind::string_list:
    case Kind::optional_string_list:
      // In the second case the list itself is fine and its second element is not, so the reason
      // speaks of the element, not of a sequence.
      return {{Json::object(), "invalid type: map, expected a sequence"},
              {Json::array({"a", 1}), "invalid type: integer `1`, expected a string"}};
    case Kind::optional_snapshot_opts:
    case Kind::batch_steps: {
      // The reasons come from the browser's own readers, so the tests check that the dispatcher
      // passes them on unchanged, not how they are worded. A value that the reader accepts is left
      // out.
      std::vector<BadValue> out;
      for (Json v : {Json("x"), Json(12)}) {
        auto r = t == Kind::batch_steps ? error_of(ulmio::browser::read_batch_steps(v))
                                        : error_of(ulmio::browser::read_snapshot_opts(v));
        if (!r.empty()) out.push_back({v, r});
      }
      return out;
    }
  }
  return {};
}

// Null for a required argument is an error about the value, worded differently from a missing key.
// The text for optional kinds is only a filler: the caller skips them before asking.
std::string null_reason(Kind t) {
  switch (t) {
    case Kind::string: return "invalid type: null, expected a string";
    case Kind::boolean: return "invalid type: null, expected a boolean";
    case Kind::i32: return "invalid type: null, expected i32";
    case Kind::string_list: return "invalid type: null, expected a sequence";
    case Kind::batch_steps: return error_of(ulmio::browser::read_batch_steps(nullptr));
    default: return "<optional>";
  }
}

// Fills in the optional arguments too, so a test can spoil or remove one key and know that the
// others read well.
Json valid_payload(const Command& c) {
  Json payload = Json::object();
  for (const auto& a : c.args) payload[std::string(a.key)] = valid_value(kind(a));
  return payload;
}

// The frame around every argument error. A missing `path` gives "invalid args `path` for command
// `grant_folder_access`: " followed by the reason.
std::string arg_error(const Command& c, std::string_view key, const std::string& reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(c.name) +
         "`: " + reason;
}

// Bodies replaced by a recorder: which ran, with what, on which thread.
struct Recorder {
  struct Run {
    std::string name;
    std::string args;
    // Asked of the app inside the body, so it tells the thread the body really ran on.
    bool on_main = false;
  };
  // Task bodies run on the worker that drains the queue while others run on the test's thread, so
  // adding to `runs` takes the lock.
  std::mutex mu;
  std::vector<Run> runs;
};

// Starts from the real table and keeps each command's name, arguments, mode and waiting rule, so
// the dispatcher decides as it would for the real command. The bodies hold `rec` by reference: the
// recorder must outlive the table.
std::vector<Command> recording_table(Recorder& rec) {
  auto table = ulmio::app::command_table();
  for (auto& c : table) {
    // Cleared along with replacing the body, so that the recorder's return value is what answers
    // the call.
    c.replies = nullptr;
    c.body = [&rec, name = std::string(c.name)](
                 shell::AppHandle& app, const std::vector<ArgValue>& args) -> CommandResult {
      std::lock_guard lock(rec.mu);
      rec.runs.push_back({name, describe(args), app.on_main_thread()});
      // Names the command in the answer, so a test can see that the value came from the right body
      // and reached the right caller.
      return Json{{"ran", name}};
    };
  }
  return table;
}

struct Outcome {
  // False means that the dispatcher did not know the name and left the call to its caller.
  bool handled = false;
  bool answered_in_dispatch = false;
  std::optional<ulmio::testing::Answer> answer;
};

// Runs one call to its end. Draining before the answer is read matters: a task command has no
// answer until its queued task has run. Tests that look at the state in between call `dispatch`
// themselves.
Outcome call(const std::vector<Command>& table, FakeApp& app, const std::string& name,
             const Json& payload, bool raw = false, const std::string& window = "main") {
  auto rc = make_call(name, payload, raw);
  rc.call.window_label = window;
  Outcome out;
  out.handled = ulmio::app::dispatch(table, app, rc.call);
  out.answered_in_dispatch = rc.answer->has_value();
  app.drain();
  out.answer = *rc.answer;
  return out;
}

class Dispatch : public ::testing::Test {
 protected:
  FakeApp app{ulmio::testing::dispatch_app()};
  // Must stay above `table`, whose bodies refer to it: members are built in this order and
  // destroyed in reverse.
  Recorder rec;
  std::vector<Command> table = recording_table(rec);

  // The call was rejected with `error` and no body ran.
  void expect_rejected(const Command& c, const Json& payload, const std::string& error,
                       bool raw = false) {
    // Many commands go through one fixture, so earlier runs are cleared first; otherwise the check
    // that nothing ran would see those.
    rec.runs.clear();
    auto out = call(table, app, std::string(c.name), payload, raw);
    EXPECT_TRUE(out.handled);
    // The payload is part of the message because one test sends many of them to the same command.
    // The assert protects the reads of `answer` that follow.
    ASSERT_TRUE(out.answer) << c.name << " " << payload;
    EXPECT_FALSE(out.answer->ok) << c.name << " " << payload;
    EXPECT_EQ(out.answer->value, Json(error)) << payload;
    EXPECT_TRUE(rec.runs.empty()) << c.name << " ran with " << payload;
  }
  // The call ran its body once with `args` and resolved with the body's value.
  void expect_ran(const Command& c, const Json& payload, const std::string& args,
                  const std::string& window = "main") {
    rec.runs.clear();
    auto out = call(table, app, std::string(c.name), payload, false, window);
    EXPECT_TRUE(out.handled);
    ASSERT_TRUE(out.answer) << c.name;
    EXPECT_TRUE(out.answer->ok) << c.name << ": " << out.answer->value;
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // macro arguments.
    EXPECT_EQ(out.answer->value, (Json{{"ran", std::string(c.name)}}));
    ASSERT_EQ(rec.runs.size(), 1u) << c.name;
    EXPECT_EQ(rec.runs[0].args, args) << c.name << " " << payload;
  }
  // The reference points into `table`, so it holds only while that vector is not changed. An
  // unknown name throws and ends the test instead of returning something empty.
  const Command& command(std::string_view name) {
    for (const auto& c : table)
      if (c.name == name) return c;
    throw std::runtime_error("no command " + std::string(name));
  }
};

TEST(CommandTable, IsTheDocumentedOne) {
  std::vector<std::string> actual;
  for (const auto& c : ulmio::app::command_table()) actual.push_back(render(c));
  // Compares whole lists, so the order of the commands counts as well as their content.
  EXPECT_EQ(actual, documented_table());
  int sync = 0;
  for (const auto& c : ulmio::app::command_table()) sync += c.mode == RunMode::sync;
  // The two totals are written out by hand, so adding a command to both the table and the JSON
  // list still fails here until they are updated as well.
  EXPECT_EQ(sync, 12);
  EXPECT_EQ(ulmio::app::command_table().size(), 50u);
}

TEST_F(Dispatch, ValidCallsRunTheirBodyWithTheArgumentsSyncInPlaceTasksLater) {
  for (const auto& c : table) {
    SCOPED_TRACE(std::string(c.name));
    Json payload = valid_payload(c);
    // Unread keys must neither cause an error nor reach the body; the exact comparison of the
    // arguments below would show them.
    payload["someKeyNobodyReads"] = Json::array({1, 2});  // ignored
    std::string expected_args;
    for (const auto& a : c.args)
      expected_args += (expected_args.empty() ? "" : " ") + valid_description(kind(a));

    rec.runs.clear();
    // `dispatch` is called directly because `call` drains the queue and would hide whether the
    // body ran at once or later.
    auto rc = make_call(std::string(c.name), payload);
    ASSERT_TRUE(ulmio::app::dispatch(table, app, rc.call));
    // A command that never waits runs in place even when its mode is task, so the mode alone does
    // not decide the thread.
    if (c.mode == RunMode::sync || c.waits == Waits::never) {
      // Ran inside the dispatch, on the main thread, nothing left for the pool.
      ASSERT_TRUE(rc.answer->has_value());
      EXPECT_EQ(app.pending_tasks(), 0u);
      ASSERT_EQ(rec.runs.size(), 1u);
      EXPECT_TRUE(rec.runs[0].on_main);
    } else {
      // Handed to the pool at once: not answered, arguments not even read yet.
      EXPECT_FALSE(rc.answer->has_value());
      EXPECT_TRUE(rec.runs.empty());
      EXPECT_EQ(app.pending_tasks(), 1u);
      app.drain();
      ASSERT_TRUE(rc.answer->has_value());
      ASSERT_EQ(rec.runs.size(), 1u);
      EXPECT_FALSE(rec.runs[0].on_main);
    }
    EXPECT_TRUE((*rc.answer)->ok);
    EXPECT_EQ((*rc.answer)->value, (Json{{"ran", std::string(c.name)}}));
    EXPECT_EQ(rec.runs[0].args, expected_args);
  }
}

TEST(CommandTable, OnlyTheCancelsNeverWait) {
  std::vector<std::string> never;
  for (const auto& c : ulmio::app::command_table())
    if (c.waits == Waits::never) never.emplace_back(c.name);
  // Listed in table order, so swapping the two rows fails as well.
  EXPECT_EQ(never, (std::vector<std::string>{"browser_cancel_active", "computer_cancel_active"}));
}

TEST_F(Dispatch, ACancelAnswersWhileSixteenCallsWaitForWorkers) {
  std::vector<ulmio::testing::RecordedCall> waiting;
  for (int i = 0; i < 16; ++i) {
    // The fake queue runs nothing until it is drained, so these sixteen stand for calls that hold
    // every worker.
    waiting.push_back(make_call("browser_wait", Json{{"milliseconds", 30000}}));
    ASSERT_TRUE(ulmio::app::dispatch(table, app, waiting.back().call));
  }
  auto cancel = make_call("browser_cancel_active", Json::object());
  ASSERT_TRUE(ulmio::app::dispatch(table, app, cancel.call));
  ASSERT_TRUE(cancel.answer->has_value());
  EXPECT_TRUE((*cancel.answer)->ok);
  // Still sixteen: the cancel was answered without going through the queue, where it would have
  // had to wait behind the calls it is meant to end.
  EXPECT_EQ(app.pending_tasks(), 16u);
  for (const auto& w : waiting) EXPECT_FALSE(w.answer->has_value());
  app.drain();
}

TEST_F(Dispatch, OptionalArgumentsAbsentOrNullReadAsNone) {
  for (const auto& c : table) {
    SCOPED_TRACE(std::string(c.name));
    Json only_required = Json::object(), nulls = Json::object();
    std::string expected;
    bool has_optional = false;
    for (const auto& a : c.args) {
      // Required arguments keep a valid value in both payloads, so an answer other than success
      // can only come from the optional ones.
      std::string d = optional(kind(a)) ? "none" : valid_description(kind(a));
      expected += (expected.empty() ? "" : " ") + d;
      if (optional(kind(a))) {
        has_optional = true;
        nulls[std::string(a.key)] = nullptr;
      } else {
        // One assignment fills both payloads. They differ only in the optional keys, which are
        // absent from the first and null in the second.
        only_required[std::string(a.key)] = nulls[std::string(a.key)] = valid_value(kind(a));
      }
    }
    // Without an optional argument both payloads would equal the full valid one, which another
    // test already sends.
    if (!has_optional) continue;
    expect_ran(c, only_required, expected);
    expect_ran(c, nulls, expected);
  }
}

TEST_F(Dispatch, EachRequiredArgumentMissingOrNullIsRejectedBeforeTheBody) {
  for (const auto& c : table) {
    for (const auto& a : c.args) {
      if (optional(kind(a))) continue;
      SCOPED_TRACE(std::string(c.name) + " " + std::string(a.key));
      Json payload = valid_payload(c);
      // A missing key and a null are tried in turn on the same payload, because each has its own
      // reason text.
      payload.erase(std::string(a.key));
      expect_rejected(c, payload,
                      arg_error(c, a.key,
                                "command " + std::string(c.name) + " missing required key " +
                                    std::string(a.key)));
      payload[std::string(a.key)] = nullptr;
      expect_rejected(c, payload, arg_error(c, a.key, null_reason(kind(a))));
    }
  }
}

TEST_F(Dispatch, WrongKindsFractionsAndOutOfRangeValuesAreRejected) {
  for (const auto& c : table) {
    for (const auto& a : c.args) {
      for (const auto& bad : bad_values(kind(a))) {
        SCOPED_TRACE(std::string(c.name) + " " + std::string(a.key) + "=" + bad.value.dump());
        Json payload = valid_payload(c);
        // Just this one argument is wrong, so the error has to name it, wherever it stands in the
        // table row.
        payload[std::string(a.key)] = bad.value;
        expect_rejected(c, payload, arg_error(c, a.key, bad.reason));
      }
    }
  }
}

TEST_F(Dispatch, TheFirstFailingArgumentInTableOrderWins) {
  for (const auto& c : table) {
    // The order can only show with two arguments or more.
    if (c.args.size() < 2) continue;
    SCOPED_TRACE(std::string(c.name));
    Json payload = Json::object();
    // Every argument is wrong at once, so the reported key shows which was read first. It must
    // follow the table, not the order of keys in the payload.
    for (const auto& a : c.args) payload[std::string(a.key)] = bad_values(kind(a)).at(0).value;
    expect_rejected(c, payload,
                    arg_error(c, c.args[0].key, bad_values(kind(c.args[0])).at(0).reason));
    // Only a later argument wrong: that one is named.
    payload = valid_payload(c);
    const auto& last = c.args.back();
    payload[std::string(last.key)] = bad_values(kind(last)).at(0).value;
    expect_rejected(c, payload, arg_error(c, last.key, bad_values(kind(last)).at(0).reason));
  }
}

TEST_F(Dispatch, RawBytesPayloadFailsTheFirstArgumentAndIsIgnoredWithoutArguments) {
  for (const auto& c : table) {
    SCOPED_TRACE(std::string(c.name));
    if (c.args.empty()) {
      // With nothing to read, even a null payload is acceptable, and so are raw bytes.
      expect_ran(c, nullptr, "");
      rec.runs.clear();
      auto out = call(table, app, std::string(c.name), nullptr, /*raw=*/true);
      ASSERT_TRUE(out.answer);
      EXPECT_TRUE(out.answer->ok);
      continue;
    }
    const auto& first = c.args[0];
    // The payload is null here too, yet the reason must speak of bytes: the raw flag is looked at
    // before the value.
    expect_rejected(
        c, nullptr,
        arg_error(c, first.key,
                  "command " + std::string(c.name) + " expected a value for key " +
                      std::string(first.key) + " but the IPC call used a bytes payload"),
        /*raw=*/true);
  }
}

TEST_F(Dispatch, DocumentedEdgeCases) {
  // Kept as references into the fixture's table, which this test leaves unchanged.
  auto& snapshot = command("computer_snapshot");
  expect_ran(snapshot, {{"pid", nullptr}}, "none none");
  expect_ran(snapshot, Json::object(), "none none");
  // The expected texts are written out in full here, so a mistake shared by the helpers above and
  // the dispatcher would still show.
  expect_rejected(
      snapshot, {{"pid", 3.5}},
      "invalid args `pid` for command `computer_snapshot`: invalid type: floating point "
      "`3.5`, expected i32");
  expect_rejected(
      snapshot, {{"pid", "42"}},
      "invalid args `pid` for command `computer_snapshot`: invalid type: string \"42\", "
      "expected i32");

  auto& folder = command("grant_folder_access");
  expect_rejected(
      folder, {{"path", "/x"}, {"recursive", "true"}},
      "invalid args `recursive` for command `grant_folder_access`: invalid type: string "
      "\"true\", expected a boolean");
  expect_rejected(
      folder, Json::object(),
      "invalid args `path` for command `grant_folder_access`: command grant_folder_access "
      "missing required key path");

  // Keys are matched exactly: `allow_missing_leaf` does not stand in for `allowMissingLeaf`, so
  // the argument counts as missing.
  expect_rejected(command("canonicalize_agent_path"),
                  {{"path", "/x"}, {"allow_missing_leaf", true}},
                  "invalid args `allowMissingLeaf` for command `canonicalize_agent_path`: command "
                  "canonicalize_agent_path missing required key allowMissingLeaf");

  // `delta_x` is ignored as an unknown key, so only the 3 from `deltaY` arrives, as the second of
  // three arguments.
  expect_ran(command("computer_scroll"), {{"deltaY", 3}, {"delta_x", 2}}, "none 3 none");

  auto& wait = command("browser_wait");
  expect_rejected(wait, {{"milliseconds", -1}},
                  "invalid args `milliseconds` for command `browser_wait`: invalid value: integer "
                  "`-1`, expected u32");
  expect_rejected(wait, {{"milliseconds", 4294967296ull}},
                  "invalid args `milliseconds` for command `browser_wait`: invalid value: integer "
                  "`4294967296`, expected u32");
  // The largest u32 passes, while 4294967296, one more, was rejected just above. The second
  // argument was not sent and reads as none.
  expect_ran(wait, {{"milliseconds", 4294967295ull}}, "4294967295u none");

  // The calling window does not matter.
  expect_ran(command("set_companion_enabled"), {{"enabled", false}}, "false", "companion");
  expect_ran(command("computer_type"), {{"text", "hi"}}, "\"hi\"", "companion");
}

TEST_F(Dispatch, UnknownNamesAreLeftToTheShell) {
  // Near misses of real names: other case, spaces at either end, a bare prefix and a trailing
  // newline. Each must fail to match, so names are compared whole and not trimmed.
  for (std::string name : {"browser_reload", "OPEN_APP", "open_app ", " open_app", "", "open",
                           "plugin:clerk|initialize", "browser_open\n"}) {
    rec.runs.clear();
    auto out = call(table, app, name, {{"name", "x"}, {"url", "x"}});
    EXPECT_FALSE(out.handled) << name;
    // The call must be left unanswered too, so that whoever handles it next can still answer it.
    EXPECT_FALSE(out.answer) << name;
    EXPECT_TRUE(rec.runs.empty());
    EXPECT_EQ(app.pending_tasks(), 0u);
  }
  // The real handler too: the shell then answers "Command browser_reload not found".
  auto rc = make_call("browser_reload", Json::object());
  EXPECT_FALSE(ulmio::app::invoke_handler(app, rc.call));
  EXPECT_FALSE(rc.answer->has_value());
}

TEST_F(Dispatch, BodyErrorsAndExceptionsRejectWithAText) {
  // A copy, so the replaced bodies do not touch the fixture's table.
  auto failing = table;
  for (auto& c : failing) {
    if (c.name == "open_app")
      c.body = [](shell::AppHandle&, const std::vector<ArgValue>&) -> CommandResult {
        // An error the body returns reaches the caller word for word, with nothing added.
        return std::unexpected("Application not found: x");
      };
    if (c.name == "browser_close")
      c.body = [](shell::AppHandle&, const std::vector<ArgValue>&) -> CommandResult {
        // An exception has to be caught around the body and turned into a rejection, or the caller
        // would get no answer. Its text is put behind the command's name: "boom" becomes
        // "browser_close failed: boom".
        throw std::runtime_error("boom");
      };
  }
  auto sync = call(failing, app, "open_app", {{"name", "x"}});
  ASSERT_TRUE(sync.answer);
  EXPECT_FALSE(sync.answer->ok);
  EXPECT_EQ(sync.answer->value, Json("Application not found: x"));
  auto task = call(failing, app, "browser_close", Json::object());
  ASSERT_TRUE(task.answer);
  EXPECT_FALSE(task.answer->ok);
  EXPECT_EQ(task.answer->value, Json("browser_close failed: boom"));
}

TEST(Results, TextNullAndPickedFileAnswers) {
  using namespace ulmio::app::results;
  EXPECT_EQ(text(std::string("Opened Files")).value(), Json("Opened Files"));
  EXPECT_EQ(text(std::unexpected("nope")).error(), "nope");
  // A success without a value still needs an answer, and that is JSON null.
  EXPECT_EQ(null({}).value(), Json(nullptr));
  EXPECT_EQ(null(std::unexpected("Failed to show the companion: x")).error(),
            "Failed to show the companion: x");
  EXPECT_EQ(path_or_null(std::optional<std::string>("/home/u/a.txt")).value(),
            Json("/home/u/a.txt"));
  // No path is a success with null, which the web UI can tell from the failure on the next line.
  EXPECT_EQ(path_or_null(std::optional<std::string>()).value(), Json(nullptr));
  EXPECT_EQ(path_or_null(std::unexpected("chooser failed")).error(), "chooser failed");
}

}  // namespace
