/*
 * Translates AT-SPI role numbers and state bits into AX role names, and AX role names into the
 * kind of value an element carries. The two steps chain through text: value_kind_for compares the
 * very strings that ax_role_for returns, so a name changed in one must be changed in the other.
 * Nothing here keeps state or talks to D-Bus, and the returned views refer to string literals, so
 * they stay valid for the whole run.
 */
#include "atspi_roles.h"

#include <atspi/atspi-constants.h>

#include <string>

namespace ulmio::ax::atspi {

// `state` is a bit position, not a mask, and must lie in 0 to 63, since a wider shift of a 64-bit
// value is undefined. With states 0x20000, state 17 gives true and state 16 false.
bool has_state(std::uint64_t states, int state) { return (states >> state) & 1; }

// Several AT-SPI roles fold into one AX name, so the result cannot be turned back into the role it
// came from.
std::string_view ax_role_for(std::uint32_t role, std::uint64_t states) {
  switch (role) {
    case ATSPI_ROLE_APPLICATION: return "AXApplication";
    case ATSPI_ROLE_PUSH_BUTTON:
    case ATSPI_ROLE_PUSH_BUTTON_MENU: return "AXButton";
    case ATSPI_ROLE_TOGGLE_BUTTON:
    case ATSPI_ROLE_CHECK_BOX: return "AXCheckBox";
    case ATSPI_ROLE_RADIO_BUTTON:
    case ATSPI_ROLE_PAGE_TAB: return "AXRadioButton";
    case ATSPI_ROLE_MENU_ITEM:
    case ATSPI_ROLE_CHECK_MENU_ITEM:
    case ATSPI_ROLE_RADIO_MENU_ITEM:
    case ATSPI_ROLE_TEAROFF_MENU_ITEM: return "AXMenuItem";
    case ATSPI_ROLE_MENU: return "AXMenuButton";
    case ATSPI_ROLE_MENU_BAR: return "AXMenuBar";
    case ATSPI_ROLE_POPUP_MENU: return "AXMenu";
    case ATSPI_ROLE_COMBO_BOX: return "AXPopUpButton";
    // Of all roles, only this group looks at `states`.
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_PASSWORD_TEXT:
    case ATSPI_ROLE_EDITBAR:
      return has_state(states, ATSPI_STATE_MULTI_LINE) ? "AXTextArea" : "AXTextField";
    // Being a text field here, a spin button gets ValueKind::text below, not number.
    case ATSPI_ROLE_SPIN_BUTTON: return "AXTextField";
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC:
    case ATSPI_ROLE_CAPTION:
    case ATSPI_ROLE_ACCELERATOR_LABEL: return "AXStaticText";
    case ATSPI_ROLE_HEADING: return "AXHeading";
    case ATSPI_ROLE_LINK: return "AXLink";
    case ATSPI_ROLE_IMAGE:
    case ATSPI_ROLE_ICON: return "AXImage";
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_DIALOG:
    case ATSPI_ROLE_ALERT:
    case ATSPI_ROLE_FILE_CHOOSER:
    case ATSPI_ROLE_COLOR_CHOOSER:
    case ATSPI_ROLE_FONT_CHOOSER: return "AXWindow";
    case ATSPI_ROLE_SCROLL_PANE: return "AXScrollArea";
    case ATSPI_ROLE_SCROLL_BAR: return "AXScrollBar";
    case ATSPI_ROLE_SLIDER: return "AXSlider";
    case ATSPI_ROLE_PROGRESS_BAR: return "AXProgressIndicator";
    case ATSPI_ROLE_LEVEL_BAR: return "AXLevelIndicator";
    case ATSPI_ROLE_SEPARATOR: return "AXSeparator";
    case ATSPI_ROLE_SPLIT_PANE: return "AXSplitGroup";
    case ATSPI_ROLE_TOOL_BAR: return "AXToolbar";
    case ATSPI_ROLE_TOOL_TIP: return "AXHelpTag";
    case ATSPI_ROLE_PAGE_TAB_LIST: return "AXTabGroup";
    case ATSPI_ROLE_LIST:
    case ATSPI_ROLE_LIST_BOX: return "AXList";
    case ATSPI_ROLE_LIST_ITEM: return "AXListItem";
    case ATSPI_ROLE_TABLE: return "AXTable";
    case ATSPI_ROLE_TREE:
    case ATSPI_ROLE_TREE_TABLE: return "AXOutline";
    case ATSPI_ROLE_TABLE_ROW: return "AXRow";
    case ATSPI_ROLE_TREE_ITEM: return "AXOutlineRow";
    case ATSPI_ROLE_TABLE_CELL:
    case ATSPI_ROLE_COLUMN_HEADER:
    case ATSPI_ROLE_TABLE_COLUMN_HEADER:
    case ATSPI_ROLE_ROW_HEADER:
    case ATSPI_ROLE_TABLE_ROW_HEADER: return "AXCell";
    case ATSPI_ROLE_DOCUMENT_FRAME:
    case ATSPI_ROLE_DOCUMENT_WEB:
    case ATSPI_ROLE_DOCUMENT_TEXT: return "AXWebArea";
    case ATSPI_ROLE_DATE_EDITOR: return "AXDateField";
    // Containers without a closer AX counterpart share one name, which keeps them apart from roles
    // that are not known at all.
    case ATSPI_ROLE_PANEL:
    case ATSPI_ROLE_FILLER:
    case ATSPI_ROLE_SECTION:
    case ATSPI_ROLE_GROUPING:
    case ATSPI_ROLE_FORM:
    case ATSPI_ROLE_PARAGRAPH:
    case ATSPI_ROLE_BLOCK_QUOTE:
    case ATSPI_ROLE_STATUS_BAR:
    case ATSPI_ROLE_INFO_BAR:
    case ATSPI_ROLE_NOTIFICATION:
    case ATSPI_ROLE_CANVAS:
    case ATSPI_ROLE_DRAWING_AREA:
    case ATSPI_ROLE_EMBEDDED:
    case ATSPI_ROLE_INTERNAL_FRAME:
    case ATSPI_ROLE_LAYERED_PANE:
    case ATSPI_ROLE_ROOT_PANE:
    case ATSPI_ROLE_GLASS_PANE:
    case ATSPI_ROLE_OPTION_PANE:
    case ATSPI_ROLE_VIEWPORT:
    case ATSPI_ROLE_CALENDAR:
    case ATSPI_ROLE_ARTICLE:
    case ATSPI_ROLE_LANDMARK:
    case ATSPI_ROLE_LOG:
    case ATSPI_ROLE_DESCRIPTION_LIST: return "AXGroup";
    // The role is a plain number, so values outside the enumeration can arrive and end here.
    default: return "AXUnknown";
  }
}

// The comparison is exact and case-sensitive. A name that matches no list, such as AXButton or
// AXPopUpButton, gives none.
ValueKind value_kind_for(std::string_view ax_role) {
  if (ax_role == "AXTextField" || ax_role == "AXTextArea" || ax_role == "AXComboBox" ||
      ax_role == "AXSearchField")
    return ValueKind::text;
  if (ax_role == "AXStaticText") return ValueKind::static_text;
  if (ax_role == "AXCheckBox" || ax_role == "AXRadioButton") return ValueKind::toggle;
  if (ax_role == "AXSlider" || ax_role == "AXProgressIndicator" || ax_role == "AXScrollBar" ||
      ax_role == "AXLevelIndicator")
    return ValueKind::number;
  return ValueKind::none;
}

}  // namespace ulmio::ax::atspi
