/*
 * Carries out mouse, scroll, key and text requests as short runs of synthetic events, posted one
 * by one through an event source created for that call. An input call logs what it tries, gets its
 * source, posts in order and logs a closing line only on success; a failure ends it with an error
 * and leaves earlier events posted. Clicks, moves and key presses share one step runner, while
 * scrolling and typing drive the same posting helper themselves. The two lookups at the end turn
 * names into the code and flags that a key press takes, and touch no event source.
 */
#include "input_controller.h"

#include <charconv>
#include <map>

#include "text_format.h"

namespace ulmio::axolin {
namespace {

// Slept after every posted event, the last one included. A click is two events and so sleeps 30
// ms; ten plain letters typed are twenty events and sleep 300 ms.
constexpr auto pause = std::chrono::milliseconds(15);

InputResult no_source() {
  return std::unexpected(AxolinError::input_failed("failed to create event source"));
}

// Posts one event and pauses; fails when the event cannot be created.
InputResult post_event(ax::Platform& p, ax::EventSource& source, const ax::InputEvent& event,
                       const std::string& description) {
  // Asked before posting, so an event that cannot be created is neither posted nor followed by a
  // pause.
  if (!source.can_create(event))
    return std::unexpected(AxolinError::input_failed("failed to create " + description + " event"));
  source.post(event);
  p.clock.sleep(pause);
  return {};
}

struct Step {
  ax::InputEvent event;
  std::string description;
};

// Stops at the first step that fails and does not take back the ones before it. The opening line
// is logged before the source is requested, so a failed call still shows what was tried. List
// order is posting order, so a press must stand before its release. The list is only borrowed for
// the call and must not be kept.
InputResult run_steps(ax::Platform& p, const std::string& first_line,
                      std::initializer_list<Step> steps, const std::string& last_line) {
  p.log.write(first_line);
  auto source = p.input.create_source();
  if (!source) return no_source();
  for (const Step& s : steps)
    if (auto r = post_event(p, *source, s.event, s.description); !r) return r;
  p.log.write(last_line);
  return {};
}

// Built on the first call, then shared. Keys must be in lower case, because the lookup lowers the
// name before searching and would miss an entry with a capital. Several names may share a code:
// delete and backspace are both 51, while forward deletion is 117. Codes do not follow the
// alphabet (a is 0, b is 11), so none can be computed from its neighbour.
const std::map<std::string, std::uint16_t, std::less<>>& key_names() {
  static const std::map<std::string, std::uint16_t, std::less<>> table = {{"return", 36},
                                                                          {"enter", 36},
                                                                          {"tab", 48},
                                                                          {"space", 49},
                                                                          {"delete", 51},
                                                                          {"backspace", 51},
                                                                          {"escape", 53},
                                                                          {"esc", 53},
                                                                          {"left", 123},
                                                                          {"arrowleft", 123},
                                                                          {"right", 124},
                                                                          {"arrowright", 124},
                                                                          {"down", 125},
                                                                          {"arrowdown", 125},
                                                                          {"up", 126},
                                                                          {"arrowup", 126},
                                                                          {"pageup", 116},
                                                                          {"page_up", 116},
                                                                          {"pgup", 116},
                                                                          {"pagedown", 121},
                                                                          {"page_down", 121},
                                                                          {"pgdn", 121},
                                                                          {"home", 115},
                                                                          {"end", 119},
                                                                          {"forwarddelete", 117},
                                                                          {"forward_delete", 117},
                                                                          {"fwddelete", 117},
                                                                          {"a", 0},
                                                                          {"b", 11},
                                                                          {"c", 8},
                                                                          {"d", 2},
                                                                          {"e", 14},
                                                                          {"f", 3},
                                                                          {"g", 5},
                                                                          {"h", 4},
                                                                          {"i", 34},
                                                                          {"j", 38},
                                                                          {"k", 40},
                                                                          {"l", 37},
                                                                          {"m", 46},
                                                                          {"n", 45},
                                                                          {"o", 31},
                                                                          {"p", 35},
                                                                          {"q", 12},
                                                                          {"r", 15},
                                                                          {"s", 1},
                                                                          {"t", 17},
                                                                          {"u", 32},
                                                                          {"v", 9},
                                                                          {"w", 13},
                                                                          {"x", 7},
                                                                          {"y", 16},
                                                                          {"z", 6},
                                                                          {"0", 29},
                                                                          {"1", 18},
                                                                          {"2", 19},
                                                                          {"3", 20},
                                                                          {"4", 21},
                                                                          {"5", 23},
                                                                          {"6", 22},
                                                                          {"7", 26},
                                                                          {"8", 28},
                                                                          {"9", 25},
                                                                          {"-", 27},
                                                                          {"=", 24},
                                                                          {"[", 33},
                                                                          {"]", 30},
                                                                          {"\\", 42},
                                                                          {";", 41},
                                                                          {"'", 39},
                                                                          {",", 43},
                                                                          {".", 47},
                                                                          {"/", 44},
                                                                          {"`", 50},
                                                                          {"f1", 122},
                                                                          {"f2", 120},
                                                                          {"f3", 99},
                                                                          {"f4", 118},
                                                                          {"f5", 96},
                                                                          {"f6", 97},
                                                                          {"f7", 98},
                                                                          {"f8", 100},
                                                                          {"f9", 101},
                                                                          {"f10", 109},
                                                                          {"f11", 103},
                                                                          {"f12", 111}};
  return table;
}

// An unsigned 16-bit decimal with an optional sign; "-0" reads as 0.
std::optional<std::uint16_t> parse_key_code(std::string_view s) {
  // The sign is taken off by hand because from_chars accepts no plus, and no minus for an unsigned
  // type. Only one is removed: +-5 leaves -5, which the digit check refuses.
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  // Wider than the result so that values past the range can be seen: 65535 passes, 65536 fits here
  // but fails the comparison, and 4294967296 no longer fits and is reported through ec.
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc{} || end != s.data() + s.size() || value > 65535) return std::nullopt;
  // A minus is tolerated only before zero, so -5 gives nothing where +5 gives 5.
  if (negative && value != 0) return std::nullopt;
  return std::uint16_t(value);
}

}  // namespace

InputResult move_mouse(ax::Platform& p, ax::Point pt) {
  const std::string at = format_point(pt.x, pt.y);
  return run_steps(p, "log: moving mouse to: " + at + "\n",
                   {{ax::MouseMoved{pt}, "mouse move to " + at}},
                   "log: mouse move simulation complete.\n");
}

// No move is posted first; both events carry the position themselves. The point is formatted once,
// so the log and an error name it alike.
InputResult click_mouse(ax::Platform& p, ax::Point pt) {
  const std::string at = format_point(pt.x, pt.y);
  return run_steps(
      p, "log: simulating left click at: " + at + "\n",
      {{ax::MouseButtonEvent{ax::MouseButton::left, true, pt, 1}, "mouse down at " + at},
       {ax::MouseButtonEvent{ax::MouseButton::left, false, pt, 1}, "mouse up at " + at}},
      "log: left click simulation complete.\n");
}

// Posts one press and one release, as the single click does; the 2 in the last field of both
// events tells it apart.
InputResult double_click_mouse(ax::Platform& p, ax::Point pt) {
  const std::string at = format_point(pt.x, pt.y);
  return run_steps(
      p, "log: simulating double-click at: " + at + "\n",
      {{ax::MouseButtonEvent{ax::MouseButton::left, true, pt, 2}, "double click down at " + at},
       {ax::MouseButtonEvent{ax::MouseButton::left, false, pt, 2}, "double click up at " + at}},
      "log: double-click simulation complete.\n");
}

InputResult right_click_mouse(ax::Platform& p, ax::Point pt) {
  const std::string at = format_point(pt.x, pt.y);
  return run_steps(
      p, "log: simulating right-click at: " + at + "\n",
      {{ax::MouseButtonEvent{ax::MouseButton::right, true, pt, 1}, "right mouse down at " + at},
       {ax::MouseButtonEvent{ax::MouseButton::right, false, pt, 1}, "right mouse up at " + at}},
      "log: right-click simulation complete.\n");
}

// Takes the vertical amount before the horizontal one. Both have the same type, so swapped
// arguments would compile without complaint.
InputResult scroll_wheel(ax::Platform& p, ax::Point pt, std::int32_t dy, std::int32_t dx) {
  const std::string at = format_point(pt.x, pt.y);
  p.log.write("log: simulating scroll wheel at: " + at + ", deltaY: " + std::to_string(dy) +
              ", deltaX: " + std::to_string(dx) + "\n");
  auto source = p.input.create_source();
  if (!source) return no_source();
  // Sends the pointer to the point first, since scrolling on macOS goes to what lies under the
  // pointer. If the move fails, no wheel event follows. The pointer is not put back afterwards.
  if (auto r = post_event(p, *source, ax::MouseMoved{pt}, "mouse move for scroll to " + at); !r)
    return r;
  if (auto r = post_event(p, *source, ax::ScrollWheel{pt, dy, dx}, "scroll wheel"); !r) return r;
  p.log.write("log: scroll wheel simulation complete.\n");
  return {};
}

// Sends the flags with both press and release and posts no extra events for the modifier keys, so
// a shortcut costs two events however many modifiers it has. Several modifiers are joined by
// bitwise or before the call; 0 means none.
InputResult press_key(ax::Platform& p, std::uint16_t code, std::uint64_t flags) {
  const std::string what =
      "(code: " + std::to_string(code) + ", flags: " + std::to_string(flags) + ")";
  return run_steps(p, "log: simulating key press: " + what + "\n",
                   {{ax::KeyEvent{code, true, flags, {}}, "key down " + what},
                    {ax::KeyEvent{code, false, flags, {}}, "key up " + what}},
                   "log: key press simulation complete.\n");
}

// Attaches text to key events instead of looking up keys, so characters without an entry in the
// key table can be sent too. An error part of the way through leaves the earlier characters sent.
InputResult write_text(ax::Platform& p, std::string_view text) {
  p.log.write("log: simulating text writing: \"" + std::string(text) +
              "\" (CGEventKeyboardSetUnicodeString)\n");
  // Comes before the source is requested, so empty text succeeds even where no source could be
  // created.
  if (text.empty()) {
    p.log.write("log: text writing skipped (empty string).\n");
    return {};
  }
  auto source = p.input.create_source();
  if (!source) return no_source();
  // Goes by Unicode scalar, not by visible character: an e followed by a combining accent is two
  // scalars and so four events.
  for (char32_t scalar : scalars_of(text)) {
    // A scalar above U+FFFF takes two UTF-16 units, for example D83D DE00 for U+1F600, and both
    // must travel in one event to keep the pair whole.
    std::u16string units = utf16_of_scalar(scalar);
    // Code 0 is also the letter a in the key table; here it only fills the field, and the units
    // carry the character.
    if (auto r = post_event(p, *source, ax::KeyEvent{0, true, 0, units}, "keyboard down"); !r)
      return r;
    if (auto r = post_event(p, *source, ax::KeyEvent{0, false, 0, units}, "keyboard up"); !r)
      return r;
  }
  p.log.write("log: text writing simulation complete.\n");
  return {};
}

// The table comes first, so a single digit means the key with that digit: 5 gives 23, while 05 and
// +5 miss the table and give code 5. The log line is written before parsing, so it appears for a
// valid number such as 200 as well as for an unknown or empty name, which gives nothing.
std::optional<std::uint16_t> map_key_name_to_key_code(ax::Log& log, std::string_view name) {
  const auto& table = key_names();
  if (auto it = table.find(lowercase(name)); it != table.end()) return it->second;
  log.write("log: key '" + std::string(name) +
            "' not explicitly mapped, attempting conversion to CGKeyCode number.\n");
  return parse_key_code(name);
}

// Gives one flag for one name and leaves joining several to the caller. Unlike the key lookup, it
// accepts no number and logs nothing when the name is unknown.
std::optional<std::uint64_t> modifier_flag(std::string_view name) {
  using namespace ax::event_flag;
  static const std::map<std::string, std::uint64_t, std::less<>> table = {
      {"cmd", command},           {"command", command},  {"shift", shift},
      {"ctrl", control},          {"control", control},  {"opt", alternate},
      {"option", alternate},      {"alt", alternate},    {"fn", secondary_fn},
      {"function", secondary_fn}, {"caps", alpha_shift}, {"capslock", alpha_shift}};
  if (auto it = table.find(lowercase(name)); it != table.end()) return it->second;
  return std::nullopt;
}

}  // namespace ulmio::axolin
