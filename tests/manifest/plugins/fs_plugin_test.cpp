// The file-system plugin against real files: what the scope admits, escapes through ".." and
// symbolic links, prefix look-alikes, and the commands' answers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "argument_wording.h"
#include "plugin_call.h"
#include "shell/file_access_scope.h"
#include "shell/plugins.h"

namespace {

namespace fs = std::filesystem;
using shell::Json;
using ulmio::testing::call;
using ulmio::testing::FakeApp;

void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), {}};
}

class FsPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(ULMIO_TEST_BINARY_DIR) / ("fs_fixture_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "granted" / "sub");
    fs::create_directories(root_ / "granted-evil");
    fs::create_directories(root_ / "flat" / "inner");
    fs::create_directories(root_ / "outside");
    root_ = fs::canonical(root_);
    write(root_ / "granted" / "a.txt", "alpha\nbeta\r\ngamma");
    write(root_ / "granted" / "sub" / "deep.txt", "deep");
    write(root_ / "granted-evil" / "x.txt", "evil");
    write(root_ / "flat" / "top.txt", "top");
    write(root_ / "flat" / "inner" / "below.txt", "below");
    write(root_ / "outside" / "secret.txt", "secret");
    write(root_ / "single.txt", "single");
    write(root_ / "sibling.txt", "sibling");
    fs::create_symlink(root_ / "outside" / "secret.txt", root_ / "granted" / "link-out.txt");
    fs::create_symlink(root_ / "outside", root_ / "granted" / "dir-out");
    fs::create_symlink(root_ / "granted" / "a.txt", root_ / "granted" / "link-in.txt");

    scope_ = std::make_shared<shell::FileAccessScope>();
    ASSERT_TRUE(scope_->allow_directory(root_ / "granted", true));
    ASSERT_TRUE(scope_->allow_directory(root_ / "flat", false));
    ASSERT_TRUE(scope_->allow_file(root_ / "single.txt"));
    app_.manage(scope_);
  }
  void TearDown() override {
    app_.drain();
    fs::remove_all(root_);
  }

  ulmio::testing::Answer run(std::string_view command, Json payload, std::string window = "main") {
    return call(*plugin_, app_, command, std::move(payload), std::move(window));
  }
  std::string p(const std::string& rel) const { return (root_ / rel).string(); }

  std::unique_ptr<shell::Plugin> plugin_ = shell::plugins::make_fs_plugin();
  FakeApp app_{ulmio::testing::plugin_app()};
  fs::path root_;
  std::shared_ptr<shell::FileAccessScope> scope_;
};

TEST_F(FsPlugin, ReadsOnlyWhatTheScopeHolds) {
  struct Case {
    std::string path;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {p("granted/a.txt"), true},
      {p("granted/sub/deep.txt"), true},
      {p("granted/link-in.txt"), true},             // a link that stays inside
      {p("granted/sub/../a.txt"), true},            // ".." that stays inside
      {p("granted/../outside/secret.txt"), false},  // ".." out of the grant
      {p("granted/link-out.txt"), false},           // a link out of the grant
      {p("granted/dir-out/secret.txt"), false},     // through a linked folder
      {p("granted-evil/x.txt"), false},             // a prefix look-alike
      {p("flat/top.txt"), true},                    // direct entry of a non-recursive grant
      {p("flat/inner/below.txt"), false},           // below it
      {p("single.txt"), true},
      {p("sibling.txt"), false},
      {"granted/a.txt", false},  // relative
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto a = run("read_text_file", {{"path", c.path}});
    ASSERT_TRUE(a.handled);
    EXPECT_EQ(a.ok, c.allowed) << a.value;
    if (!c.allowed) {
      EXPECT_EQ(a.error(), "forbidden path: " + c.path);
    }
  }
  EXPECT_EQ(run("read_text_file", {{"path", p("granted/a.txt")}}).value, "alpha\nbeta\r\ngamma");
}

TEST_F(FsPlugin, WritesInsideAndNeverThroughALinkOut) {
  auto a = run("write_text_file", {{"path", p("granted/new.txt")}, {"data", "hello"}});
  ASSERT_TRUE(a.ok) << a.value;
  EXPECT_EQ(slurp(root_ / "granted" / "new.txt"), "hello");
  a = run("write_text_file",
          {{"path", p("granted/new.txt")}, {"data", " again"}, {"options", {{"append", true}}}});
  ASSERT_TRUE(a.ok) << a.value;
  EXPECT_EQ(slurp(root_ / "granted" / "new.txt"), "hello again");

  a = run("write_text_file", {{"path", p("granted/link-out.txt")}, {"data", "pwned"}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.error(), "forbidden path: " + p("granted/link-out.txt"));
  EXPECT_EQ(slurp(root_ / "outside" / "secret.txt"), "secret");

  a = run("write_text_file", {{"path", p("granted/missing/../../outside/new.txt")}, {"data", "x"}});
  EXPECT_FALSE(a.ok);
  EXPECT_FALSE(fs::exists(root_ / "outside" / "new.txt"));

  a = run("write_text_file", {{"path", p("granted/a.txt")}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.error().rfind("invalid args `data` for command `write_text_file`", 0), 0u)
      << a.error();
}

// The attack on a check by name: a folder of the granted path and a link to an outside folder
// swap names (renameat2 RENAME_EXCHANGE, one step) over and over while the path is read, listed,
// looked at and written. No answer carries the outside file, nothing is written outside, and a
// refusal is the only other outcome.
TEST_F(FsPlugin, AFolderSwappedForALinkMeanwhileNeverLeadsOutside) {
  fs::create_directories(root_ / "granted" / "race");
  write(root_ / "granted" / "race" / "inner.txt", "inside");
  fs::create_directories(root_ / "outside" / "dir");
  write(root_ / "outside" / "dir" / "inner.txt", "OUTSIDE");
  fs::create_symlink(root_ / "outside" / "dir", root_ / "granted" / "race.other");
  const std::string a = p("granted/race"), b = p("granted/race.other");

  std::atomic<bool> stop{false};
  std::atomic<long> swaps{0};
  std::thread swapper([&] {
    while (!stop) {
      if (::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0)
        ++swaps;
    }
  });
  while (swaps == 0) std::this_thread::yield();
  for (int i = 0; i < 300; ++i) {
    auto read = run("read_text_file", {{"path", p("granted/race/inner.txt")}});
    if (read.ok) EXPECT_EQ(read.value, "inside");
    auto listed = run("read_dir", {{"path", p("granted/race")}});
    if (listed.ok) {
      for (const auto& e : listed.value) EXPECT_NE(e["name"], "only-outside.txt");
    }
    auto info = run("stat", {{"path", p("granted/race/inner.txt")}});
    if (info.ok) EXPECT_EQ(info.value["size"], 6);
    (void)run("write_text_file", {{"path", p("granted/race/written.txt")}, {"data", "w"}});
    if (i == 0) write(root_ / "outside" / "dir" / "only-outside.txt", "o");
  }
  stop = true;
  swapper.join();
  EXPECT_FALSE(fs::exists(root_ / "outside" / "dir" / "written.txt"));
  EXPECT_EQ(slurp(root_ / "outside" / "dir" / "inner.txt"), "OUTSIDE");
}

// A hard link is a second name of the same file, possibly outside every grant: a write through it
// would change the file there too, so it is refused and the file is left as it was.
TEST_F(FsPlugin, AFileWithAnotherHardLinkIsNotWrittenThrough) {
  fs::create_hard_link(root_ / "outside" / "secret.txt", root_ / "granted" / "hard.txt");
  EXPECT_EQ(run("read_text_file", {{"path", p("granted/hard.txt")}}).value, "secret");
  auto a = run("write_text_file", {{"path", p("granted/hard.txt")}, {"data", "pwned"}});
  EXPECT_FALSE(a.ok);
  EXPECT_NE(a.error().find("other hard links"), std::string::npos) << a.error();
  EXPECT_EQ(slurp(root_ / "outside" / "secret.txt"), "secret");
}

// A grant's folder that is later replaced by a link to elsewhere grants nothing any more, though
// the path text is still the granted one.
TEST_F(FsPlugin, AGrantedFolderThatBecameALinkHoldsNothing) {
  fs::rename(root_ / "granted", root_ / "granted-was");
  fs::create_symlink(root_ / "outside", root_ / "granted");
  write(root_ / "outside" / "a.txt", "outside a");
  auto a = run("read_text_file", {{"path", p("granted/a.txt")}});
  EXPECT_FALSE(a.ok) << a.value;
  EXPECT_EQ(a.error(), "forbidden path: " + p("granted/a.txt"));
  EXPECT_FALSE(run("write_text_file", {{"path", p("granted/new.txt")}, {"data", "x"}}).ok);
  EXPECT_FALSE(fs::exists(root_ / "outside" / "new.txt"));
}

TEST_F(FsPlugin, DirectoryMetadataAndExistence) {
  auto a = run("read_dir", {{"path", p("granted")}});
  ASSERT_TRUE(a.ok) << a.value;
  std::vector<std::string> names;
  for (const auto& e : a.value) names.push_back(e["name"]);
  EXPECT_EQ(names,
            (std::vector<std::string>{"a.txt", "dir-out", "link-in.txt", "link-out.txt", "sub"}));
  EXPECT_EQ(a.value[1]["isSymlink"], true);
  EXPECT_EQ(a.value[4]["isDirectory"], true);

  a = run("stat", {{"path", p("granted/a.txt")}});
  ASSERT_TRUE(a.ok) << a.value;
  EXPECT_EQ(a.value["size"], 17);
  EXPECT_EQ(a.value["isFile"], true);
  EXPECT_TRUE(a.value["mtime"].is_number());

  EXPECT_EQ(run("exists", {{"path", p("granted/a.txt")}}).value, true);
  EXPECT_EQ(run("exists", {{"path", p("granted/nope.txt")}}).value, false);
  a = run("exists", {{"path", p("outside/secret.txt")}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.error(), "forbidden path: " + p("outside/secret.txt"));

  EXPECT_FALSE(run("read_dir", {{"path", p("outside")}}).ok);
  EXPECT_TRUE(
      run("mkdir", {{"path", p("granted/made/deeper")}, {"options", {{"recursive", true}}}}).ok);
  EXPECT_TRUE(fs::is_directory(root_ / "granted" / "made" / "deeper"));
}

// A caller that checks its own grants on the resolved path asks for it with the stat, so it
// needs no separate round trip to resolve it.
TEST_F(FsPlugin, StatGivesTheResolvedPathWhenAsked) {
  write(root_ / "granted" / "\xff.txt", "not text");
  struct Case {
    std::string given;
    std::optional<std::string> path;
  };
  const std::vector<Case> cases = {
      {p("granted/a.txt"), p("granted/a.txt")},
      {p("granted/link-in.txt"), p("granted/a.txt")},
      {p("granted//sub/../a.txt"), p("granted/a.txt")},
      {p("granted/sub"), p("granted/sub")},
      {p("granted/\xff.txt"), std::nullopt},  // not valid text: left out
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    auto a = run("stat", {{"path", c.given}, {"withPath", true}});
    ASSERT_TRUE(a.ok) << a.value;
    EXPECT_TRUE(a.value["isFile"].is_boolean());
    if (c.path) {
      EXPECT_EQ(a.value.value("path", ""), *c.path);
    } else {
      EXPECT_FALSE(a.value.contains("path"));
    }
    EXPECT_FALSE(run("stat", {{"path", c.given}}).value.contains("path"));
  }
  auto out = run("stat", {{"path", p("granted/link-out.txt")}, {"withPath", true}});
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.error(), "forbidden path: " + p("granted/link-out.txt"));
  EXPECT_FALSE(run("stat", {{"path", p("granted/a.txt")}, {"withPath", "yes"}}).ok);
}

TEST_F(FsPlugin, LinesAreServedOneAtATime) {
  auto a = run("read_text_file_lines", {{"path", p("granted/a.txt")}});
  ASSERT_TRUE(a.ok) << a.value;
  const auto rid = a.value;
  std::vector<std::string> lines;
  for (int i = 0; i < 10; ++i) {
    auto next = run("read_text_file_lines_next", {{"rid", rid}});
    ASSERT_TRUE(next.ok) << next.value;
    if (next.value["done"] == true) break;
    lines.push_back(next.value["line"]);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"alpha", "beta", "gamma"}));
}

TEST_F(FsPlugin, GrantsWidenAtRunTimeAndOtherWindowsAreRefused) {
  const auto path = p("outside/secret.txt");
  EXPECT_FALSE(run("read_text_file", {{"path", path}}).ok);
  ASSERT_TRUE(scope_->allow_directory(root_ / "outside", true));
  EXPECT_EQ(run("read_text_file", {{"path", path}}).value, "secret");

  auto a = run("read_text_file", {{"path", path}}, "companion");
  EXPECT_EQ(a.error(), "Command plugin:fs|read_text_file not allowed by ACL");
  // Admitted by the checker, but not a command of the plugin.
  a = run("scope-app-index", Json::object());
  EXPECT_FALSE(a.handled);
}

TEST(FsPluginWithoutScope, RefusesEverything) {
  auto plugin = shell::plugins::make_fs_plugin();
  FakeApp app{ulmio::testing::plugin_app()};
  auto a = call(*plugin, app, "exists", {{"path", "/"}});
  EXPECT_EQ(a.error(), "forbidden path: /");
}

// The same mistakes are worded as in the application's own commands (tests/app).
TEST_F(FsPlugin, SharedArgumentWordingTable) {
  for (const auto& c : ulmio::testing::argument_wording()) {
    const Json value = Json::parse(c.json);
    const bool text = c.expected == "a string";
    const Json payload =
        text ? Json{{"path", value}}
             : Json{{"path", p("granted/made")}, {"options", {{"recursive", value}}}};
    const auto answer = run("mkdir", payload);
    ASSERT_TRUE(answer.handled) << c.json;
    EXPECT_FALSE(answer.ok) << c.json;
    EXPECT_EQ(answer.error(), std::string("invalid args `") + (text ? "path" : "recursive") +
                                  "` for command `mkdir`: " + c.reason)
        << c.json;
  }
}

}  // namespace

namespace {

// A NUL byte would make the system act on the path before it; a path of PATH_MAX bytes or more
// can name no file. Both are refused as forbidden, the NUL escaped in the answer, and nothing
// is read or written.
TEST_F(FsPlugin, PathsWithANulOrPastPathMaxAreRefusedAndTouchNothing) {
  const std::string nul = p("granted/a.txt") + std::string(1, '\0') + "/../../outside/x.txt";
  const std::string nul_new = p("granted/nul-new.txt") + std::string(1, '\0') + ".bak";
  const std::string longest = p("granted/") + std::string(300000, 'a');
  for (const auto& path : {nul, nul_new, longest}) {
    for (const auto& [command, payload] : std::vector<std::pair<std::string, Json>>{
             {"read_text_file", {{"path", path}}},
             {"exists", {{"path", path}}},
             {"write_text_file", {{"path", path}, {"data", "x"}}}}) {
      auto a = run(command, payload);
      EXPECT_FALSE(a.ok) << command;
      EXPECT_EQ(a.error().rfind("forbidden path: ", 0), 0u) << command;
      EXPECT_EQ(a.error().find('\0'), std::string::npos) << command;
    }
  }
  EXPECT_FALSE(fs::exists(root_ / "granted" / "nul-new.txt"));
  EXPECT_EQ(slurp(root_ / "granted" / "a.txt"), "alpha\nbeta\r\ngamma");
}

}  // namespace
