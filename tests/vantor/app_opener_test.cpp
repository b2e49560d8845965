/*
 * Exercises opening an application by path, identifier or name, and the command-line open verb.
 * Each case works on a fresh Opener, whose fake workspace holds one installed application,
 * Calculator, and no running ones until a test adds an entry to apps. The returned pid tells the
 * outcomes apart: 4242 belongs to the installed entry, 77 and 78 to instances that were already
 * running. Log text and the recorded name searches show which lookups ran.
 */
#include <gtest/gtest.h>

#include "app_opener.h"
#include "ax/fake.h"
#include "records.h"
#include "run.h"

using namespace ulmio;
using namespace ulmio::axolin;

namespace {
// Each call of open makes a new platform object, but all of them work on the same fp, so a test
// can change the workspace first and the call sees it.
struct Opener {
  ax::fake::FakePlatform fp;
  Opener() {
    fp.workspace.installed.push_back({"/usr/share/applications/org.example.Calc.desktop",
                                      "org.example.Calc.desktop",
                                      "Calculator",
                                      true,
                                      {},
                                      4242});
    fp.workspace.paths["/usr/share/applications/org.example.Calc.desktop"] = ax::PathKind::file;
  }
  std::expected<AppOpenerResult, AppOpenerError> open(const std::string& id) {
    auto p = fp.platform();
    return open_application(p, id);
  }
};
}  // namespace

TEST(AppOpener, FindsByPathIdentifierOrName) {
  {
    Opener o;
    auto r = o.open("/usr/share/applications/org.example.Calc.desktop");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->pid, 4242);
    EXPECT_EQ(r->app_name, "Calculator");
    EXPECT_NE(o.fp.log.text().find("info: path confirmed as valid application bundle: "),
              std::string::npos);
    // A confirmed path ends the lookup, so no search by name takes place.
    EXPECT_TRUE(o.fp.workspace.name_search_folders.empty());
  }
  {
    Opener o;
    auto r = o.open("org.example.Calc.desktop");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->app_name, "Calculator");
    EXPECT_NE(o.fp.log.text().find(
                  "info: found application url via bundleID 'org.example.Calc.desktop': "),
              std::string::npos);
  }
  {  // A name; an instance that already runs keeps its pid.
    Opener o;
    // The running entry shares the name and identifier of the installed one, and its pid 77 wins
    // over 4242.
    o.fp.workspace.apps[77].info = {77, "Calculator", "org.example.Calc.desktop", {}, {}, true};
    auto r = o.open("Calculator");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->pid, 77);
    EXPECT_NE(o.fp.log.text().find("info: using pre-found pid 77.\n"), std::string::npos);
  }
}

TEST(AppOpener, Failures) {
  {
    Opener o;
    auto r = o.open(" \n ");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().description(), "Application not found for identifier: '(empty)'");
    // Blank input is turned down before anything is logged.
    EXPECT_EQ(o.fp.log.text(), "");
  }
  {  // A path that is no application description falls back to the name search with the whole path.
    Opener o;
    auto r = o.open("/nowhere/thing.desktop");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().description(),
              "Application not found for identifier: '/nowhere/thing.desktop'");
    EXPECT_NE(o.fp.log.text().find(
                  "warning: provided path does not appear to be a valid application bundle: "
                  "/nowhere/thing.desktop. Will try as name/bundleID.\n"),
              std::string::npos);
    EXPECT_EQ(o.fp.workspace.name_search_folders,
              std::vector<std::string>{"/nowhere/thing.desktop"});
  }
  {  // Spaces are kept: only the emptiness test trims.
    Opener o;
    EXPECT_EQ(o.open(" Calculator").error().description(),
              "Application not found for identifier: ' Calculator'");
  }
  {
    Opener o;
    // No instance is running here, so the launch error reaches the caller, appended after the
    // application name.
    o.fp.workspace.installed[0].launch_error = "Failed to execute child process";
    auto r = o.open("Calculator");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().description(),
              "Failed to open/activate application 'Calculator': Failed to execute child process");
  }
  {  // A failed launch with a running instance still succeeds with that instance.
    Opener o;
    o.fp.workspace.installed[0].launch_error = "refused";
    // With the identifier gone and the running name Calc differing from Calculator, the desktop
    // file path is the one thing left that links the two entries.
    o.fp.workspace.installed[0].identifier.reset();
    o.fp.workspace.apps[78].info = {
        78, "Calc", {}, "/usr/share/applications/org.example.Calc.desktop", {}, true};
    auto r = o.open("Calculator");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->pid, 78);
    EXPECT_NE(o.fp.log.text().find("warning: activation failed, but PID 78 was found beforehand. "
                                   "Assuming it's running.\n"),
              std::string::npos);
  }
}

TEST(AppOpener, OpenVerbWaitsForAWindow) {
  Opener o;
  struct Out : vantor::Output {
    std::string bytes;
    void write(std::string_view b) override { bytes.append(b); }
  } out;
  auto p = o.fp.platform();
  std::vector<std::string> args{"open", "Calculator"};
  EXPECT_EQ(vantor::run(args, p, out), 0);
  // Having no window is not a failure: windows is 0 and the status stays 0. This text and the
  // sleep count below must be checked before the second run, because out and the fake clock go on
  // collecting.
  EXPECT_EQ(out.bytes, R"({"success":true,"pid":4242,"appName":"Calculator","windows":0})"
                       "\n");
  EXPECT_EQ(o.fp.clock.sleeps.size(), 60u);  // 60 polls of 50 ms, then it gives up waiting

  std::vector<std::string> missing{"open", "Nope"};
  EXPECT_EQ(vantor::run(missing, p, out), 1);
}
