/*
 * Checks a scope that holds grants for files and folders and answers whether a path falls under
 * one of them. The tests build real folders, files and links in a temporary tree, add grants, and
 * then ask is_allowed about paths that may or may not exist. A scope built with a store path also
 * writes its grants to that file, and a second scope opened on the same path shows what was kept.
 * A scope built without one is used where only the answers matter.
 */
#include "shell/file_access_scope.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "temp_tree.h"

namespace fs = std::filesystem;
using shell::FileAccessScope;

class ScopeTest : public ::testing::Test {
 protected:
  testing_support::TempTree tree{"scope"};
};

TEST_F(ScopeTest, AdmitsByWholeComponentsAndKind) {
  const auto flat = tree.dir("flat");
  const auto deep = tree.dir("deep");
  const auto single = tree.file("one/only.txt");
  // Both folders get the same layout, so a different answer for sub/inner.txt can come only from
  // the recursive flag of the grant.
  tree.file("flat/sub/inner.txt");
  tree.file("deep/sub/inner.txt");
  FileAccessScope scope;
  ASSERT_TRUE(scope.allow_directory(flat, false));
  ASSERT_TRUE(scope.allow_directory(deep, true));
  ASSERT_TRUE(scope.allow_file(single));

  // A non-recursive grant reaches the direct children of the folder, which is why flat/sub is
  // admitted and flat/sub/inner.txt is not. A file grant covers neither its sibling nor its
  // parent. The path deep/gone/../../one/other.txt starts with a granted folder but works out to
  // one/other.txt under the root, which no grant covers.
  const std::pair<fs::path, bool> cases[] = {
      {flat, true},
      {flat / "new.txt", true},  // missing leaf in the folder
      {flat / "sub", true},
      {flat / "sub/inner.txt", false},  // not recursive
      {deep / "sub/inner.txt", true},
      {deep / "sub/new/deeper.txt", true},
      {tree.root() / "deepest", false},  // same prefix, other component
      {tree.root() / "one/only.txt", true},
      {tree.root() / "one/other.txt", false},
      {tree.root() / "one", false},
      {deep / "../flat/sub/inner.txt", false},
      {deep / "gone/../../one/other.txt", false},  // ".." in the missing tail
      {fs::path("deep/sub/inner.txt"), false},     // relative
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(scope.is_allowed(path), expected) << path;
  }
}

TEST_F(ScopeTest, LinksAreJudgedByTheirTargets) {
  const auto granted = tree.dir("granted");
  tree.file("outside/secret.txt");
  tree.link("granted/out", tree.root() / "outside");
  tree.link("granted/dangling", tree.root() / "outside/new.txt");
  // The reverse case: the name lies outside while the target is the granted folder, so
  // outside/in/x.txt resolves to granted/x.txt and is admitted, although that file does not exist.
  tree.link("outside/in", granted);
  FileAccessScope scope;
  ASSERT_TRUE(scope.allow_directory(granted, true));
  EXPECT_FALSE(scope.is_allowed(granted / "out/secret.txt"));
  EXPECT_FALSE(scope.is_allowed(granted / "out/new.txt"));
  EXPECT_FALSE(scope.is_allowed(granted / "dangling"));  // a write would land outside
  EXPECT_TRUE(scope.is_allowed(tree.root() / "outside/in/x.txt"));
}

TEST_F(ScopeTest, PersistsEveryChangeAndRestoresIt) {
  const auto store = tree.root() / "data/file-access-scope.json";
  const auto dir = tree.dir("docs");
  const auto file = tree.file("notes/a.txt");
  {
    // This scope ends with the block, so the checks below see only what reached the file.
    FileAccessScope scope(store);
    // Nothing has been saved yet: a missing store counts as an empty scope, not as a load error.
    EXPECT_TRUE(scope.entries().empty());
    EXPECT_FALSE(scope.load_error());
    ASSERT_TRUE(scope.allow_directory(dir, true));
    ASSERT_TRUE(scope.allow_file(file));
    ASSERT_TRUE(scope.allow_file(file));  // no duplicate
  }
  struct stat st {};
  ASSERT_EQ(::stat(store.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  FileAccessScope restored(store);
  // Three grants succeeded but two entries come back, one folder and one file, since the repeated
  // file counts once.
  ASSERT_EQ(restored.entries().size(), 2u);
  EXPECT_TRUE(restored.is_allowed(dir / "x/y.pdf"));
  EXPECT_TRUE(restored.is_allowed(file));
  EXPECT_FALSE(restored.is_allowed(tree.root() / "notes/b.txt"));
  // No temporary file is left beside the store.
  int files = 0;
  for (const auto& e : fs::directory_iterator(store.parent_path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

// File names are bytes: one that is not UTF-8 — an overlong "/" among them, which a loose
// check once took for text that the JSON writer then refused — is kept and restored exactly.
TEST_F(ScopeTest, NamesThatAreNotUtf8ArePersistedExactly) {
  const auto store = tree.root() / "data/file-access-scope.json";
  const auto overlong = tree.file("names/over\xC0\xAFlong.txt");
  // E2 opens a three-byte sequence, but only one continuation byte follows before the dot.
  const auto truncated = tree.file("names/cut\xE2\x82.txt");
  {
    FileAccessScope scope(store);
    ASSERT_TRUE(scope.allow_file(overlong));
    ASSERT_TRUE(scope.allow_file(truncated));
  }
  FileAccessScope restored(store);
  EXPECT_FALSE(restored.load_error());
  EXPECT_TRUE(restored.is_allowed(overlong));
  EXPECT_TRUE(restored.is_allowed(truncated));
  // This is the name that would result if C0 AF were decoded as a slash; the grant must not reach
  // it.
  EXPECT_FALSE(restored.is_allowed(tree.root() / "names/over/long.txt"));
}

TEST_F(ScopeTest, BrokenStoreStartsEmptyAndFailedSaveChangesNothing) {
  const auto store = tree.file("data/file-access-scope.json", "{not json");
  FileAccessScope scope(store);
  EXPECT_TRUE(scope.entries().empty());
  EXPECT_TRUE(scope.load_error());

  // A store whose folder cannot take the temporary file: the grant fails and is not kept.
  const auto blocked_dir = tree.file("blocked", "a file, not a folder");
  FileAccessScope unsaved(blocked_dir / "scope.json");
  const auto docs = tree.dir("docs");
  EXPECT_FALSE(unsaved.allow_directory(docs, true));
  // Memory and disk have to agree: a grant that worked now but was not saved would be gone at the
  // next start.
  EXPECT_FALSE(unsaved.is_allowed(docs / "a.txt"));
  EXPECT_FALSE(unsaved.allow_file(tree.root() / "missing.txt"));
}

TEST_F(ScopeTest, ConcurrentGrantsAreAllKept) {
  const auto store = tree.root() / "data/scope.json";
  FileAccessScope scope(store);
  std::vector<fs::path> dirs;
  for (int i = 0; i < 16; ++i) dirs.push_back(tree.dir(std::string("d").append(std::to_string(i))));
  std::vector<std::thread> threads;
  // The scope is shared by all threads, while each holds its own copy of its path. The result is
  // dropped because the count in the restored store is what decides.
  for (const auto& d : dirs) threads.emplace_back([&, d] { (void)scope.allow_directory(d, true); });
  for (auto& t : threads) t.join();
  // Read only after every thread has joined. If one save wrote an outdated list over another,
  // fewer than 16 entries would come back.
  FileAccessScope restored(store);
  EXPECT_EQ(restored.entries().size(), dirs.size());
}
