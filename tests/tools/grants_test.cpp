/*
 * Runs the grant and canonicalize commands on a temporary file tree, then checks both their
 * answers and what the access scope admits afterwards. The fixture builds a scope whose store lies
 * inside that tree and registers it with the app, which is what the commands are given. The test
 * keeps a shared pointer to the same scope, so it can see a grant, or the absence of one,
 * directly. The last test registers no scope.
 */
#include <gtest/gtest.h>

#include "main_loop_app.h"
#include "shell/file_access_scope.h"
#include "temp_tree.h"
#include "tools/commands.h"

using namespace ulmio::tools;

class GrantCommands : public ::testing::Test {
 protected:
  testing_support::TempTree tree{"grants"};
  testing_support::FakeApp app{testing_support::main_loop_app()};
  std::shared_ptr<shell::FileAccessScope> scope;

  void SetUp() override {
    // The store sits under the temporary root, so each test starts without grants and a second
    // scope can be opened on the same store.
    scope = std::make_shared<shell::FileAccessScope>(
        shell::FileAccessScope::store_path(tree.root() / "data"));
    app.manage(scope);
  }
};

TEST_F(GrantCommands, FileGrantWidensTheScopeWithTheCanonicalPath) {
  const auto file = tree.file("home/docs/report.txt");
  tree.link("home/shortcut.txt", file);
  auto granted = grant_file_access(app, (tree.home() / "shortcut.txt").string());
  ASSERT_TRUE(granted) << granted.error();
  // The answer is the link's target, not the path that was passed in.
  EXPECT_EQ(*granted, file.string());
  EXPECT_TRUE(scope->is_allowed(file));
  EXPECT_FALSE(scope->is_allowed(tree.home() / "docs/other.txt"));
}

TEST_F(GrantCommands, FolderGrantIsKeptAcrossRestarts) {
  const auto folder = tree.dir("home/Projects");
  tree.file("home/Projects/a/b.pdf");
  // The trailing slash is there on purpose: the answer must come back without it.
  auto granted = grant_folder_access(app, folder.string() + "/", true);
  ASSERT_TRUE(granted) << granted.error();
  EXPECT_EQ(*granted, folder.string());

  // A second scope on the same store shares no memory with the first, so whatever it admits was
  // read from disk.
  shell::FileAccessScope after_restart(shell::FileAccessScope::store_path(tree.root() / "data"));
  EXPECT_TRUE(after_restart.is_allowed(folder / "a/b.pdf"));
  EXPECT_TRUE(after_restart.is_allowed(folder / "a/new.pdf"));
  // Projects2 begins with the same letters as the granted folder but is its sibling, so a plain
  // string prefix match would wrongly admit it.
  EXPECT_FALSE(after_restart.is_allowed(tree.home() / "Projects2"));
}

TEST_F(GrantCommands, RefusalsChangeNothing) {
  const auto doc = tree.file("home/docs/a.txt");
  tree.file("home/.ssh/id");
  // This link makes docs/keys/id look like an ordinary document although it resolves into .ssh, so
  // the refusal has to rest on the resolved path.
  tree.link("home/docs/keys", tree.home() / ".ssh");
  struct Case {
    bool folder;
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {false, "docs/a.txt", "Absolute path required"},
      {false, (tree.home() / "docs/keys/id").string(),
       "Access denied: protected or overly broad path"},
      {true, tree.home().string(), "Access denied: protected or overly broad path"},
      {true, "/tmp", "Access denied: protected or overly broad path"},
      {false, (tree.home() / "docs").string(), "Selected path must be a regular file"},
      {true, doc.string(), "Folder grant path must be a directory"},
      {false, (tree.home() / "none").string(), "Failed to resolve path: No such file or directory"},
  };
  for (const auto& c : cases) {
    auto result =
        c.folder ? grant_folder_access(app, c.path, true) : grant_file_access(app, c.path);
    EXPECT_EQ(result, std::unexpected(c.error)) << c.path;
  }
  // Checked once after all the cases, since a grant left by any of them would still be in the
  // scope.
  EXPECT_TRUE(scope->entries().empty());
}

TEST_F(GrantCommands, CanonicalizeAnswersWithoutGranting) {
  // Only the folder is created; new.pdf stays missing, and the canonical path is still answered.
  tree.dir("home/out");
  auto canonical =
      canonicalize_agent_path(app, (tree.home() / "out/../out/new.pdf").string(), true);
  ASSERT_TRUE(canonical) << canonical.error();
  EXPECT_EQ(*canonical, (tree.home() / "out/new.pdf").string());
  EXPECT_TRUE(scope->entries().empty());
  // Canonicalising checks no protected location; the callers do.
  EXPECT_EQ(canonicalize_agent_path(app, "/etc/../etc", false), std::string("/etc"));
}

// The file exists and its path is valid, so the missing scope is the only reason to refuse. The
// two commands word the start of the error differently.
TEST(GrantCommandsWithoutScope, AnswerAClearError) {
  testing_support::TempTree tree{"grants-noscope"};
  testing_support::FakeApp app{testing_support::main_loop_app()};
  const auto file = tree.file("docs/a.txt");
  EXPECT_EQ(grant_file_access(app, file.string()),
            std::unexpected(std::string(
                "Failed to grant file access: the file-access scope is not available")));
  EXPECT_EQ(grant_folder_access(app, (tree.root() / "docs").string(), false),
            std::unexpected(
                std::string("Failed to grant access: the file-access scope is not available")));
}
