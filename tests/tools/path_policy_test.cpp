/*
 * Checks the rules that decide which paths may be granted to a tool. A path is split into parent
 * and name as plain text, resolved to its canonical form through a set of file system functions,
 * and then judged against the protected locations. Resolution and grant validation run in two
 * settings: on a table that can answer with chosen errno values, and on a real temporary tree with
 * symbolic links. Error strings are compared word for word, so rewording one breaks these cases.
 */
#include "tools/path_policy.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>

#include "temp_tree.h"

using namespace ulmio::tools;

// Repeated slashes, a trailing slash and a "." component vanish before the split, so /a//b/./
// gives the same parts as /a/b. A final ".." is kept: /a/.. has the parent /a but no file name.
// The root has neither parent nor name.
TEST(SplitPath, NamesAndParentsLikeAPathLibrary) {
  struct Case {
    std::string path;
    std::optional<std::string> parent, name;
    std::string last_entry;
  };
  const Case cases[] = {
      {"/a/b", "/a", "b", "/a/b"},
      {"/a/b/", "/a", "b", "/a/b"},
      {"/a//b/./", "/a", "b", "/a/b"},
      {"/a/..", "/a", std::nullopt, "/a/.."},
      {"/a", "/", "a", "/a"},
      {"/", std::nullopt, std::nullopt, "/"},
      {"//", std::nullopt, std::nullopt, "/"},
  };
  for (const auto& c : cases) {
    const auto parts = split_path(c.path);
    EXPECT_EQ(parts.parent, c.parent) << c.path;
    EXPECT_EQ(parts.file_name, c.name) << c.path;
    EXPECT_EQ(parts.last_entry, c.last_entry) << c.path;
  }
}

// Three kinds of rule show in the table. /home is refused as itself but not below, /etc together
// with what lies under it, and names such as .ssh directly under the given home folder. Comparison
// goes by component, so /etcetera and /home/annex do not match /etc and /home/ann.
TEST(ProtectedPath, RefusesSystemHomeAndSecretLocationsByWholeComponents) {
  const std::string home = "/home/ann";
  const std::pair<std::string, bool> cases[] = {
      {"/", true},
      {"/Users", true},
      {"/Volumes", true},
      {"/home", true},
      {"/media", true},
      {"/mnt", true},
      {"/home/ann", true},
      {"/home/bob", false},  // another user's folder stays grantable, as below /Users
      {"/Users/bob", false},
      {"/Volumes/Disk", false},
      {"/media/usb", false},
      {"/mnt/data/x", false},
      {"/etc", true},
      {"/etc/hosts", true},
      {"/etcetera", false},
      {"/tmp/x", true},
      {"/private/tmp/x", true},
      {"/var/lib/x", true},
      {"/usr/share", true},
      {"/proc/self", true},
      {"/sys", true},
      {"/dev/null", true},
      {"/boot/grub", true},
      {"/run/user/0", true},
      {"/lib/x", true},
      {"/lib64", true},
      {"/library", false},  // case matters
      {"/opt/app", true},
      {"/srv/www", true},
      {"/snap/bin", true},
      {"/root", true},
      {"/root/notes.txt", true},
      {"/home/ann/.ssh", true},
      {"/home/ann/.ssh/id_ed25519", true},
      {"/home/ann/.sshkeys", false},
      {"/home/ann/.config/app/x", true},
      {"/home/ann/.local", true},
      {"/home/ann/.git-credentials", true},
      {"/home/ann/.env", true},
      {"/home/ann/.envrc", false},
      {"/home/ann/Library/Prefs", true},
      {"/home/ann/.Trash", true},
      {"/home/ann/Documents", false},
      {"/home/ann/Documents/.ssh", false},  // only the home folder's own entries
      {"/home/annex", false},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(is_protected_path(path, home), expected) << path;
  }
}

// With /root as the home folder the ban on the tree below it is lifted, but the folder itself and
// its secret entries stay refused. With /home/ann as home, /root/Documents is refused like a
// system folder.
TEST(ProtectedPath, RootFolderIsOpenBelowWhenItIsHome) {
  EXPECT_TRUE(is_protected_path("/root", "/root"));
  EXPECT_FALSE(is_protected_path("/root/Documents/a.pdf", "/root"));
  EXPECT_TRUE(is_protected_path("/root/.ssh/id", "/root"));
  EXPECT_TRUE(is_protected_path("/root/Documents", "/home/ann"));
}

TEST(Utf8Lossy, ReplacesInvalidSequences) {
  EXPECT_EQ(utf8_lossy("/a/\xC3\xA9"), "/a/\xC3\xA9");
  // The literals are split because a hex escape takes in the hex digits after it: \xFFb would be
  // read as one escape.
  EXPECT_EQ(utf8_lossy("/a/\xFF"
                       "b"),
            "/a/\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(utf8_lossy("\xE2\x82"), "\xEF\xBF\xBD");  // truncated sequence: one replacement
  // A0 may not follow ED in UTF-8, so the three bytes are replaced one by one, unlike E2 82 above,
  // which is a valid beginning cut short.
  EXPECT_EQ(utf8_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
}

// A file system made of a table, to reach the error paths that real files rarely give.
struct TableFs {
  std::map<std::string, std::expected<std::string, int>> resolved;
  std::map<std::string, std::expected<EntryKind, int>> kinds;
  // The functions hold a pointer to this table, so it must outlive the probe. A path that is not
  // listed answers ENOENT. The second and third functions read the same map, so a table entry has
  // the same kind through either.
  FsProbe probe() const {
    return FsProbe{
        [this](const std::string& p) -> std::expected<std::string, int> {
          auto it = resolved.find(p);
          return it == resolved.end() ? std::unexpected(ENOENT) : it->second;
        },
        [this](const std::string& p) -> std::expected<EntryKind, int> {
          auto it = kinds.find(p);
          return it == kinds.end() ? std::unexpected(ENOENT) : it->second;
        },
        [this](const std::string& p) -> std::expected<EntryKind, int> {
          auto it = kinds.find(p);
          return it == kinds.end() ? std::unexpected(ENOENT) : it->second;
        },
    };
  }
};

TEST(CanonicalizePath, ErrorTextsOfTheMissingLeafRules) {
  TableFs t;
  t.resolved["/w"] = "/w";
  t.kinds["/w"] = EntryKind::directory;
  // EACCES must not pass for a missing file: the state of the path is unknown, so the call has to
  // fail even when a missing leaf is allowed.
  t.kinds["/w/denied"] = std::unexpected(EACCES);
  const auto probe = t.probe();
  struct Case {
    std::string path;
    bool allow_missing;
    std::expected<std::string, std::string> expected;
  };
  // /w/new.pdf is not in the table, so with allow_missing its parent /w is resolved and the name
  // appended; without it the lookup error comes back. /w/gone/.. fails for its lack of a name
  // although /w/gone is unknown too, so the name is checked before the folder is resolved.
  const Case cases[] = {
      {"relative/x", true, std::unexpected(std::string("Absolute path required"))},
      {"", false, std::unexpected(std::string("Absolute path required"))},
      {"/w/new.pdf", true, std::string("/w/new.pdf")},
      {"/w/new.pdf", false,
       std::unexpected(std::string("Failed to resolve path: No such file or directory"))},
      {"/w/gone/..", true, std::unexpected(std::string("Output path has no file name"))},
      {"/nowhere/x.pdf", true,
       std::unexpected(
           std::string("Failed to resolve output directory: No such file or directory"))},
      {"/w/denied", true,
       std::unexpected(std::string("Failed to inspect output path: Permission denied"))},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(canonicalize_path(c.path, c.allow_missing, probe), c.expected) << c.path;
  }
}

// Without a resolved home folder the secret entries below it cannot be recognised, so validation
// fails even for a regular file that lies elsewhere.
TEST(ValidateGrantPath, HomeFailuresAreReported) {
  TableFs t;
  t.resolved["/data/a.txt"] = "/data/a.txt";
  t.kinds["/data/a.txt"] = EntryKind::regular;
  const auto probe = t.probe();
  auto no_home = []() -> std::expected<std::string, std::string> {
    return std::unexpected(std::string("no home"));
  };
  // The home lookup succeeds here, but /home/gone is not in the table: the home folder is itself
  // resolved, and that step fails.
  auto missing_home = []() -> std::expected<std::string, std::string> {
    return std::string("/home/gone");
  };
  EXPECT_EQ(validate_existing_grant_path("/data/a.txt", true, no_home, probe).error(),
            "Failed to resolve home directory: no home");
  EXPECT_EQ(validate_existing_grant_path("/data/a.txt", true, missing_home, probe).error(),
            "Failed to resolve home directory: No such file or directory");
}

// The same rules on real files: links are followed before the policy looks at a path.
class RealTree : public ::testing::Test {
 protected:
  testing_support::TempTree tree{"path-policy"};
  std::expected<std::string, std::string> canon(const std::filesystem::path& p, bool missing) {
    return canonicalize_path(p.string(), missing, system_probe());
  }
  // The home folder comes from home_dir, so the refusals of tree.home() below hold only while it
  // answers the tree's own home.
  std::expected<std::string, std::string> validate(const std::filesystem::path& p, bool file) {
    return validate_existing_grant_path(p.string(), file, home_dir, system_probe());
  }
};

TEST_F(RealTree, CanonicalizeFollowsOrRefusesLinks) {
  const auto target = tree.file("home/docs/a.txt");
  const auto link = tree.link("home/docs/link.txt", target);
  const auto dangling = tree.link("home/docs/dangling.txt", tree.root() / "nothing");
  EXPECT_EQ(canon(link, false), target.string());
  // With a missing leaf allowed the path is meant for output, so a link is refused instead of
  // followed, whether or not its target exists.
  EXPECT_EQ(canon(link, true),
            std::unexpected(std::string("Output path may not be a symbolic link")));
  EXPECT_EQ(canon(dangling, true),
            std::unexpected(std::string("Output path may not be a symbolic link")));
  // new.pdf does not exist, so its folder is what gets resolved, and that removes the "..".
  EXPECT_EQ(canon(tree.home() / "docs/../docs/new.pdf", true),
            (tree.home() / "docs/new.pdf").string());
  EXPECT_EQ(canon(tree.home() / "docs/./a.txt/", false),
            std::unexpected(std::string("Failed to resolve path: Not a directory")));
  // A link to a folder given with a trailing slash is still the link itself.
  tree.link("home/dirlink", tree.home() / "docs");
  EXPECT_EQ(canon(tree.home() / "dirlink/", true),
            std::unexpected(std::string("Output path may not be a symbolic link")));
}

TEST_F(RealTree, GrantValidationAppliesToTheCanonicalPath) {
  const auto doc = tree.file("home/docs/a.txt");
  tree.file("home/.ssh/id_ed25519");
  tree.link("home/docs/keys", tree.home() / ".ssh");
  tree.link("home/docs/tmp", "/tmp");
  // The tree's root has to lie outside /tmp and the other protected roots, or this folder would be
  // refused as well.
  const auto other = tree.dir("elsewhere");

  EXPECT_EQ(validate(doc, true), doc.string());
  EXPECT_EQ(validate(tree.home() / "docs", false), (tree.home() / "docs").string());
  EXPECT_EQ(validate(other, false), other.string());

  const std::string denied = "Access denied: protected or overly broad path";
  EXPECT_EQ(validate(tree.home() / "docs/keys/id_ed25519", true).error(), denied);
  EXPECT_EQ(validate(tree.home() / "docs/keys", false).error(), denied);
  EXPECT_EQ(validate(tree.home() / "docs/tmp", false).error(), denied);
  EXPECT_EQ(validate(tree.home(), false).error(), denied);
  EXPECT_EQ(validate(tree.home() / ".", false).error(), denied);
  EXPECT_EQ(validate("/", false).error(), denied);
  // A protected folder given as a file reports the denial, not the kind.
  EXPECT_EQ(validate(tree.home() / ".ssh", true).error(), denied);

  // The kind is checked after the policy, so these two messages appear for paths the policy let
  // through.
  EXPECT_EQ(validate(tree.home() / "docs", true).error(), "Selected path must be a regular file");
  EXPECT_EQ(validate(doc, false).error(), "Folder grant path must be a directory");
  EXPECT_EQ(validate("docs/a.txt", true).error(), "Absolute path required");
  EXPECT_EQ(validate(tree.home() / "docs/none.txt", true).error(),
            "Failed to resolve path: No such file or directory");
}
