#pragma once
// Test fixture around the scripted fake vantor: a fresh folder per test with
// the fake as the "vantor" beside a pretend executable, a clean computer state,
// and readers of each run's arguments.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "computer/commands.h"
#include "computer/runner.h"
#include "computer/state.h"
#include "fake_app.h"

namespace computer_test {

namespace fs = std::filesystem;
using Json = shell::Json;

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::string show(const ulmio::computer::Result& r) {
  return r ? "value: " + r->dump() : "error: " + r.error();
}

inline bool process_gone(int pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Polls `done` until it holds; a generous bound only keeps a broken test from
// hanging forever.
template <class F>
bool wait_for(F done) {
  for (int i = 0; i < 12000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class FakeVantorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    std::replace(name.begin(), name.end(), '/', '_');
    root_ = fs::path(ULMIO_TEST_BINARY_DIR) / "fake-vantor" / name;
    std::error_code ec;
    fs::remove_all(root_, ec);
    fs::create_directories(root_ / "exe");
    fs::create_directories(control());
    fs::copy_file(fs::path(ULMIO_TEST_SOURCE_DIR) / "fake_vantor.sh", root_ / "exe" / "vantor");
    fs::permissions(root_ / "exe" / "vantor", fs::perms::owner_all);
    ::setenv("FAKE_VANTOR_DIR", control().c_str(), 1);
    ulmio::computer::testing::reset_state();
    ulmio::testing::FakeAppOptions options;
    options.app_data_dir = root_ / "data";
    options.executable_dir = root_ / "exe";
    options.context.helper_programs = {"binaries/vantor"};
    options.tasks = ulmio::testing::FakeAppOptions::Tasks::inline_run;
    options.creator_is_main_thread = false;
    options.creates_windows = false;
    app_ = std::make_unique<ulmio::testing::FakeApp>(std::move(options));
  }
  void TearDown() override { ulmio::computer::testing::reset_state(); }

  shell::AppHandle& app() { return *app_; }
  fs::path control() const { return root_ / "control"; }
  fs::path exe_dir() const { return root_ / "exe"; }

  // The fake's behaviour for the next runs: a bash snippet.
  void behave(const std::string& script) {
    std::ofstream(control() / "behaviour.sh", std::ios::binary | std::ios::trunc) << script << "\n";
  }
  // The fake prints `report` (one line) and exits 0.
  void reply(const Json& report) {
    std::ofstream(control() / "report.json", std::ios::binary | std::ios::trunc)
        << report.dump() << "\n";
    behave(R"(cat "$FAKE_VANTOR_DIR/report.json")");
  }

  // The argument lists of every run so far, oldest first.
  std::vector<std::vector<std::string>> calls() const {
    std::vector<fs::path> files;
    if (fs::exists(control() / "calls"))
      for (const auto& e : fs::directory_iterator(control() / "calls"))
        if (e.path().extension() == ".argv") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::vector<std::vector<std::string>> out;
    for (const auto& f : files) {
      std::vector<std::string> argv;
      const auto text = read_file(f);
      std::size_t start = 0;
      for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\0') {
          argv.push_back(text.substr(start, i - start));
          start = i + 1;
        }
      out.push_back(std::move(argv));
    }
    return out;
  }
  std::vector<std::string> last_call() const {
    auto c = calls();
    return c.empty() ? std::vector<std::string>{} : c.back();
  }

  fs::path root_;
  std::unique_ptr<ulmio::testing::FakeApp> app_;
};

}  // namespace computer_test
