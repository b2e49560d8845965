/*
 * Tables of inputs with exact results and error texts for the argument checks of the browser
 * client. The functions under test are called directly, with no application or process, so the
 * cases can sit right on a limit. The error texts are compared whole, which makes their wording
 * part of the contract.
 */
#include "browser/checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ulmio::browser;

// When a text holds several [ref=...] parts, just the last one counts: with e2 followed by z9 the
// text stays unchanged instead of falling back to e2. The bracket form is also looser than the
// bare one, as "[ref=e]" becomes "@e" while a bare "e" is kept as a selector.
TEST(NormalizeTarget, ReferencesBecomeAtFormAndSelectorsStayTrimmed) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"e12", "@e12"},
      {" e12 ", "@e12"},
      {"\t\n e7\r", "@e7"},
      {"\xC2\xA0"
       "e3\xE3\x80\x80",
       "@e3"},  // no-break space and ideographic space
      {"@e12", "@e12"},
      {"  @anything ", "@anything"},
      {"E12", "E12"},
      {"e", "e"},
      {"e12a", "e12a"},
      {"e\xD9\xA3", "e\xD9\xA3"},  // an Arabic-Indic digit is no ASCII digit
      {"- link \"Home\" [ref=e31]", "@e31"},
      {"x [ref=e2] y [ref=e5]", "@e5"},
      {"x [ref=e2] y [ref=z9]", "x [ref=e2] y [ref=z9]"},
      {"[ref=e]", "@e"},
      {"[ref=]", "[ref=]"},
      {" [ref=e4 ", "[ref=e4"},
      {"[ref=E4]", "[ref=E4]"},
      {"#main > button.primary", "#main > button.primary"},
      {"   ", ""},
      {"", ""},
      {"\xE2\x80\x8B"
       "e1",
       "\xE2\x80\x8B"
       "e1"},  // zero-width space is not White_Space
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_target(in), out) << "input: " << in;
}

// The limit is inclusive: 5000 of 5000 passes and 5001 fails.
TEST(CheckLen, CountsBytesAndNamesTheArgument) {
  EXPECT_TRUE(check_len("text", 5000, 5000));
  EXPECT_EQ(check_len("text", 5001, 5000).error(), "text too long: 5001 chars (max 5000)");
  EXPECT_EQ(check_len("file path", 2001, 2000).error(),
            "file path too long: 2001 chars (max 2000)");
}

TEST(ValidateTarget, LengthBeforeEmptiness) {
  EXPECT_TRUE(validate_target(std::string(500, 'a')));
  EXPECT_EQ(validate_target(std::string(501, 'a')).error(), "target too long: 501 chars (max 500)");
  std::string two_byte;
  for (int i = 0; i < 200; ++i) two_byte += "\xC3\xA9";
  EXPECT_TRUE(validate_target(two_byte));  // 400 bytes
  // 400 bytes plus 101 make 501, over the limit although the string has just 301 characters.
  two_byte += std::string(101, 'x');
  EXPECT_EQ(validate_target(two_byte).error(), "target too long: 501 chars (max 500)");
  EXPECT_EQ(validate_target("").error(), "target (ref or selector) is required");
  // Emptiness is judged before trimming, so blanks pass here and can reach a command as an empty
  // target.
  EXPECT_TRUE(validate_target("   "));
}

TEST(ValidateUrl, ExactSchemePrefixesOnly) {
  for (const char* ok : {"http://a", "https://", "https://example.com/x?y#z"})
    EXPECT_TRUE(validate_url(ok)) << ok;
  for (const char* bad :
       {"HTTPS://a", "ftp://a", "http:/a", "http:", "", " https://x", "file:///etc/passwd"})
    EXPECT_EQ(validate_url(bad).error(), std::string("Only http(s) URLs are allowed: ") + bad);
  // The scheme takes 8 bytes, so 8 + 1993 = 2001, one over the limit.
  const std::string long_url = "https://" + std::string(1993, 'a');
  EXPECT_EQ(long_url.size(), 2001u);
  EXPECT_EQ(validate_url(long_url).error(), "url too long: 2001 chars (max 2000)");
  EXPECT_TRUE(validate_url(long_url.substr(0, 2000)));
}

// The fragment has to go before the slashes. For "/a/#x/", trimming slashes first would leave
// "/a/" after the cut, which no longer equals "/a".
TEST(UrlsEquivalent, IgnoresFragmentTrailingSlashesAndCase) {
  struct Case {
    const char *a, *b;
    bool same;
  };
  const std::vector<Case> cases = {
      {"https://example.com/a", "https://EXAMPLE.com/A", true},
      {"https://example.com/a#top", "https://example.com/a", true},
      {"https://example.com/a///", "https://example.com/a#x", true},
      {"https://example.com/a/#x/", "https://example.com/a", true},
      {"https://example.com/a?q=1", "https://example.com/a?q=2", false},
      {"https://example.com/a?x", "https://example.com/a#x", false},
      {"https://example.com/Ä", "https://example.com/ä", true},
      {"https://example.com/\xCE\xA3", "https://example.com/\xCF\x83", true},  // Σ / σ
      {"http://example.com", "https://example.com", false},
  };
  for (const auto& c : cases) EXPECT_EQ(urls_equivalent(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

}  // namespace
