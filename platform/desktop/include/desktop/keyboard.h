#pragma once
// Typing text into the focused window of the X display through XTest. Characters that the
// keyboard map lacks are typed through a spare key code lent to them; a lent key is lent again
// only once the target has had time to read its last event, and given back after that.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

// What one character of the text becomes: a key symbol to click, or nothing (control
// characters other than tab and line breaks; the "\r" of a "\r\n").
struct KeyStroke {
  unsigned long keysym = 0;
  friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

// The text as key strokes, in order (the keysyms of xdg::xtest::keysym_for_char). Invalid
// UTF-8 bytes count as U+FFFD.
std::vector<KeyStroke> key_strokes(std::string_view utf8);

// Number of Unicode scalar values of a UTF-8 text (invalid bytes count one each).
std::size_t count_chars(std::string_view utf8);

class Keyboard {
 public:
  // Connects to the display named by $DISPLAY and checks the XTest extension.
  static std::expected<std::unique_ptr<Keyboard>, std::string> open();
  ~Keyboard();
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  // Clicks the keys of `utf8` in order. Keys clicked before a failure stay typed.
  std::expected<void, std::string> type_text(std::string_view utf8);

  struct Impl;  // the display connection and the lent keys; opaque outside the keyboard

 private:
  struct Key {};  // only open() constructs
 public:
  Keyboard(Key, std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace desktop
