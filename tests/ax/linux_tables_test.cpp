/*
 * Pins the lookup tables that translate between Linux desktop conventions and the names and codes
 * used by the accessibility code. The first test maps AT-SPI roles to AX roles and those to kinds
 * of value; the second maps key codes and characters to X keysyms.
 */
#include <X11/keysym.h>
#include <atspi/atspi-constants.h>
#include <gtest/gtest.h>

#include "atspi_roles.h"
#include "ax/x_keys.h"

using namespace ulmio::ax;

TEST(AtspiRoles, MapToTheAxRolesTheHelperUses) {
  struct Case {
    AtspiRole role;
    std::uint64_t states;
    std::string_view ax;
  };
  // State constants are bit positions, so the set is built by shifting a 64-bit one.
  const std::uint64_t multi_line = std::uint64_t(1) << ATSPI_STATE_MULTI_LINE;
  // Several roles share a result, so the mapping cannot be reversed. The text role appears twice
  // because its multi-line state alone turns AXTextField into AXTextArea.
  const Case cases[] = {
      {ATSPI_ROLE_PUSH_BUTTON, 0, "AXButton"},
      {ATSPI_ROLE_TOGGLE_BUTTON, 0, "AXCheckBox"},
      {ATSPI_ROLE_CHECK_BOX, 0, "AXCheckBox"},
      {ATSPI_ROLE_RADIO_BUTTON, 0, "AXRadioButton"},
      {ATSPI_ROLE_PAGE_TAB, 0, "AXRadioButton"},
      {ATSPI_ROLE_MENU_ITEM, 0, "AXMenuItem"},
      {ATSPI_ROLE_COMBO_BOX, 0, "AXPopUpButton"},
      {ATSPI_ROLE_TEXT, 0, "AXTextField"},
      {ATSPI_ROLE_TEXT, multi_line, "AXTextArea"},
      {ATSPI_ROLE_ENTRY, 0, "AXTextField"},
      {ATSPI_ROLE_PASSWORD_TEXT, 0, "AXTextField"},
      {ATSPI_ROLE_LABEL, 0, "AXStaticText"},
      {ATSPI_ROLE_FRAME, 0, "AXWindow"},
      {ATSPI_ROLE_DIALOG, 0, "AXWindow"},
      {ATSPI_ROLE_LIST_ITEM, 0, "AXListItem"},
      {ATSPI_ROLE_TABLE_ROW, 0, "AXRow"},
      {ATSPI_ROLE_TREE_ITEM, 0, "AXOutlineRow"},
      {ATSPI_ROLE_PANEL, 0, "AXGroup"},
      {ATSPI_ROLE_SCROLL_PANE, 0, "AXScrollArea"},
      {ATSPI_ROLE_SEPARATOR, 0, "AXSeparator"},
      {ATSPI_ROLE_REDUNDANT_OBJECT, 0, "AXUnknown"},
      {ATSPI_ROLE_INVALID, 0, "AXUnknown"},
  };
  for (const auto& c : cases) EXPECT_EQ(atspi::ax_role_for(c.role, c.states), c.ax) << c.role;
  // The kind of value is looked up by the mapped AX name, not by the AT-SPI role.
  EXPECT_EQ(atspi::value_kind_for("AXTextArea"), atspi::ValueKind::text);
  EXPECT_EQ(atspi::value_kind_for("AXCheckBox"), atspi::ValueKind::toggle);
  EXPECT_EQ(atspi::value_kind_for("AXButton"), atspi::ValueKind::none);
}

TEST(XKeys, KeyCodesAndCharacters) {
  EXPECT_EQ(keysym_for_key_code(36), XK_Return);
  EXPECT_EQ(keysym_for_key_code(53), XK_Escape);
  // Key code 0 is a real key, so a missing mapping is an empty result rather than zero.
  EXPECT_EQ(keysym_for_key_code(0), XK_a);
  EXPECT_EQ(keysym_for_key_code(123), XK_Left);
  EXPECT_EQ(keysym_for_key_code(117), XK_Delete);
  EXPECT_EQ(keysym_for_key_code(51), XK_BackSpace);
  EXPECT_FALSE(keysym_for_key_code(63));  // the function key has no X key
  EXPECT_FALSE(keysym_for_key_code(999));

  EXPECT_EQ(keysym_for_scalar(U'a'), 'a');
  // Latin-1 characters are their own keysym. Beyond that the result is 0x1000000 plus the code
  // point: 0x20ac gives 0x10020ac.
  EXPECT_EQ(keysym_for_scalar(U'\u00e9'), 0xe9u);
  EXPECT_EQ(keysym_for_scalar(U'\u20ac'), 0x10020acu);
  EXPECT_EQ(keysym_for_scalar(U'\U0001F600'), 0x101f600u);
  // A line feed becomes the Return key, while another control character has no keysym.
  EXPECT_EQ(keysym_for_scalar(U'\n'), XK_Return);
  EXPECT_FALSE(keysym_for_scalar(U'\x01'));

  // The pair d83d de00 combines as 0x10000 + (0x3d << 10) + 0x200 = 0x1f600.
  EXPECT_EQ(scalar_of_utf16(u"\U0001F600"), U'\U0001F600');
  EXPECT_EQ(scalar_of_utf16(u"x"), U'x');
  // Half a surrogate pair is no character. It is built from a number because a string literal
  // cannot name a lone surrogate.
  EXPECT_FALSE(scalar_of_utf16(std::u16string(1, char16_t(0xd800))));
}
