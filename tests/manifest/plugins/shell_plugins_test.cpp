// The smaller plugins that pages call: application facts, OS facts, paths, window queries,
// placement, saved window state, the persisted file-access scope, process control and
// notification permissions.
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "os_info.h"
#include "path_logic.h"
#include "placement.h"
#include "plugin_call.h"
#include "shell/file_access_scope.h"
#include "shell/plugins.h"
#include "window_state_logic.h"

namespace {

namespace fs = std::filesystem;
using shell::Json;
using ulmio::testing::call;
using ulmio::testing::FakeApp;

// Gives a test an empty folder of its own. The process id keeps parallel runs apart, and removing
// first clears what an earlier process with the same id left. The canonical form is taken last
// because it needs an existing folder; it resolves symbolic links, so comparisons with returned
// paths hold.
fs::path fresh_dir(const std::string& name) {
  auto dir = fs::path(ULMIO_TEST_BINARY_DIR) / (name + "_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return fs::canonical(dir);
}

TEST(AppPlugin, AnswersFromThePackageInformation) {
  auto plugin = shell::plugins::make_core_app_plugin();
  FakeApp app{ulmio::testing::plugin_app()};
  EXPECT_EQ(call(*plugin, app, "version").value, "0.6.2");
  EXPECT_EQ(call(*plugin, app, "name").value, "Ulmio");
  // Compared with the context rather than a literal, so changing the application's identifier does
  // not break the test.
  EXPECT_EQ(call(*plugin, app, "identifier").value, app.context().identity.identifier);
  EXPECT_EQ(call(*plugin, app, "version", Json::object(), "companion").error(),
            "Command plugin:app|version not allowed by ACL");
  EXPECT_FALSE(call(*plugin, app, "app_show").ok);  // not given to any window
}

TEST(OsPlugin, ReportsLinux) {
  auto plugin = shell::plugins::make_os_plugin();
  FakeApp app{ulmio::testing::plugin_app()};
  EXPECT_EQ(call(*plugin, app, "os_type").value, "linux");
  EXPECT_EQ(call(*plugin, app, "platform").value, "linux");
  EXPECT_EQ(call(*plugin, app, "family").value, "unix");
  EXPECT_EQ(call(*plugin, app, "exe_extension").value, "");
  EXPECT_FALSE(call(*plugin, app, "version").value.get<std::string>().empty());
  EXPECT_FALSE(call(*plugin, app, "arch").value.get<std::string>().empty());
  EXPECT_EQ(call(*plugin, app, "hostname").error(),
            "Command plugin:os|hostname not allowed by ACL");

  const auto scripts = plugin->page_scripts();
  ASSERT_EQ(scripts.size(), 1u);
  // In the raw string the backslash and the n are two characters: the script has to carry the
  // escape, since a real line break inside a quoted script string would be a syntax error.
  EXPECT_NE(scripts[0].find(R"("eol":"\n")"), std::string::npos) << scripts[0];
  EXPECT_NE(scripts[0].find(R"("family":"unix")"), std::string::npos);

  using shell::plugins::bcp47_from_posix_locale;
  // The encoding after the dot and the modifier after the at sign are dropped, and the underscore
  // becomes a hyphen. "C" and "POSIX" name no language, so they give no tag at all.
  EXPECT_EQ(bcp47_from_posix_locale("en_US.UTF-8"), "en-US");
  EXPECT_EQ(bcp47_from_posix_locale("pl_PL"), "pl-PL");
  EXPECT_EQ(bcp47_from_posix_locale("sr_RS@latin"), "sr-RS");
  EXPECT_EQ(bcp47_from_posix_locale("C.UTF-8"), std::nullopt);
  EXPECT_EQ(bcp47_from_posix_locale("POSIX"), std::nullopt);
}

TEST(PathPlugin, FoldersAndPathText) {
  // HOME is pointed at this folder before the plugin is made, so the home lookups below have a
  // known answer. The change lasts for the rest of the test process.
  const auto home = fresh_dir("path_home");
  ::setenv("HOME", home.c_str(), 1);
  auto plugin = shell::plugins::make_core_path_plugin();
  // Passing a data folder that differs from home shows that "appData" is answered from the
  // application handle and not from the environment.
  FakeApp app(ulmio::testing::plugin_app(home / "data"));
  EXPECT_EQ(call(*plugin, app, "resolve_directory", {{"directory", "home"}}).value, home.string());
  EXPECT_EQ(call(*plugin, app, "resolve_directory", {{"directory", "home"}, {"path", "a/b"}}).value,
            (home / "a/b").string());
  EXPECT_EQ(call(*plugin, app, "resolve_directory", {{"directory", "appData"}}).value,
            (home / "data").string());
  for (const char* dir : {"desktop", "document", "download"}) {
    auto a = call(*plugin, app, "resolve_directory", {{"directory", dir}});
    ASSERT_TRUE(a.ok) << dir << a.value;
    // Where these three folders lie depends on the user's desktop settings, so the test asks just
    // for an absolute path.
    EXPECT_TRUE(fs::path(a.value.get<std::string>()).is_absolute());
  }
  EXPECT_EQ(call(*plugin, app, "resolve_directory", {{"directory", "nowhere"}}).error(),
            "unknown path");
  // The ".." cancels "docs" before it, so the joined text is normalised and not merely glued
  // together.
  EXPECT_EQ(call(*plugin, app, "join", {{"paths", {"/home/ada", "docs", "../notes.txt"}}}).value,
            "/home/ada/notes.txt");
  EXPECT_EQ(call(*plugin, app, "join", Json::object()).error(),
            "invalid args `paths` for command `join`: command join missing required key paths");

  using namespace shell::plugins::paths;
  // "." is dropped, "b/.." cancels out and the final slash goes. An empty path becomes "." so that
  // it still names a folder, while the root keeps its slash.
  EXPECT_EQ(normalize("/a/./b/../c/"), "/a/c");
  EXPECT_EQ(normalize(""), ".");
  EXPECT_EQ(normalize("/"), "/");
  // Joining treats "/b" as one more step below "/a" and skips the empty part. Resolving, in
  // contrast, starts again at an absolute part: "x" is forgotten once "/abs" comes, and the
  // working folder is used when no part is absolute.
  EXPECT_EQ(join({"/a", "/b", "", "c"}), "/a/b/c");
  EXPECT_EQ(resolve({"x", "/abs", "y"}, "/cwd"), "/abs/y");
  EXPECT_EQ(resolve({"x", "y"}, "/cwd"), "/cwd/x/y");
  EXPECT_EQ(dirname("/a/b.txt"), "/a");
  EXPECT_FALSE(dirname("/"));
  // The extension is what follows the last dot, so "b.tar.gz" gives "gz" and not "tar.gz".
  EXPECT_EQ(extname("/a/b.tar.gz"), "gz");
  EXPECT_FALSE(extname("/a/b"));
  EXPECT_EQ(basename("/a/b.txt", ""), "b.txt");
  EXPECT_EQ(basename("/a/b.txt", ".txt"), "b");
  // The suffix may be given without its dot: taking "txt" off "b.txt" removes the dot as well,
  // giving "b" rather than "b.".
  EXPECT_EQ(basename("/a/b.txt", "txt"), "b");
}

TEST(WindowPlugin, QueriesDraggingAndRefusals) {
  auto plugin = shell::plugins::make_core_window_plugin();
  FakeApp app{ulmio::testing::plugin_app()};
  auto& main = app.add_window("main");
  main.geometry_.scale_factor = 2.0;
  auto& companion = app.add_window("companion");

  EXPECT_EQ(call(*plugin, app, "title").value, "Ulmio");
  EXPECT_EQ(call(*plugin, app, "inner_size").value, (Json{{"width", 1280}, {"height", 1800}}));
  EXPECT_EQ(call(*plugin, app, "outer_position").value, (Json{{"x", 10}, {"y", 20}}));
  EXPECT_EQ(call(*plugin, app, "scale_factor").value, 2.0);
  EXPECT_EQ(call(*plugin, app, "is_maximized").value, false);
  // Maximized reads false before and true after, so the toggle has to act on the same window that
  // the queries read. Calls without a window name come from "main".
  EXPECT_TRUE(call(*plugin, app, "internal_toggle_maximize").ok);
  EXPECT_EQ(call(*plugin, app, "is_maximized").value, true);
  // The labels come back in the order in which the windows were added.
  EXPECT_EQ(call(*plugin, app, "get_all_windows").value, (Json{"main", "companion"}));

  // The drag has to start on the window that called. The zero count on main guards against a
  // plugin that acts on the main window whoever asks.
  EXPECT_TRUE(call(*plugin, app, "start_dragging", Json::object(), "companion").ok);
  EXPECT_EQ(companion.drags, 1);
  EXPECT_EQ(main.drags, 0);
  // Permissions belong to a window and a command together: the companion may start a drag, yet is
  // refused a query that main was answered above.
  EXPECT_EQ(call(*plugin, app, "is_maximized", Json::object(), "companion").error(),
            "Command plugin:window|is_maximized not allowed by ACL");
  EXPECT_EQ(call(*plugin, app, "set_size").error(),
            "Command plugin:window|set_size not allowed by ACL");
  EXPECT_EQ(call(*plugin, app, "close").error(), "Command plugin:window|close not allowed by ACL");
  // An error answer alone would not show that the window was left open, so the window itself is
  // checked too.
  EXPECT_FALSE(main.closed);
}

TEST(Placement, NamedPlacesAndConstraints) {
  using namespace shell::plugins::placement;
  // The area starts at y 30, so a formula that forgets the origin gives wrong numbers. Bottom
  // right is 1920 - 400 = 1520 and 30 + 1050 - 300 = 780; the centre is 1520 / 2 = 760 and 30 +
  // 750 / 2 = 405.
  const Rect area{0, 30, 1920, 1050};
  EXPECT_EQ(position_for("TopLeft", area, 400, 300), std::make_pair(0, 30));
  EXPECT_EQ(position_for("BottomRight", area, 400, 300), std::make_pair(1520, 780));
  EXPECT_EQ(position_for("Center", area, 400, 300), std::make_pair(760, 405));
  EXPECT_EQ(position_for("TrayLeft", area, 400, 300).error(), "tray position not set");
  EXPECT_FALSE(position_for("Nowhere", area, 400, 300));
  // The position is moved until the whole window is inside: -50 becomes 0, and 2000 becomes 780,
  // the lowest y that leaves room for 300. A window 4000 wide cannot fit in 1920, so its left edge
  // is kept at the start of the area.
  EXPECT_EQ(constrain({-50, 2000}, area, 400, 300), std::make_pair(0, 780));
  EXPECT_EQ(constrain({100, 100}, area, 4000, 300), std::make_pair(0, 100));
}

TEST(WindowState, FileFormAndRestoreDecision) {
  namespace ws = shell::plugins::window_state;
  // The negative x and the maximized flag have to survive writing and reading; a window partly off
  // the left edge is a valid state.
  const ws::States states = {{"main", {100, 50, 640, 900, false}},
                             {"companion", {-10, 5, 320, 400, true}}};
  EXPECT_EQ(ws::from_text(ws::to_text(states)), states);
  EXPECT_TRUE(ws::from_text("not json").empty());
  // An entry without all of its place and size is dropped as a whole. In the next case a damaged
  // neighbour does not cost the good entry, and a missing maximized flag is accepted.
  EXPECT_TRUE(ws::from_text(R"({"main": {"x": 1}})").empty());
  EXPECT_EQ(
      ws::from_text(R"({"main": {"x": 1, "y": 2, "width": 3, "height": 4}, "bad": 7})").size(), 1u);

  // The second screen covers x from 1920 up to 3200. A window at 2000 is therefore found there,
  // one at 5000 lies past both, and without any screen nothing counts as visible.
  const std::vector<shell::plugins::placement::Rect> screens = {{0, 0, 1920, 1080},
                                                                {1920, 0, 1280, 1024}};
  EXPECT_TRUE(ws::on_some_screen({100, 100, 640, 900, false}, screens));
  EXPECT_TRUE(ws::on_some_screen({2000, 500, 640, 900, false}, screens));
  EXPECT_FALSE(ws::on_some_screen({5000, 100, 640, 900, false}, screens));
  EXPECT_FALSE(ws::on_some_screen({100, 100, 640, 900, false}, {}));
}

TEST(WindowStatePlugin, SavesAndRestoresThePlaceOfTheMainWindow) {
  const auto dir = fresh_dir("window_state");
  {
    auto plugin = shell::plugins::make_window_state_plugin();
    FakeApp app(ulmio::testing::plugin_app(dir));
    app.add_window("main").geometry_ = {300, 200, 700, 800, 1.0, false, true, true};
    ASSERT_TRUE(plugin->initialize(app));
    EXPECT_EQ(call(*plugin, app, "filename").value, ".window-state.json");
    EXPECT_TRUE(call(*plugin, app, "save_window_state").ok);
  }
  // Read after the plugin and the application are gone, so what is found here really reached the
  // disk.
  std::ifstream in(dir / ".window-state.json");
  std::stringstream text;
  text << in.rdbuf();
  const auto saved = shell::plugins::window_state::from_text(text.str());
  ASSERT_TRUE(saved.contains("main"));
  EXPECT_EQ(saved.at("main").x, 300);
  EXPECT_EQ(saved.at("main").width, 700);
  // The file is readable and writable by its owner, with no rights for group or others.
  EXPECT_EQ(fs::status(dir / ".window-state.json").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

// A drag sends many geometry events: they become one write after it, and an event that changes
// nothing (a focus change, a repeated size) writes nothing.
TEST(WindowStatePlugin, SavesOnceAfterAStreamOfGeometryEventsAndOnlyWhenChanged) {
  const auto dir = fresh_dir("window_state_events");
  const auto file = dir / ".window-state.json";
  auto plugin = shell::plugins::make_window_state_plugin();
  FakeApp app(ulmio::testing::plugin_app(dir));
  auto& window = app.add_window("main");
  window.geometry_ = {300, 200, 700, 800, 1.0, false, true, true};
  ASSERT_TRUE(plugin->initialize(app));
  // Sent once the window exists; after it the window must have a geometry handler, or the events
  // simulated below would have nothing to call.
  plugin->on_run_event(app, {shell::RunEventKind::ready});
  ASSERT_TRUE(window.geometry_handler);

  // Opens the file anew for each call, so a check made after a later save sees the new contents.
  const auto saved = [&] {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return shell::plugins::window_state::from_text(text.str());
  };

  // Forty moves arrive without the main context running in between, so the delayed save cannot run
  // yet. When it does, it has to store the last place, 340, and not the 301 that scheduled it.
  for (int x = 301; x <= 340; ++x) {
    window.geometry_.x = x;
    window.geometry_handler();
  }
  // The one save scheduled is the only source on the default context.
  while (!fs::exists(file)) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(saved().at("main").x, 340);

  // With the file gone, an unneeded write would show as a new file. An unchanged event still
  // schedules a save, and that save has to find nothing new to write; without a scheduled source
  // the blocking iteration below would wait forever.
  fs::remove(file);
  window.geometry_handler();
  g_main_context_iteration(nullptr, TRUE);  // runs that save
  EXPECT_FALSE(fs::exists(file));

  window.geometry_.maximized = true;
  window.geometry_handler();
  while (!fs::exists(file)) g_main_context_iteration(nullptr, TRUE);
  EXPECT_TRUE(saved().at("main").maximized);
  EXPECT_EQ(saved().at("main").x, 340);  // the place to go back to is kept

  plugin->on_run_event(app, {shell::RunEventKind::exit});
}

TEST(PersistedScope, RestoresGrantsAcrossRuns) {
  const auto dir = fresh_dir("persisted_scope");
  fs::create_directories(dir / "granted");
  {
    // The first run ends with this block, so its plugin and scope are destroyed before the second
    // run starts and the grant can come back from the data folder alone.
    auto plugin = shell::plugins::make_persisted_scope_plugin();
    FakeApp app(ulmio::testing::plugin_app(dir / "data"));
    fs::create_directories(dir / "data");
    ASSERT_TRUE(plugin->initialize(app));
    auto scope = app.state<shell::FileAccessScope>();
    ASSERT_TRUE(scope);
    EXPECT_TRUE(scope->entries().empty());  // first start
    ASSERT_TRUE(scope->allow_directory(dir / "granted", true));
  }
  auto plugin = shell::plugins::make_persisted_scope_plugin();
  FakeApp app(ulmio::testing::plugin_app(dir / "data"));
  ASSERT_TRUE(plugin->initialize(app));
  auto scope = app.state<shell::FileAccessScope>();
  ASSERT_TRUE(scope);
  // The file was not created: access is decided from the path, and a grant on the folder covers
  // names inside it. The file beside the folder stays refused.
  EXPECT_TRUE(scope->is_allowed(dir / "granted" / "x.txt"));
  EXPECT_FALSE(scope->is_allowed(dir / "other.txt"));
}

TEST(ProcessAndNotification, AnswersWithoutTheDesktop) {
  auto process = shell::plugins::make_process_plugin();
  FakeApp app{ulmio::testing::plugin_app()};
  EXPECT_TRUE(call(*process, app, "exit", {{"code", 3}}).ok);
  // The fake application records the exit code instead of ending the test process.
  EXPECT_EQ(app.exit_code, 3);
  EXPECT_EQ(call(*process, app, "exit", Json::object(), "companion").error(),
            "Command plugin:process|exit not allowed by ACL");

  auto notification = shell::plugins::make_notification_plugin();
  EXPECT_EQ(call(*notification, app, "is_permission_granted").value, true);
  EXPECT_EQ(call(*notification, app, "request_permission").value, "granted");
  // A notification without a title is turned down by the plugin, so this case needs no
  // notification service.
  EXPECT_FALSE(call(*notification, app, "notify", {{"options", {{"body", "no title"}}}}).ok);
  const auto scripts = notification->page_scripts();
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_NE(scripts[0].find("plugin:notification|"), std::string::npos);
}

}  // namespace
