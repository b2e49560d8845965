// Opening beneath a pinned folder: openat2 and the walk that stands in for it agree on every
// case, links that stay inside work, nothing opened lies outside, even while a folder on the
// path is being swapped for a link.
#include "base/pinned_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// A read error ends the loop just as the end of the file does, so a failed read shows up as
// missing content in the caller's comparison. The descriptor stays open and remains the caller's.
std::string read_fd(int fd) {
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  return out;
}

class PinnedDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time apart; remove_all then clears
    // what an earlier process with the same id may have left.
    root_ = fs::path(ULMIO_TEST_BINARY_DIR) / ("pinned_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "top" / "sub");
    fs::create_directories(root_ / "outside");
    // canonical needs an existing path, so it comes after the folders are made, and top_ is built
    // from its result. open_canonical refuses a path through a link, so a build folder reached by
    // one would otherwise make the tests fail with ELOOP.
    root_ = fs::canonical(root_);
    top_ = root_ / "top";
    std::ofstream(top_ / "a.txt") << "a";
    std::ofstream(top_ / "sub" / "b.txt") << "b";
    std::ofstream(root_ / "outside" / "secret.txt") << "secret";
    fs::create_symlink("sub", top_ / "in");                 // relative, stays inside
    fs::create_symlink("../a.txt", top_ / "sub" / "up-a");  // relative, climbs but stays inside
    fs::create_symlink(top_ / "sub", top_ / "abs-in");      // absolute, even though inside
    fs::create_symlink("../outside", top_ / "out");         // relative, leaves
    // Steps from top to its parent, so "parent/outside/secret.txt" leaves the pinned folder
    // without a ".." in the requested path itself.
    fs::create_symlink("..", top_ / "parent");
    fs::create_symlink("loop", top_ / "loop");
    // The target does not exist yet: opening this link with O_CREAT creates sub/new.txt, which the
    // creation test relies on.
    fs::create_symlink("sub/new.txt", top_ / "dangling-in");
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_, top_;
};

TEST_F(PinnedDirTest, OpenAt2AndTheWalkAgree) {
  struct Case {
    std::string relative;
    int flags;
    base::Links links;
    int error;            // 0: opens
    std::string content;  // for files read
  };
  using base::Links;
  const std::vector<Case> cases = {
      {"a.txt", O_RDONLY, Links::beneath, 0, "a"},
      {"sub/b.txt", O_RDONLY, Links::beneath, 0, "b"},
      {"sub/../a.txt", O_RDONLY, Links::beneath, 0, "a"},
      {"in/b.txt", O_RDONLY, Links::beneath, 0, "b"},
      {"sub/up-a", O_RDONLY, Links::beneath, 0, "a"},
      {"in/b.txt", O_RDONLY, Links::none, ELOOP, ""},
      {"sub/up-a", O_RDONLY, Links::none, ELOOP, ""},
      {"abs-in/b.txt", O_RDONLY, Links::beneath, EXDEV, ""},
      {"out/secret.txt", O_RDONLY, Links::beneath, EXDEV, ""},
      {"../outside/secret.txt", O_RDONLY, Links::beneath, EXDEV, ""},
      {"parent/outside/secret.txt", O_RDONLY, Links::beneath, EXDEV, ""},
      {"/etc/hostname", O_RDONLY, Links::beneath, EXDEV, ""},
      {"loop", O_RDONLY, Links::beneath, ELOOP, ""},
      {"missing", O_RDONLY, Links::beneath, ENOENT, ""},
      {"a.txt/x", O_RDONLY, Links::beneath, ENOTDIR, ""},
      {"", O_RDONLY | O_DIRECTORY, Links::beneath, 0, ""},
      {"in", O_PATH, Links::beneath, 0, ""},
  };
  auto pinned = base::PinnedDir::open_canonical(top_.string());
  ASSERT_TRUE(pinned) << pinned.error();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    auto kernel = pinned->open(c.relative, c.flags, 0, c.links);
    auto walked = base::open_by_walk(pinned->fd(), c.relative, c.flags, 0, c.links);
    // Both results are held to the same row, so the two ways agree because each meets the table.
    // The continue below moves on to the other result, not to the next case.
    for (auto* opened : {&kernel, &walked}) {
      if (c.error != 0) {
        ASSERT_FALSE(*opened);
        EXPECT_EQ(opened->error(), c.error);
        continue;
      }
      ASSERT_TRUE(*opened) << opened->error();
      // The rows that open a folder or use O_PATH leave content empty: neither descriptor can be
      // read as a file, so opening is all they prove.
      if (!c.content.empty()) EXPECT_EQ(read_fd((*opened)->get()), c.content);
    }
  }
}

TEST_F(PinnedDirTest, CreatesThroughALinkInsideOnlyWhenLinksMayBeFollowed) {
  auto pinned = base::PinnedDir::open_canonical(top_.string());
  ASSERT_TRUE(pinned);
  for (bool walk : {false, true}) {
    SCOPED_TRACE(walk ? "walk" : "openat2");
    // The pass before has created this file; left in place, it would fail the check that a refused
    // open creates nothing. On the first pass there is nothing to remove, which fs::remove reports
    // without throwing.
    fs::remove(top_ / "sub" / "new.txt");
    auto open = [&](base::Links links) {
      const int flags = O_WRONLY | O_CREAT;
      return walk ? base::open_by_walk(pinned->fd(), "dangling-in", flags, 0600, links)
                  : pinned->open("dangling-in", flags, 0600, links);
    };
    // The refusal has to come first: once the open that follows links has run, the file exists and
    // its absence could no longer be checked.
    auto refused = open(base::Links::none);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), ELOOP);
    EXPECT_FALSE(fs::exists(top_ / "sub" / "new.txt"));
    ASSERT_TRUE(open(base::Links::beneath));
    EXPECT_TRUE(fs::is_regular_file(top_ / "sub" / "new.txt"));
  }
}

TEST_F(PinnedDirTest, AFolderOpenedByItsCanonicalPathRefusesAPathThroughALink) {
  EXPECT_TRUE(base::PinnedDir::open_canonical(top_.string()));
  EXPECT_EQ(base::PinnedDir::open_canonical((top_ / "in").string()).error(), ELOOP);
  // The same path text now reaches the same folder, but through a link in its last part, and must
  // be refused although it was accepted above.
  fs::rename(top_, root_ / "moved");
  fs::create_symlink(root_ / "moved", top_);
  EXPECT_FALSE(base::PinnedDir::open_canonical(top_.string()));
  EXPECT_EQ(base::PinnedDir::open_canonical("relative").error(), EINVAL);
  // The path contains ".." and ends at what is now a link. The expected error is EINVAL, as for a
  // relative path, and not the ELOOP that a link gives.
  EXPECT_EQ(base::PinnedDir::open_canonical((root_ / "moved" / ".." / "top").string()).error(),
            EINVAL);
}

// renameat2(RENAME_EXCHANGE) swaps the folder "race" and a link to an outside folder in one step,
// so at every moment the path either names the inside file or leads through the link. However
// the reads fall between the swaps, none returns the outside file.
TEST_F(PinnedDirTest, AFolderSwappedForALinkMeanwhileNeverLeadsOutside) {
  fs::create_directories(top_ / "race");
  std::ofstream(top_ / "race" / "inner.txt") << "inside";
  fs::create_directories(root_ / "outside" / "dir");
  std::ofstream(root_ / "outside" / "dir" / "inner.txt") << "OUTSIDE";
  fs::create_symlink(root_ / "outside" / "dir", top_ / "race.other");
  const std::string a = (top_ / "race").string(), b = (top_ / "race.other").string();

  std::atomic<bool> stop{false};
  // Counts only exchanges that succeeded. The reads start once it is above zero, so they run
  // against a thread that is already swapping.
  std::atomic<long> swaps{0};
  std::thread swapper([&] {
    while (!stop) {
      if (::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0)
        ++swaps;
    }
  });
  while (swaps == 0) std::this_thread::yield();
  auto pinned = base::PinnedDir::open_canonical(top_.string());
  ASSERT_TRUE(pinned);
  for (int i = 0; i < 300; ++i) {
    for (bool walk : {false, true}) {
      auto fd = walk ? base::open_by_walk(pinned->fd(), "race/inner.txt", O_RDONLY, 0,
                                          base::Links::beneath)
                     : pinned->open("race/inner.txt", O_RDONLY);
      if (!fd) continue;  // met the link: refused, which is right
      // The two files differ in content, so the text read tells which one was opened, whatever the
      // path named at that moment.
      EXPECT_EQ(read_fd(fd->get()), "inside");
    }
  }
  // The swapper must have ended before the names are examined and renamed below, or its exchanges
  // would mix with those renames.
  stop = true;
  swapper.join();
  // Once the folder is back in place, the same open works.
  if (fs::is_symlink(top_ / "race")) fs::rename(top_ / "race", top_ / "race.tmp");
  // After an odd number of swaps "race" is the link and "race.other" the folder, and these
  // renames, by way of "race.tmp", put them back. After an even number nothing was moved to
  // "race.tmp", and the block is skipped.
  if (fs::is_symlink(top_ / "race.tmp")) {
    fs::rename(top_ / "race.other", top_ / "race");
    fs::rename(top_ / "race.tmp", top_ / "race.other");
  }
  auto fd = pinned->open("race/inner.txt", O_RDONLY);
  ASSERT_TRUE(fd);
  EXPECT_EQ(read_fd(fd->get()), "inside");
}

}  // namespace
