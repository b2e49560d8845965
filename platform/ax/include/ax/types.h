#pragma once
// Value types of the accessibility layer: screen geometry, element handles, attribute values and
// the AX error codes that failures carry.
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace ulmio::ax {

// Global screen points, origin at the top left of the screen.
struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  Point origin;
  Size size;
  // Containment as the platform's rectangle test: left and top edges inside, right and bottom
  // edges outside; an empty or non-number rectangle contains nothing.
  bool contains(Point p) const {
    return size.width > 0 && size.height > 0 && p.x >= origin.x && p.y >= origin.y &&
           p.x < origin.x + size.width && p.y < origin.y + size.height;
  }
};

// Handle of one accessibility element, valid for the backend that issued it. Equal handles name
// the same element, so handles can be kept in sets.
struct Element {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const Element&) const = default;
};

struct ElementHash {
  std::size_t operator()(Element e) const noexcept { return std::hash<std::uint64_t>{}(e.id); }
};

// One attribute value, in the kinds the AX attributes use.
using AttrValue =
    std::variant<std::string, double, bool, Element, std::vector<Element>, Point, Size>;

// AX error codes; failures are reported with these numbers.
namespace ax_error {
inline constexpr int success = 0;
inline constexpr int failure = -25200;
inline constexpr int illegal_argument = -25201;
inline constexpr int invalid_element = -25202;
inline constexpr int cannot_complete = -25204;
inline constexpr int attribute_unsupported = -25205;
inline constexpr int action_unsupported = -25206;
inline constexpr int api_disabled = -25211;
inline constexpr int no_value = -25212;
}  // namespace ax_error

}  // namespace ulmio::ax
