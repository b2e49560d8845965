// Paths handed in from outside that can name no file: a NUL byte inside (the system would stop
// there and act on a shorter path) and paths of PATH_MAX bytes or more. Every command that
// takes a path refuses them with its resolve error and changes nothing.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "main_loop_app.h"
#include "shell/file_access_scope.h"
#include "temp_tree.h"
#include "tools/commands.h"
#include "tools/pdf.h"

using namespace ulmio::tools;
namespace fs = std::filesystem;

namespace {

class HostilePaths : public ::testing::Test {
 protected:
  testing_support::TempTree tree{"hostile-paths"};
  testing_support::FakeApp app{testing_support::main_loop_app()};
  std::shared_ptr<shell::FileAccessScope> scope = std::make_shared<shell::FileAccessScope>();
  fs::path project;

  void SetUp() override {
    app.manage(scope);
    project = tree.dir("home/proj");
    tree.file("home/Documents/nul-target.txt", "target");
    tree.file("home/.ssh/id_test", "key");
  }
};

TEST_F(HostilePaths, NulAndOverlongPathsAreRefusedByEveryCommand) {
  const std::string nul = std::string(1, '\0');
  const std::string grant_nul =
      (tree.home() / "Documents/nul-target.txt").string() + nul + "/../../.ssh/id_test";
  const std::string folder_nul = (tree.home() / "Documents").string() + nul + "/..";
  const std::string pdf_nul = (project / "nul.pdf").string() + nul + ".txt";
  const std::string overlong = project.string() + "/" + std::string(256 * 1024, 'a');
  const std::string nul_error = "Failed to resolve path: Invalid argument";
  const std::string long_error = "Failed to resolve path: File name too long";

  for (const auto& [path, error] :
       {std::pair{grant_nul, nul_error}, std::pair{overlong, long_error}}) {
    EXPECT_EQ(grant_file_access(app, path), std::unexpected(error));
    EXPECT_EQ(grant_folder_access(app, path, true), std::unexpected(error));
    EXPECT_EQ(canonicalize_agent_path(app, path, true), std::unexpected(error));
    EXPECT_EQ(canonicalize_agent_path(app, path, false), std::unexpected(error));
  }
  EXPECT_EQ(grant_folder_access(app, folder_nul, true), std::unexpected(nul_error));
  EXPECT_TRUE(scope->entries().empty());

  // With the project granted, the PDF commands still refuse and write nothing.
  ASSERT_TRUE(scope->allow_directory(project, true));
  EXPECT_EQ(write_pdf(app, pdf_nul, "# x", std::nullopt), std::unexpected(nul_error));
  EXPECT_EQ(write_pdf(app, overlong, "# x", std::nullopt), std::unexpected(long_error));
  EXPECT_FALSE(fs::exists(project / "nul.pdf"));
  ASSERT_TRUE(write_pdf(app, (project / "nul.pdf").string(), "# x", std::nullopt));
  EXPECT_EQ(read_pdf(app, pdf_nul),
            std::unexpected(std::string("Failed to resolve PDF path: Invalid argument")));
  EXPECT_EQ(read_pdf(app, overlong),
            std::unexpected(std::string("Failed to resolve PDF path: File name too long")));
}

// The scope answers at once for a 256 KB path (it used to resolve every prefix, quadratic in
// the length) and never admits a path the system cannot name.
TEST_F(HostilePaths, ScopeRefusesOverlongAndNulPathsAtOnce) {
  ASSERT_TRUE(scope->allow_directory(project, true));
  std::string deep = project.string();
  while (deep.size() < 256 * 1024) deep += "/a";
  EXPECT_FALSE(scope->is_allowed(deep));
  std::string near_limit = project.string();
  while (near_limit.size() + 101 < PATH_MAX) near_limit += "/" + std::string(100, 'b');
  EXPECT_TRUE(scope->is_allowed(near_limit));  // a missing tail inside the grant
  EXPECT_FALSE(scope->is_allowed(near_limit + "/" + std::string(200, 'b')));
  EXPECT_FALSE(scope->is_allowed((project / "x.txt").string() + std::string(1, '\0')));
  EXPECT_TRUE(scope->is_allowed(project / "a/b/c.txt"));
  EXPECT_FALSE(scope->is_allowed(project / "a/../../x.txt"));
  EXPECT_FALSE(scope->allow_file(std::string(PATH_MAX, 'a')));
}

}  // namespace
