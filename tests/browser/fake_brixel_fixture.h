#pragma once
// Test fixture around the scripted fake brixel: a fresh folder per test with the fake as the
// "brixel" beside a pretend executable, a clean browser state, and readers of what each run
// received.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "browser/commands.h"
#include "browser/runner.h"
#include "browser/state.h"
#include "fake_app.h"

namespace browser_test {

namespace fs = std::filesystem;

using ulmio::testing::FakeApp;

// What the browser client expects of the application: data and executable folders in the build
// tree, tasks and posts run at once and never on the main thread, and no windows.
inline ulmio::testing::FakeAppOptions app_options(fs::path data_dir, fs::path exe_dir) {
  ulmio::testing::FakeAppOptions options;
  options.app_data_dir = std::move(data_dir);
  options.executable_dir = std::move(exe_dir);
  options.tasks = ulmio::testing::FakeAppOptions::Tasks::inline_run;
  options.posts = ulmio::testing::FakeAppOptions::Posts::inline_run;
  options.creator_is_main_thread = false;
  options.creates_windows = false;
  options.context.helper_programs = {"binaries/brixel"};
  return options;
}

struct Call {
  std::vector<std::string> argv;  // without the program
  std::string env;                // BRIXEL_DEFAULT_TIMEOUT or "unset"
  std::string input;              // standard input as read
  int pid = 0;
};

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class FakeBrixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    std::replace(name.begin(), name.end(), '/', '_');
    if (unique_root_) name += "-" + std::to_string(::getpid());
    root_ = fs::path(ULMIO_TEST_BINARY_DIR) / "fake-brixel" / name;
    // A browser of an earlier run may still be removing its own files: retry briefly.
    for (int i = 0; i < 50; ++i) {
      std::error_code ec;
      fs::remove_all(root_, ec);
      if (!ec) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    fs::create_directories(root_ / "data");
    fs::create_directories(root_ / "exe");
    fs::create_directories(control());
    fs::copy_file(fs::path(ULMIO_TEST_SOURCE_DIR) / "fake_brixel.sh", root_ / "exe" / "brixel");
    fs::permissions(root_ / "exe" / "brixel", fs::perms::owner_all);
    ::setenv("FAKE_BRIXEL_DIR", control().c_str(), 1);
    ::unsetenv("BRIXEL_DEFAULT_TIMEOUT");
    ulmio::browser::testing::reset_state();
    ulmio::browser::testing::set_deadline(std::nullopt);
    app_ = std::make_unique<FakeApp>(app_options(root_ / "data", root_ / "exe"));
    ASSERT_TRUE(ulmio::browser::init(*app_));
  }

  void TearDown() override { ulmio::browser::testing::set_deadline(std::nullopt); }

  fs::path control() const { return root_ / "ctl"; }
  fs::path profile() const { return root_ / "data" / "browser-profile"; }
  FakeApp& app() { return *app_; }

  // Bash sourced by each run after it has recorded its call.
  void behave(const std::string& script) {
    std::ofstream(control() / "behaviour.sh.tmp") << script << "\n";
    fs::rename(control() / "behaviour.sh.tmp", control() / "behaviour.sh");
  }

  std::vector<std::string> leading() const {
    return {"--json",    "--headed",         "--session",    "ulmio-main",
            "--profile", profile().string(), "--max-output", "50000"};
  }
  std::vector<std::string> with_leading(std::vector<std::string> rest) const {
    auto all = leading();
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
  }

  std::vector<Call> calls() const {
    std::vector<fs::path> records;
    if (fs::exists(control() / "calls"))
      for (const auto& e : fs::directory_iterator(control() / "calls"))
        if (e.path().extension() == ".argv") records.push_back(e.path());
    std::sort(records.begin(), records.end());
    std::vector<Call> out;
    for (const auto& r : records) {
      Call c;
      const std::string raw = read_file(r);
      std::size_t start = 0;
      for (std::size_t i = 0; i < raw.size(); ++i)
        if (raw[i] == '\0') c.argv.push_back(raw.substr(start, i - start)), start = i + 1;
      auto stem = r;
      stem.replace_extension();
      c.env = read_file(stem.string() + ".env");
      c.input = read_file(stem.string() + ".stdin");
      c.pid = std::atoi(read_file(stem.string() + ".pid").c_str());
      out.push_back(std::move(c));
    }
    return out;
  }

  // Waits until `n` runs have recorded themselves (the two minutes' bound only turns a run that
  // never starts into a failure instead of a hang).
  std::vector<Call> wait_for_calls(std::size_t n) const {
    for (int i = 0; i < 12000; ++i) {
      auto c = calls();
      if (c.size() >= n) return c;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return calls();
  }

  fs::path root_;
  bool unique_root_ = false;  // a folder of its own per process (a real browser session)
  std::unique_ptr<FakeApp> app_;
};

}  // namespace browser_test
