// The protected locations are listed once, in tests/fixtures/protected_paths.json, which the web
// UI's policy test reads too: both sides must hold exactly these lists and give these answers.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/path_policy.h"

using namespace ulmio::tools;

namespace {

nlohmann::json load_fixture() {
  std::ifstream in(std::string(ULMIO_TEST_SOURCE_DIR) + "/../fixtures/protected_paths.json");
  EXPECT_TRUE(in.good());
  return nlohmann::json::parse(in);
}

template <std::size_t N>
std::vector<std::string> as_strings(const std::array<std::string_view, N>& list) {
  return {list.begin(), list.end()};
}

}  // namespace

TEST(ProtectedPathsFixture, ListsAreTheSharedOnes) {
  const auto fixture = load_fixture();
  EXPECT_EQ(as_strings(kProtectedExact), fixture.at("exact").get<std::vector<std::string>>());
  EXPECT_EQ(as_strings(kProtectedRoots), fixture.at("roots").get<std::vector<std::string>>());
  EXPECT_EQ(as_strings(kProtectedHomeEntries),
            fixture.at("homeEntries").get<std::vector<std::string>>());
}

TEST(ProtectedPathsFixture, AnswersEveryCase) {
  const auto fixture = load_fixture();
  ASSERT_FALSE(fixture.at("cases").empty());
  for (const auto& c : fixture.at("cases")) {
    const auto path = c.at("path").get<std::string>();
    const auto home = c.at("home").get<std::string>();
    EXPECT_EQ(is_protected_path(path, home), c.at("protected").get<bool>())
        << path << " with home " << home;
  }
}
