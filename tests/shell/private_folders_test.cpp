// The application's folders are made private: a tree left open by an older install, or by a
// library writing with the default umask, ends with folders 0700 and files without group or
// other bits; nothing a link points at changes.
#include "private_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

class PrivateFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(ULMIO_TEST_BINARY_DIR) / ("private_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    root_ = fs::canonical(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(PrivateFolders, AnOpenTreeBecomesPrivateAndLinksAreNotFollowed) {
  const fs::path app = root_ / "app";
  fs::create_directories(app / "webview" / "deep");
  fs::create_directories(root_ / "outside");
  std::ofstream(app / "webview" / "hsts-storage.sqlite") << "hosts";
  std::ofstream(app / "webview" / "deep" / "tool") << "#!/bin/sh";
  std::ofstream(root_ / "outside" / "shared.txt") << "shared";
  ::chmod((app / "webview" / "hsts-storage.sqlite").c_str(), 0644);
  ::chmod((app / "webview" / "deep" / "tool").c_str(), 0755);
  ::chmod((root_ / "outside" / "shared.txt").c_str(), 0644);
  ::chmod((root_ / "outside").c_str(), 0755);
  fs::create_symlink(root_ / "outside", app / "webview" / "out-dir");
  fs::create_symlink(root_ / "outside" / "shared.txt", app / "out-file");
  for (const auto& d : {app, app / "webview", app / "webview" / "deep"}) ::chmod(d.c_str(), 0755);
  // A folder even its owner could not list is opened up for the owner, not skipped.
  fs::create_directories(app / "locked" / "in");
  std::ofstream(app / "locked" / "in" / "f") << "f";
  ::chmod((app / "locked" / "in" / "f").c_str(), 0666);
  ::chmod((app / "locked").c_str(), 0000);

  shell::make_private(app);

  for (const auto& d :
       {app, app / "webview", app / "webview" / "deep", app / "locked", app / "locked" / "in"}) {
    EXPECT_EQ(mode_of(d), 0700u) << d;
  }
  EXPECT_EQ(mode_of(app / "webview" / "hsts-storage.sqlite"), 0600u);
  EXPECT_EQ(mode_of(app / "webview" / "deep" / "tool"), 0700u);
  EXPECT_EQ(mode_of(app / "locked" / "in" / "f"), 0600u);
  EXPECT_EQ(mode_of(root_ / "outside"), 0755u);
  EXPECT_EQ(mode_of(root_ / "outside" / "shared.txt"), 0644u);
}

// What a library creates after the pass, with the usual umask, is private too: the folders pass
// their default access list on.
TEST_F(PrivateFolders, WhatIsCreatedAfterThePassIsPrivateWhateverTheUmask) {
  // Whether the filesystem keeps access lists at all: a default list of only the owner, group and
  // other entries (version 2, then tag, permissions and id per entry, little-endian).
  const unsigned char owner_only[] = {2,    0,   0, 0, 1,   0,   7,   0,   255, 255,
                                      255,  255, 4, 0, 0,   0,   255, 255, 255, 255,
                                      0x20, 0,   0, 0, 255, 255, 255, 255};
  fs::create_directories(root_ / "probe");
  if (::setxattr((root_ / "probe").c_str(), "system.posix_acl_default", owner_only,
                 sizeof owner_only, 0) != 0)
    GTEST_SKIP() << "this filesystem keeps no access lists";

  const fs::path app = root_ / "app";
  fs::create_directories(app / "webview");
  shell::make_private(app);

  const mode_t previous = ::umask(022);
  fs::create_directories(app / "webview" / "storage" / "origin");
  std::ofstream(app / "webview" / "storage" / "origin" / "local.sqlite") << "data";
  ::mkdir((app / "cache").c_str(), 0777);
  ::umask(previous);

  for (const auto& d :
       {app / "webview" / "storage", app / "webview" / "storage" / "origin", app / "cache"})
    EXPECT_EQ(mode_of(d), 0700u) << d;
  EXPECT_EQ(mode_of(app / "webview" / "storage" / "origin" / "local.sqlite"), 0600u);
}

TEST_F(PrivateFolders, StartCreatesDataAndCachePrivateAndLeavesOthersMissing) {
  const std::string id = "com.example.private-test";
  ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  ::setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
  fs::create_directories(root_ / "config" / id);
  ::chmod((root_ / "config" / id).c_str(), 0755);

  shell::make_app_folders_private(id);

  const auto folders = shell::app_folders(id);
  ASSERT_EQ(folders.size(), 4u);
  EXPECT_EQ(folders[0], root_ / "data" / id);
  EXPECT_EQ(mode_of(root_ / "data" / id), 0700u);
  EXPECT_EQ(mode_of(root_ / "cache" / id), 0700u);
  EXPECT_EQ(mode_of(root_ / "config" / id), 0700u);
  EXPECT_FALSE(fs::exists(root_ / "state" / id));
}

}  // namespace
