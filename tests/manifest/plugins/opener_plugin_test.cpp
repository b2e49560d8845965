// The opener plugin: scope decisions with their refusal texts, and what reaches the desktop.
#include <gtest/gtest.h>

#include "desktop_launcher.h"
#include "plugin_call.h"
#include "shell/link_opener.h"

namespace {

using shell::Json;
using ulmio::testing::call;
using ulmio::testing::FakeApp;

// Stands in for the desktop and answers success to each request, so a failed answer in these tests
// comes from the plugin or the permission checker, not from here. URIs and paths share one list;
// the "path:" prefix tells which call put an entry there.
struct RecordingLauncher final : shell::plugins::DesktopLauncher {
  std::expected<void, std::string> open_uri(const std::string& uri) override {
    opened.push_back(uri);
    return {};
  }
  std::expected<void, std::string> open_path(const std::string& path) override {
    opened.push_back("path:" + path);
    return {};
  }
  std::expected<void, std::string> reveal(const std::vector<std::string>& paths) override {
    revealed = paths;
    return {};
  }
  std::vector<std::string> opened;
  std::vector<std::string> revealed;
};

class Opener : public ::testing::Test {
 protected:
  // Shared with the plugin so a test can read what arrived. It must stay declared before plugin_,
  // because members are initialised in declaration order and the plugin is built from it.
  std::shared_ptr<RecordingLauncher> launcher_ = std::make_shared<RecordingLauncher>();
  std::unique_ptr<shell::Plugin> plugin_ = shell::plugins::make_opener_plugin(launcher_);
  FakeApp app_{ulmio::testing::plugin_app()};
};

TEST_F(Opener, UrlsWithinTheScopesOpenAndOthersAreRefused) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://example.com/download?v=1", true},
      {"http://example.com/", true},
      {"HTTPS://EXAMPLE.COM/", true},
      {"mailto:ada@example.com", true},
      {"tel:+441234", true},
      {"ftp://example.com/", false},
      {"file:///Applications/Safari.app", false},
      {"file:///home/ada/notes.txt", false},
      {"javascript:alert(1)", false},
  };
  for (const auto& [url, ok] : cases) {
    SCOPED_TRACE(url);
    auto a = call(*plugin_, app_, "open_url", {{"url", url}});
    EXPECT_EQ(a.ok, ok) << a.value;
    if (!ok) {
      EXPECT_EQ(a.error(), "Not allowed to open url " + url);
    }
  }
  // The cases above admit five URLs, so a sixth entry would mean that a refused one had reached
  // the launcher despite its error answer.
  EXPECT_EQ(launcher_->opened.size(), 5u);

  // Naming a program to open with is never admitted.
  auto a = call(*plugin_, app_, "open_url", {{"url", "https://example.com/"}, {"with", "firefox"}});
  EXPECT_EQ(a.error(), "Not allowed to open url https://example.com/");
}

// The second case starts with a home folder, but its two ".." steps lead to /etc/passwd, so
// comparing the text prefix alone would admit it. "/home" itself is refused because a path has to
// lie below it.
TEST_F(Opener, PathsOnlyBelowTheUserHomes) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"/home/ada/Documents/report.pdf", true},
      {"/home/ada/../../etc/passwd", false},
      {"/home", false},
      {"/tmp/report.pdf", false},
      {"/etc/passwd", false},
      {"relative/report.pdf", false},
  };
  for (const auto& [path, ok] : cases) {
    SCOPED_TRACE(path);
    auto a = call(*plugin_, app_, "open_path", {{"path", path}});
    EXPECT_EQ(a.ok, ok) << a.value;
    if (!ok) {
      EXPECT_EQ(a.error(), "Not allowed to open path " + path);
    }
  }
  EXPECT_EQ(launcher_->opened, std::vector<std::string>{"path:/home/ada/Documents/report.pdf"});
}

TEST_F(Opener, RevealAndWindowsWithoutTheCommand) {
  // The root folder exists on any Linux system, so this needs no file set up. The command takes a
  // list under "paths" here and a single "path" below.
  auto a = call(*plugin_, app_, "reveal_item_in_dir", {{"paths", {"/"}}});
  EXPECT_TRUE(a.ok) << a.value;
  EXPECT_EQ(launcher_->revealed, std::vector<std::string>{"/"});
  a = call(*plugin_, app_, "reveal_item_in_dir", {{"path", "/no/such/file"}});
  EXPECT_FALSE(a.ok);

  // The refusal comes from the permission checker inside call, before the plugin sees the command,
  // hence the different wording from the scope refusals above.
  a = call(*plugin_, app_, "open_url", {{"url", "https://example.com/"}}, "companion");
  EXPECT_EQ(a.error(), "Command plugin:opener|open_url not allowed by ACL");
  a = call(*plugin_, app_, "open_url", Json::object());
  EXPECT_EQ(a.error().rfind("invalid args `url` for command `open_url`", 0), 0u) << a.error();
}

TEST_F(Opener, ManagesTheLinkOpenerOfPages) {
  // The link opener is looked up in the application's state after initialize, and links opened
  // through it end at the same launcher as the plugin's commands.
  ASSERT_TRUE(plugin_->initialize(app_));
  auto links = app_.state<shell::LinkOpener>();
  ASSERT_TRUE(links);
  links->open("https://example.com/page");
  EXPECT_EQ(launcher_->opened, std::vector<std::string>{"https://example.com/page"});
}

}  // namespace
