/*
 * Runs the commands that show, hide, move and close the companion window against a fake
 * application, then checks the window, companion.json and the events sent. The fixture registers a
 * display source that answers from the fixture's own fields, so a test steers placement and
 * failures by changing those fields before it calls a command. Tests with several cases call SetUp
 * again, which empties the folder and replaces the application. Expected places follow from a
 * window 148 pixels wide and a gap of 8, both multiplied by the display's scale.
 */
#include "companion/commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fake_app.h"
#include "shell/store.h"

namespace ulmio::companion {
namespace {

using testing::FakeApp;
using testing::FakeWindow;
namespace fs = std::filesystem;

// Gives both rectangles the same values, so the work area fills the whole display and no panel
// shifts the expected places.
shell::DisplayInfo display(int wx, int wy, int ww, int wh, double scale = 1.0) {
  return {wx, wy, ww, wh, wx, wy, ww, wh, scale};
}

class CompanionCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(ULMIO_TEST_BINARY_DIR) /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    FakeApp::Options o;
    o.app_data_dir = dir_;
    o.tasks = FakeApp::Tasks::inline_run;
    app_ = std::make_unique<FakeApp>(std::move(o));
    use_displays({display(0, 0, 1920, 1050)}, 0);
  }
  // The display source's lambdas hold `this`, and the fields they read are declared after app_, so
  // they would be destroyed before it. Dropping the application here ends its use of them first.
  void TearDown() override { app_.reset(); }

  // The displays the placement sees; `primary` indexes them, -1 for none marked primary.
  void use_displays(std::vector<shell::DisplayInfo> all, int primary) {
    displays_ = std::move(all);
    primary_ = primary;
    // The lambdas read the fields when called, not when registered: display_error_ set later still
    // takes effect, and a non-empty one makes both queries fail.
    app_->manage(std::make_shared<DisplaySource>(
        DisplaySource{[this]() -> std::expected<std::vector<shell::DisplayInfo>, std::string> {
                        if (!display_error_.empty()) return std::unexpected(display_error_);
                        return displays_;
                      },
                      [this]() -> std::expected<std::optional<shell::DisplayInfo>, std::string> {
                        if (!display_error_.empty()) return std::unexpected(display_error_);
                        if (primary_ < 0) return std::optional<shell::DisplayInfo>{};
                        return std::optional<shell::DisplayInfo>{displays_[primary_]};
                      }}));
  }
  void write_store(const std::string& text) { std::ofstream(dir_ / "companion.json") << text; }
  std::string read_store() {
    std::ifstream in(dir_ / "companion.json");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Null until a window has been created. A closed window is still found here, which lets tests
  // read its `closed` flag afterwards.
  FakeWindow* companion() { return static_cast<FakeWindow*>(app_->window("companion")); }

  fs::path dir_;
  std::unique_ptr<FakeApp> app_;
  std::vector<shell::DisplayInfo> displays_;
  int primary_ = 0;
  std::string display_error_;
};

// At scale 2 the window is 296 pixels wide, so x = (3024 - 296) / 2 = 1364 and y = 8 x 2 = 16.
TEST_F(CompanionCommands, FirstStartPlacesAtTheTopCentreAndShows) {
  use_displays({display(0, 0, 3024, 1890, 2.0)}, 0);
  ASSERT_TRUE(set_companion_enabled(*app_, true));
  ASSERT_NE(companion(), nullptr);
  EXPECT_EQ(companion()->geometry().x, 1364);
  EXPECT_EQ(companion()->geometry().y, 16);
  EXPECT_TRUE(companion()->geometry().visible);
}

TEST_F(CompanionCommands, FirstStartLeavesTheMainWindowsNavigationBarFreeButAStoredPlaceWins) {
  // No stored place, then the one the user dragged it to in an earlier run, over the bar.
  for (const char* stored : {"", R"({"position": {"x": 886, "y": 8}})"}) {
    SetUp();
    if (*stored) write_store(stored);
    shell::WindowConfig config;
    config.label = "main";
    auto main = app_->create_window(config);
    ASSERT_TRUE(main);
    (*main)->set_position(640, 0);
    (*main)->set_size(640, 900);
    (*main)->show();
    ASSERT_TRUE(set_companion_enabled(*app_, true));
    // The default x of 886 lies over the main window, which spans 640 to 1280. The free places
    // beside it are 484 and 1288, both 402 pixels away, and the left one is taken.
    EXPECT_EQ(companion()->geometry().x, *stored ? 886 : 640 - 8 - 148) << stored;
    EXPECT_EQ(companion()->geometry().y, 8) << stored;
  }
}

TEST_F(CompanionCommands, RestoresAStoredPositionOnADisplayAndIgnoresOthers) {
  struct Case {
    const char* stored;
    int x, y;
  };
  // A stored place counts when the window's centre is on a display: 120 + 74 = 194 is, 5000 + 74 =
  // 5074 is not. Unusable entries, even a file that is not JSON, lead to the default (1920 - 148)
  // / 2 = 886 without failing the command.
  const Case cases[] = {
      {R"({"position": {"x": 120, "y": 340}})", 120, 340},
      {R"({"position": [120, 340]})", 120, 340},
      {R"({"position": {"x": 5000, "y": 5000}})", 886, 8},  // its display is gone
      {R"({"position": {"x": 10}})", 886, 8},
      {R"({"position": "somewhere"})", 886, 8},
      {R"(not json at all)", 886, 8},
  };
  for (const auto& c : cases) {
    SetUp();
    write_store(c.stored);
    ASSERT_TRUE(set_companion_enabled(*app_, true)) << c.stored;
    EXPECT_EQ(companion()->geometry().x, c.x) << c.stored;
    EXPECT_EQ(companion()->geometry().y, c.y) << c.stored;
  }
}

TEST_F(CompanionCommands, WithoutAPrimaryDisplayTheFirstStandsInAndWithoutAnyCreationFails) {
  use_displays({display(1000, 0, 400, 300), display(0, 0, 1000, 700)}, -1);
  ASSERT_TRUE(set_companion_enabled(*app_, true));
  // The first display in the list is used, not the one at the origin: (400 - 148) / 2 = 126 from
  // its left edge at 1000.
  EXPECT_EQ(companion()->geometry().x, 1000 + 126);

  SetUp();
  use_displays({}, -1);
  auto r = set_companion_enabled(*app_, true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No primary display is available");
  // The window is created before its place is worked out, so a failed placement has to close it
  // again.
  EXPECT_TRUE(companion()->closed);
}

TEST_F(CompanionCommands, DisplayFailuresNameTheirStep) {
  display_error_ = "no display connection";
  auto r = set_companion_enabled(*app_, true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Failed to resolve the primary display: no display connection");
  EXPECT_TRUE(companion()->closed);

  SetUp();
  // With a stored position the list of displays is asked for first, to see whether the place is
  // still on one, so the error names that step instead of the primary display.
  write_store(R"({"position": {"x": 1, "y": 2}})");
  display_error_ = "no display connection";
  r = set_companion_enabled(*app_, true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Failed to resolve available displays: no display connection");

  SetUp();
  FakeApp::Options o;
  o.app_data_dir = dir_;
  o.creates_windows = false;
  // display_error_ is still set, yet the creation error is the one reported.
  app_ = std::make_unique<FakeApp>(std::move(o));
  r = set_companion_enabled(*app_, true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Failed to create the companion window: no windows in tests");
}

TEST_F(CompanionCommands, EnablingTwiceKeepsTheWindowWhereItIs) {
  ASSERT_TRUE(set_companion_enabled(*app_, true));
  companion()->set_position(300, 400);
  ASSERT_TRUE(set_companion_enabled(*app_, true));
  EXPECT_EQ(app_->windows().size(), 1u);
  EXPECT_EQ(companion()->geometry().x, 300);
}

// The position is in the file as soon as the disabling call returns, and a negative x is stored as
// it is, not clamped to the display.
TEST_F(CompanionCommands, DisablingSavesThePositionAtOnceAndClosesWithoutAWindowNothingIsWritten) {
  ASSERT_TRUE(set_companion_enabled(*app_, false));
  EXPECT_FALSE(fs::exists(dir_ / "companion.json"));

  ASSERT_TRUE(set_companion_enabled(*app_, true));
  companion()->set_position(-20, 640);
  ASSERT_TRUE(set_companion_enabled(*app_, false));
  EXPECT_TRUE(companion()->closed);
  EXPECT_EQ(shell::Json::parse(read_store()),
            shell::Json::parse(R"({"position": {"x": -20, "y": 640}})"));
}

TEST_F(CompanionCommands, MovesAreStoredAndWrittenByTheAutomaticSave) {
  ASSERT_TRUE(save_companion_position(*app_, 5, 6, false));
  auto store = shell::open_store(*app_, "companion.json");
  ASSERT_TRUE(store);
  // After a call with false the value is looked up through the store; only the call with true is
  // checked in the file itself.
  EXPECT_EQ((*store)->get("position"), shell::Json::parse(R"({"x": 5, "y": 6})"));
  ASSERT_TRUE(save_companion_position(*app_, 7, 8, true));
  EXPECT_EQ(shell::Json::parse(read_store()),
            shell::Json::parse(R"({"position": {"x": 7, "y": 8}})"));
}

TEST_F(CompanionCommands, CloseTellsTheMainWindowFirstThenCloses) {
  ASSERT_TRUE(close_companion(*app_));  // no window: the event still goes
  ASSERT_EQ(app_->events.size(), 1u);
  EXPECT_EQ(app_->events[0].target, "main");
  EXPECT_EQ(app_->events[0].name, "companion://closed");
  EXPECT_TRUE(app_->events[0].payload.is_null());

  ASSERT_TRUE(set_companion_enabled(*app_, true));
  ASSERT_TRUE(close_companion(*app_));
  // One event from each close: enabling in between adds none.
  EXPECT_EQ(app_->events.size(), 2u);
  EXPECT_TRUE(companion()->closed);
  EXPECT_TRUE(fs::exists(dir_ / "companion.json"));
}

}  // namespace
}  // namespace ulmio::companion
