/*
 * Checks two ways typing is refused: text over the byte limit, and no X display to type into.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "main_loop_app.h"
#include "tools/commands.h"

using ulmio::tools::type_text;

// Removing DISPLAY makes the order visible: if the keyboard were opened first, the display error
// would come back instead of the length error.
TEST(TypeText, LengthIsCountedInBytesBeforeAnythingIsTyped) {
  testing_support::FakeApp app{testing_support::main_loop_app()};
  ::unsetenv("DISPLAY");  // anything that got past the check would fail differently
  const std::string too_long = "Text is too long (maximum 5000 bytes)";
  EXPECT_EQ(type_text(app, std::string(5001, 'a')), std::unexpected(too_long));
  std::string euros;
  for (int i = 0; i < 2000; ++i) euros += "\xE2\x82\xAC";  // 2,000 characters, 6,000 bytes
  EXPECT_EQ(type_text(app, euros), std::unexpected(too_long));
}

TEST(TypeText, WithoutADisplayTheKeyboardCannotStart) {
  testing_support::FakeApp app{testing_support::main_loop_app()};
  ::unsetenv("DISPLAY");
  EXPECT_EQ(
      type_text(app, "hello"),
      std::unexpected(std::string("Failed to init XTest keyboard: cannot open the X display")));
}
