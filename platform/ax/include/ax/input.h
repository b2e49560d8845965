#pragma once
// Posting synthesised input. Events carry what the caller means (a left-button double click, a
// key with modifier flags, a piece of text); the backend turns them into what its display needs.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "ax/types.h"

namespace ulmio::ax {

enum class MouseButton { left, right };

// Event flag bits, in the values of the platform's event-flag mask.
namespace event_flag {
inline constexpr std::uint64_t alpha_shift = 0x10000;
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t alternate = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
inline constexpr std::uint64_t secondary_fn = 0x800000;
}  // namespace event_flag

struct MouseMoved {
  Point at;
  bool operator==(const MouseMoved&) const = default;
};
struct MouseButtonEvent {
  MouseButton button = MouseButton::left;
  bool down = true;
  Point at;
  int click_state = 1;  // 2 for the second click of a double click
  bool operator==(const MouseButtonEvent&) const = default;
};
struct ScrollWheel {
  Point at;
  std::int32_t delta_y = 0;  // lines; positive scrolls up
  std::int32_t delta_x = 0;  // lines; positive scrolls left
  bool operator==(const ScrollWheel&) const = default;
};
// A key event for a virtual key code (macOS numbering), or, when `text` is not empty, a key event
// that types these UTF-16 code units whatever the key code.
struct KeyEvent {
  std::uint16_t key_code = 0;
  bool down = true;
  std::uint64_t flags = 0;
  std::u16string text;
  bool operator==(const KeyEvent&) const = default;
};

using InputEvent = std::variant<MouseMoved, MouseButtonEvent, ScrollWheel, KeyEvent>;

// One source of events, created per operation; closing it undoes temporary changes (key remaps).
class EventSource {
 public:
  virtual ~EventSource() = default;
  // False when the event cannot be created (e.g. a key code with no key on this display).
  virtual bool can_create(const InputEvent& event) = 0;
  virtual void post(const InputEvent& event) = 0;
};

class InputPoster {
 public:
  virtual ~InputPoster() = default;
  // Nullptr when no source can be made (e.g. no display).
  virtual std::unique_ptr<EventSource> create_source() = 0;
};

}  // namespace ulmio::ax
