/*
 * Checks the name rules for applications, that the open and close commands report a refused name
 * with the validator's own message, and which installed entry a name selects when several could
 * fit. The first and last tests run tables of cases and print the name that failed, so a new rule
 * needs only a new row.
 */
#include "tools/apps.h"

#include <gtest/gtest.h>

#include "desktop/apps.h"
#include "main_loop_app.h"
#include "tools/commands.h"

using ulmio::tools::validate_app_name;

// The two long names fix the limit: 120 letters pass and 121 do not. Letters and digits of any
// script count, which the escaped UTF-8 rows show, while an emoji or a broken byte sequence is
// refused.
TEST(AppName, LettersDigitsAndAFewMarksOnly) {
  const std::pair<std::string, bool> cases[] = {
      {"Firefox", true},
      {"LibreOffice Writer", true},
      {"gnome-text_editor.2", true},
      {"Caf\xC3\xA9 M\xC3\xBCller", true},  // accented letters
      {"\xD9\xA3\xE0\xA5\xAA", true},       // Arabic-Indic and Devanagari digits
      {"\xE2\x85\xA0", true},               // Roman numeral one (a letter number)
      {std::string(120, 'a'), true},
      {std::string(121, 'a'), false},
      {"", false},
      {"quote\"d", false},
      {"a/b", false},
      {"tab\tname", false},
      {"semi;colon", false},
      {"$(reboot)", false},
      {"emoji\xF0\x9F\x98\x80", false},
      {"bad\xFF", false},
  };
  for (const auto& [name, ok] : cases) {
    EXPECT_EQ(validate_app_name(name).has_value(), ok) << name;
    if (!ok) {
      // Read only for refused names, because error() must not be called on a result that holds a
      // value.
      EXPECT_EQ(validate_app_name(name).error(),
                "Application name contains unsupported characters");
    }
  }
}

TEST(AppName, RefusedNamesNeverReachTheDesktop) {
  testing_support::FakeApp app{testing_support::main_loop_app()};
  EXPECT_EQ(ulmio::tools::open_app(app, "../../bin/sh"),
            std::unexpected(std::string("Application name contains unsupported characters")));
  EXPECT_EQ(ulmio::tools::close_app(app, "x\"y"),
            std::unexpected(std::string("Application name contains unsupported characters")));
}

TEST(MatchApp, IdThenNameThenProgram) {
  // The entries collide on purpose. "calc" is both the id of entry 1 without its suffix and the
  // name of entry 3, and the id has to win, so index 1 is expected.
  const std::vector<desktop::AppEntry> entries = {
      {"org.example.Editor.desktop", "Text Editor", "/usr/bin/ex-editor", "Editor"},
      {"calc.desktop", "Calculator", "gcalc", ""},
      {"editor.desktop", "Notes", "notes", ""},
      {"viewer.desktop", "calc", "viewer", ""},
  };
  // The second value is the index into entries, so reordering them changes these expectations. Ids
  // match with or without ".desktop", and case is ignored.
  const std::pair<std::string, std::optional<std::size_t>> cases[] = {
      {"org.example.Editor.desktop", 0},
      {"org.example.Editor", 0},
      {"ORG.EXAMPLE.EDITOR", 0},
      {"editor", 2},  // an id beats a program name
      {"Text Editor", 0},
      {"text editor", 0},
      {"calc", 1},  // the id "calc" beats the Name= "calc"
      {"Calculator", 1},
      {"gcalc", 1},
      {"ex-editor", 0},  // the file name of a program path
      {"viewer", 3},
      {"missing", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [name, index] : cases) {
    EXPECT_EQ(desktop::match_app(name, entries), index) << name;
  }
}
