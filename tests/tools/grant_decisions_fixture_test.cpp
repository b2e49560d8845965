// Whole grant decisions, listed once in tests/fixtures/grant_decisions.json, which the web UI's
// policy test reads too: the native grant check and the page's own check give the same answer
// for each (a resolved home, a linked home, a NUL before "..", a home below /var).
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "tools/path_policy.h"

using namespace ulmio::tools;

namespace {

// A file tree in memory, resolved as realpath does: links followed, "..", missing entries.
struct Tree {
  // Directories and files are absolute paths without a trailing slash, apart from the root itself.
  // Link targets are kept as written and may be relative.
  std::set<std::string> dirs{"/"};
  std::set<std::string> files;
  std::map<std::string, std::string> links;

  // Drops empty pieces and "." but keeps "..", which only resolve() can interpret: "/a//./b/"
  // gives "a" and "b".
  static std::vector<std::string> parts(const std::string& path) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= path.size()) {
      auto end = path.find('/', start);
      if (end == std::string::npos) end = path.size();
      const auto piece = path.substr(start, end - start);
      if (!piece.empty() && piece != ".") out.push_back(piece);
      start = end + 1;
    }
    return out;
  }
  // Expects an absolute path. The parent of "/a" is "/", and the root is its own parent.
  static std::string parent(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
  }
  void add_dir(const std::string& path) {
    std::string at;
    // Inserts every prefix on the way down: "/a/b" adds "/a" and then "/a/b".
    for (const auto& p : parts(path)) dirs.insert(at += "/" + p);
  }

  // Walks the path piece by piece, with `at` holding the part already resolved and free of links.
  // A ".." therefore leaves the link's target, not the place where the link stands: with /home/u
  // linked to /var/u, "/home/u/.." gives "/var".
  std::expected<std::string, int> resolve(const std::string& path) const {
    auto queue = parts(path);
    std::string at = "/";
    int hops = 0;
    while (!queue.empty()) {
      const std::string piece = queue.front();
      queue.erase(queue.begin());
      if (piece == "..") {
        at = parent(at);
        continue;
      }
      const std::string next = at == "/" ? "/" + piece : at + "/" + piece;
      if (auto link = links.find(next); link != links.end()) {
        // Ends a link cycle, which would otherwise refill the queue for ever.
        if (++hops > 40) return std::unexpected(ELOOP);
        // A relative target goes on from `at`, which is still the directory holding the link.
        if (link->second.starts_with('/')) at = "/";
        auto target = parts(link->second);
        queue.insert(queue.begin(), target.begin(), target.end());
        continue;
      }
      if (files.contains(next)) {
        // A file with pieces left after it is an error even when the next piece is "..".
        if (!queue.empty()) return std::unexpected(ENOTDIR);
      } else if (!dirs.contains(next)) {
        return std::unexpected(ENOENT);
      }
      at = next;
    }
    return at;
  }
  std::expected<EntryKind, int> inspect(const std::string& path) const {
    auto real = resolve(path);
    if (!real) return std::unexpected(real.error());
    // resolve() has followed the links and refused missing entries, so what is not a file here is
    // a directory.
    return files.contains(*real) ? EntryKind::regular : EntryKind::directory;
  }
};

}  // namespace

TEST(GrantDecisionsFixture, TheNativeCheckGivesEveryAnswer) {
  std::ifstream in(std::string(ULMIO_TEST_SOURCE_DIR) + "/../fixtures/grant_decisions.json");
  ASSERT_TRUE(in.good());
  const auto fixture = nlohmann::json::parse(in);
  ASSERT_FALSE(fixture.at("cases").empty());
  for (const auto& c : fixture.at("cases")) {
    Tree tree;
    for (const auto& d : c.at("dirs")) tree.add_dir(d.get<std::string>());
    for (const auto& f : c.at("files")) {
      tree.add_dir(Tree::parent(f.get<std::string>()));
      tree.files.insert(f.get<std::string>());
    }
    for (const auto& [link, target] : c.at("links").items()) {
      tree.add_dir(Tree::parent(link));
      // The path may have been added as a directory, listed or as another entry's parent; from
      // here on it is only a link.
      tree.dirs.erase(link);
      tree.links[link] = target.get<std::string>();
    }
    // The callbacks refer to this case's tree, which is built afresh for each case, so no entries
    // carry over.
    const FsProbe probe{[&](const std::string& p) { return tree.resolve(p); },
                        [&](const std::string& p) { return tree.inspect(p); },
                        [&](const std::string& p) { return tree.inspect(p); }};
    const std::string home = c.at("home");
    const HomeProvider home_provider = [&]() -> std::expected<std::string, std::string> {
      return home;
    };
    const auto decision = validate_existing_grant_path(
        c.at("path").get<std::string>(), c.at("grant") == "file", home_provider, probe);
    // Only allowed or refused is compared; the resolved path or the error text just explains a
    // failure.
    EXPECT_EQ(decision.has_value(), c.at("allowed").get<bool>())
        << c.at("what").get<std::string>() << ": " << (decision ? *decision : decision.error());
  }
}
