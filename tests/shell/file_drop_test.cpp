#include "file_drop.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace shell {
namespace {

TEST(LocalPathsFromUriList, KeepsLocalFilesInOrder) {
  using Paths = std::vector<std::string>;
  struct Case {
    std::string list;
    Paths paths;
  };
  const Case cases[] = {
      {"file:///home/u/a.txt\r\n", {"/home/u/a.txt"}},
      {"file:///a\r\nfile:///b\r\n", {"/a", "/b"}},
      {"file:///a\nfile:///b", {"/a", "/b"}},  // bare LF, no final line end
      {"file:///a\r\n\r\n# a comment\r\nfile:///b\r\n", {"/a", "/b"}},
      {"file:///same\r\nfile:///same\r\n",
       {"/same", "/same"}},  // duplicates are the page's business
      {"file:///with%20space%23hash%25.txt\r\n", {"/with space#hash%.txt"}},
      {"file:///%E2%9C%93.md\r\n", {"/\xE2\x9C\x93.md"}},
      {"file:///raw\xE2\x9C\x93 name\r\n", {"/raw\xE2\x9C\x93 name"}},
      {"file://localhost/etc/hosts\r\n", {"/etc/hosts"}},
      {"FILE://LocalHost/x\r\n", {"/x"}},
      {"file:/short/form\r\n", {"/short/form"}},
      {"file:///ends/in/nul\r\n\0"s, {"/ends/in/nul"}},
      {"  file:///padded  \r\n", {"/padded"}},
      {"file:///dir/\r\n", {"/dir/"}},
      // Not a local file: skipped, the rest kept.
      {"https://example.com/a\r\nfile:///b\r\n", {"/b"}},
      {"file://otherhost/c\r\nfile:///d\r\n", {"/d"}},
      {"file://localhostx/c\r\n", {}},
      {"file:relative\r\n", {}},
      {"file://\r\n", {}},
      {"file:///bad%G1\r\nfile:///bad%\r\nfile:///nul%00x\r\n", {}},
      // A raw NUL would end the name early: the file named would be "/secret", not the one
      // dropped.
      {"file:///secret\0.txt\r\nfile:///kept\r\n"s, {"/kept"}},
      {"file:///a\0\r\n"s, {"/a"}},  // trailing padding, not inside the name
      {"file:///a%2Fb\r\nfile:///a%2fb\r\n", {}},
      {"mailto:a@b.c\r\ndata:text/plain,x\r\n", {}},
      {"", {}},
      {"\r\n\r\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(local_paths_from_uri_list(c.list), c.paths) << c.list;
}

TEST(SortDroppedPaths, PathsThatAreNotUtf8AreRefusedByTheirShownName) {
  // Latin-1 "café.txt" cannot travel to the page and back unchanged; its neighbours still do.
  const auto dropped =
      sort_dropped_paths({"/home/u/caf\xE9.txt", "/home/u/cafe.txt", "/home/u/\xE2\x9C\x93.md",
                          "/d\xFF/ok-dir-bad-parent", "/home/u/x\xC0\xAF"});
  EXPECT_EQ(dropped.paths,
            (std::vector<std::string>{"/home/u/cafe.txt", "/home/u/\xE2\x9C\x93.md"}));
  EXPECT_EQ(dropped.refused,
            (std::vector<std::string>{"/home/u/caf\uFFFD.txt", "/d\uFFFD/ok-dir-bad-parent",
                                      "/home/u/x\uFFFD\uFFFD"}));
}

}  // namespace
}  // namespace shell
