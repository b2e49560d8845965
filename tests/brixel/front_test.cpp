/*
 * Checks the steps of forwarding a command to a running session: reading the command line, finding
 * the session's folders and socket name, encoding the request, reading the reply and wording a
 * failure. The parsed CommandLine links several of them, since profile_folder and failure_output
 * take their choices from it. Everything runs on values in memory: the environment is a lookup
 * function, paths are plain text and no socket is opened.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "command_line.h"
#include "session_socket.h"
#include "wire.h"

namespace {

using namespace brixel_front;

std::vector<std::string> words(std::initializer_list<const char*> list) {
  return {list.begin(), list.end()};
}

TEST(FrontCommandLine, TakesOnlyWhatItNeedsAndLeavesTheRestToTheProgram) {
  struct Case {
    std::vector<std::string> args;
    // False means read_command_line returns nothing. The fields after it then keep their defaults
    // and are not compared, as the loop moves on first.
    bool forwarded;
    std::string session, verb;
    bool json, reads_stdin;
  };
  // The refused rows mark the limits: a session may not be "..", contain a slash or have 65
  // characters, a profile may not be empty, and --max-output turns down 0, ten digits and a
  // trailing letter. In this table only batch reads standard input.
  const Case cases[] = {
      {words({"--json", "--headed", "--session", "ulmio-main", "--profile", "/p", "--max-output",
              "50000", "click", "@e1"}),
       true, "ulmio-main", "click", true, false},
      {words({"--session=a.b_c-1", "snapshot", "-i"}), true, "a.b_c-1", "snapshot", false, false},
      // Arguments after the verb are never options of the run.
      {words({"fill", "--json", "--session"}), true, "default", "fill", false, false},
      {words({"--json=no", "batch", "--bail", "--json"}), true, "default", "batch", true, true},
      // Unknown verbs and bad verb arguments are the daemon's to report, like any other run.
      {words({"frobnicate"}), true, "default", "frobnicate", false, false},
      {words({}), false},
      {words({"--json"}), false},
      {words({"--bogus", "tab"}), false},
      {words({"--session", "..", "tab"}), false},
      {words({"--session", "a/b", "tab"}), false},
      {words({"--session", std::string(65, 'a').c_str(), "tab"}), false},
      {words({"--session"}), false},
      {words({"--profile", "", "tab"}), false},
      {words({"--max-output", "0", "tab"}), false},
      {words({"--max-output", "1234567890", "tab"}), false},
      {words({"--max-output", "12a", "tab"}), false},
      {words({"--", "tab"}), false},
      {words({"install"}), false},
      {words({"batch", "--sideways"}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto line = read_command_line(c.args);
    ASSERT_EQ(line.has_value(), c.forwarded);
    if (!line) continue;
    EXPECT_EQ(line->session, c.session);
    EXPECT_EQ(line->verb, c.verb);
    EXPECT_EQ(line->json, c.json);
    EXPECT_EQ(line->reads_stdin, c.reads_stdin);
  }
  // Covers both spellings, --name=value and --name value. A relative profile is kept as typed;
  // profile_folder resolves it later against the working directory.
  const auto full = read_command_line(words({"--profile=rel/p", "--max-output", "7", "tab"}));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->profile, "rel/p");
  EXPECT_EQ(full->max_output, 7u);
}

TEST(FrontSessionSocket, ResolvesPathsAsNodeDoes) {
  // In the first row ".." removes b, c is added, "." is skipped and d is added without its
  // trailing slashes, giving /a/c/d. Going up from the root stays at the root, and an absolute
  // second path replaces the first.
  const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
      {{"/a/b", "../c/./d//"}, "/a/c/d"},
      {{"/", "x/../.."}, "/"},
      {{"/a", "/b/../c/"}, "/c"},
      {{"/a/b/", "."}, "/a/b"},
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(resolve_path(in.first, in.second), out) << in.second;
}

TEST(FrontSessionSocket, FindsTheFoldersOfTheProgram) {
  // A missing name yields an empty string, so the code under test sees unset and empty variables
  // alike. The inner lambda holds its own copy of the map, because vars ends when env_of returns.
  auto env_of = [](std::map<std::string, std::string> vars) {
    return [vars](std::string_view name) {
      const auto it = vars.find(std::string(name));
      return it == vars.end() ? std::string() : it->second;
    };
  };
  EXPECT_EQ(runtime_folder(env_of({{"XDG_RUNTIME_DIR", "/run/user/7/"}}), 7), "/run/user/7/brixel");
  // A relative XDG_RUNTIME_DIR is passed over in favour of the temporary folder, where the user id
  // becomes part of the name; under XDG_RUNTIME_DIR the name has no id.
  EXPECT_EQ(runtime_folder(env_of({{"XDG_RUNTIME_DIR", "rel"}, {"TMP", "/scratch/"}}), 7),
            "/scratch/brixel-7");
  EXPECT_EQ(runtime_folder(env_of({}), 0), "/tmp/brixel-0");
  // A relative TMPDIR gives no folder at all, with no fallback to /tmp.
  EXPECT_EQ(runtime_folder(env_of({{"TMPDIR", "tmp"}}), 0), std::nullopt);

  CommandLine line;
  line.session = "s1";
  EXPECT_EQ(profile_folder(line, env_of({}), "/home/u", "/w"),
            "/home/u/.local/share/brixel/profiles/s1");
  // Unlike the runtime folder, a relative XDG_DATA_HOME is used, resolved against the working
  // directory /w.
  EXPECT_EQ(profile_folder(line, env_of({{"XDG_DATA_HOME", "data"}}), "/home/u", "/w"),
            "/w/data/brixel/profiles/s1");
  // A given profile replaces the whole default path, so the session name no longer appears in it.
  line.profile = "../p/";
  EXPECT_EQ(profile_folder(line, env_of({}), "/home/u", "/w/x"), "/w/p");
}

TEST(FrontSessionSocket, NamesTheSocketWithTheProgramsKey) {
  // Keys as the Node program computes them for these sessions and profiles.
  EXPECT_EQ(socket_path("/run/b", "default", "/root/.local/share/brixel/profiles/default"),
            "/run/b/78a8bee31a640fcd7515.sock");
  EXPECT_EQ(socket_path("/run/b", "ulmio-main", "/home/u/data/browser-profile"),
            "/run/b/cac0bb0aaed4f1e05ba9.sock");
  EXPECT_TRUE(valid_utf8("/home/ünï"));
  EXPECT_FALSE(valid_utf8("/home/\xff"));
}

// The decoded block belongs to GLib's allocator, so g_free must release it. The length is passed
// on explicitly, which keeps zero bytes inside the data.
std::string base64_decode(const std::string& text) {
  gsize len = 0;
  const std::unique_ptr<guchar, decltype(&g_free)> raw(g_base64_decode(text.c_str(), &len),
                                                       &g_free);
  return {reinterpret_cast<const char*>(raw.get()), len};
}

TEST(FrontWire, CarriesArgumentsAndInputAsBytes) {
  // The values include an empty argument, quotes, a line break and bytes that are not UTF-8, which
  // a plain JSON string could not carry unchanged.
  const ForwardedRun run{{"fill", "", "a\"b\\c\n\xff\xfe", "-x"},
                         "/w/ö",
                         {{"HOME", "/h"}, {"BRIXEL_DEFAULT_TIMEOUT", ""}},
                         "[\"\xc3\"]"};
  const auto text = encode_request(run);
  ASSERT_TRUE(text.ends_with("}\n"));
  // The request is exactly one line: the line break inside an argument must not show up in the
  // text.
  EXPECT_EQ(text.find('\n'), text.size() - 1);
  const auto req = nlohmann::json::parse(text);
  EXPECT_EQ(req["front"], 1);
  ASSERT_EQ(req["argv"].size(), run.args.size());
  for (std::size_t i = 0; i < run.args.size(); ++i)
    EXPECT_EQ(base64_decode(req["argv"][i]), run.args[i]);
  EXPECT_EQ(base64_decode(req["cwd"]), "/w/ö");
  EXPECT_EQ(base64_decode(req["env"]["HOME"]), "/h");
  EXPECT_EQ(base64_decode(req["env"]["BRIXEL_DEFAULT_TIMEOUT"]), "");
  EXPECT_EQ(base64_decode(req["stdin"]), *run.stdin_bytes);
  // Absent input is sent as null and not as an empty string.
  EXPECT_TRUE(
      nlohmann::json::parse(encode_request({{"tab"}, "/", {}, std::nullopt}))["stdin"].is_null());
}

TEST(FrontWire, ReadsTheReplyInAnyPieces) {
  // The blank lines before the header are skipped. The body is measured by its 6 bytes, so the
  // line breaks in "ab\ncd\n" do not end it.
  const std::string reply = "\n\n\n{\"exit\":1,\"bytes\":6}\nab\ncd\n";
  for (std::size_t step : {1u, 2u, 5u, 100u}) {
    ReplyReader reader;
    ReplyState state = Incomplete{};
    for (std::size_t at = 0; at < reply.size(); at += step) {
      // Checked before each piece, so a reader that finishes before the last byte fails. The reply
      // has 30 bytes: step 1 feeds thirty pieces, step 100 a single one.
      ASSERT_TRUE(std::holds_alternative<Incomplete>(state)) << step;
      state = reader.feed(std::string_view(reply).substr(at, step));
    }
    const auto* done = std::get_if<Finished>(&state);
    ASSERT_TRUE(done) << step;
    EXPECT_EQ(done->exit_code, 1);
    EXPECT_EQ(done->output, "ab\ncd\n");
  }
  for (const char* other : {"{\"elsewhere\":true}\n", "{\"success\":false,\"error\":\"x\"}\n",
                            "not json\n", "{\"exit\":\"0\",\"bytes\":1}\n"}) {
    ReplyReader reader;
    EXPECT_TRUE(std::holds_alternative<Elsewhere>(reader.feed(other))) << other;
  }
  // Only 3 of the 10 announced bytes have arrived, so the reply must not count as finished.
  ReplyReader short_body;
  EXPECT_TRUE(
      std::holds_alternative<Incomplete>(short_body.feed("{\"exit\":0,\"bytes\":10}\nabc")));
}

TEST(FrontWire, AStatusNoProcessCanExitWithIsAFailure) {
  // Several of these would turn into success if merely narrowed: 4294967296 is 2^32 and becomes 0
  // in 32 bits, and the low eight bits of 256 and -256 are 0. Even 0.0 counts as a failure,
  // because it is not written as an integer.
  const std::pair<const char*, int> cases[] = {
      {"0", 0},
      {"255", 255},
      {"3", 3},
      {"4294967296", 1},
      {"256", 1},
      {"-1", 1},
      {"-256", 1},
      {"0.5", 1},
      {"0.0", 1},
      {"1e300", 1},
      {"18446744073709551616", 1},
  };
  for (const auto& [status, expected] : cases) {
    ReplyReader reader;
    const auto state = reader.feed(std::string("{\"exit\":") + status + ",\"bytes\":2}\nok");
    const auto* done = std::get_if<Finished>(&state);
    ASSERT_TRUE(done) << status;
    EXPECT_EQ(done->exit_code, expected) << status;
    EXPECT_EQ(done->output, "ok") << status;
  }
}

TEST(FrontWire, WritesAFailureAsTheProgramWould) {
  CommandLine line;
  EXPECT_EQ(failure_output("gone", line), "error: gone\n{\"success\":false,\"error\":\"gone\"}\n");
  line.json = true;
  line.max_output = 50000;
  EXPECT_EQ(failure_output("gone", line), "{\"success\":false,\"error\":\"gone\"}\n");
  // The record is longer than 10 characters, yet it is not cut: it stays whole JSON and gains
  // "truncated".
  line.max_output = 10;
  EXPECT_EQ(failure_output("gone", line),
            "{\"success\":false,\"error\":\"gone\",\"truncated\":true}\n");
}

}  // namespace
