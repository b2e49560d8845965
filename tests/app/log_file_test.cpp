/*
 * Checks the log writer in three steps: masking one line of text, keeping a file bounded and
 * private, and copying standard error into such a file. The file tests work on real directories
 * under the test binary directory, emptied first, so rerunning starts from the same state. Writers
 * live in inner scopes where closing them is part of what is tested, and the files are read back
 * afterwards.
 */
#include "app/log_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {
namespace fs = std::filesystem;
using ulmio::app::BoundedLog;
using ulmio::app::mask_log_line;
using ulmio::app::StderrLog;

// A token shaped as the service's session tokens are: three base64url parts.
const std::string kJwt =
    "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiJ1c2VyXzEiLCJleHAiOjE5MDAwMDAwMDB9."
    "c2lnbmF0dXJlLXRoYXQtaXMtbG9uZy1lbm91Z2g";

// Removes the directory but does not create it again, so the code under test has to make the
// missing parents itself.
fs::path fresh_dir(const std::string& name) {
  fs::path dir = fs::path(ULMIO_TEST_BINARY_DIR) / name;
  fs::remove_all(dir);
  return dir;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The struct starts zeroed, so a failed stat yields 0, which matches neither expected mode. The
// mask drops the file type bits.
unsigned mode_of(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(LogFile, MasksTokenShapedWordsAndKeepsTheRest) {
  struct Case {
    std::string line, expected;
  };
  const Case cases[] = {
      {"store /x/y.json: cannot write", "store /x/y.json: cannot write"},
      {kJwt, "***"},
      {"Authorization: Bearer " + kJwt, "Authorization: Bearer ***"},
      {"{\"jwt\":\"" + kJwt + "\",\"id\":\"sess_1\"}", "{\"jwt\":\"***\",\"id\":\"sess_1\"}"},
      {"token=" + kJwt + "; next", "token=***; next"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(mask_log_line(c.line), c.expected) << c.line;
}

TEST(LogFile, IsPrivateAndStaysUnderTwiceItsLimit) {
  const fs::path dir = fresh_dir("log-bounded") / "logs";
  const fs::path file = dir / "ulmio.log";
  {
    // The 200 texts with their line ends come to 70 + 720 + 900 = 1690 bytes, so a limit of 1000
    // forces at least one move to the ".1" file.
    BoundedLog log(file, 1000);
    ASSERT_TRUE(log.is_open());
    for (int i = 0; i < 200; ++i) log.append("line " + std::to_string(i));
  }
  EXPECT_EQ(mode_of(dir), 0700u);
  EXPECT_EQ(mode_of(file), 0600u);
  const fs::path previous = dir / "ulmio.log.1";
  ASSERT_TRUE(fs::exists(previous));
  EXPECT_LE(fs::file_size(file) + fs::file_size(previous), 2000u + 100u);
  EXPECT_NE(read_file(file).find("line 199\n"), std::string::npos);
  // The line end in the pattern matters: without it a search for a low number could also hit
  // longer numbers.
  EXPECT_EQ(read_file(previous).find("line 0\n"), std::string::npos) << "the oldest lines are gone";

  // A full file left by an earlier run is moved aside at start.
  { std::ofstream(file, std::ios::app) << std::string(1200, 'x') << '\n'; }
  // The file now holds at least 1201 bytes, over the limit of 1000. A size under 100 after one
  // append shows that the line went into a new file.
  BoundedLog again(file, 1000);
  again.append("after restart");
  EXPECT_LT(fs::file_size(file), 100u);
}

TEST(LogFile, CopiesStandardErrorMaskedAndPutsItBack) {
  const fs::path file = fresh_dir("log-stderr") / "logs" / "ulmio.log";
  FILE* const original = stderr;
  {
    auto log = StderrLog::start(file);
    ASSERT_NE(log, nullptr);
    EXPECT_NE(stderr, original);
    // One call carries two lines, so the copy has to split them, stamp each and mask the token in
    // the second.
    std::fprintf(stderr, "store x: failed\nheader Bearer %s\n", kJwt.c_str());
    // Written in the writer's call: the line is in the file before anything else happens.
    EXPECT_NE(read_file(file).find("Z store x: failed\n"), std::string::npos);
    // This text stays unfinished until the scope ends; closing the log must still write it, with a
    // line end added.
    std::fputs("no line end at the close", stderr);
  }
  EXPECT_EQ(stderr, original) << "stderr is the original again";
  const std::string text = read_file(file);
  EXPECT_NE(text.find("Z store x: failed\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Z header Bearer ***\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Z no line end at the close\n"), std::string::npos) << text;
  EXPECT_EQ(text.find(kJwt), std::string::npos);
}

}  // namespace
