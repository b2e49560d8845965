#pragma once
// The accessibility interface: elements of other applications, read and written by their AX
// attribute names ("AXRole", "AXValue", "AXChildren", ...), and their actions ("AXPress").
#include <chrono>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ax/types.h"

namespace ulmio::ax {

class Accessibility {
 public:
  virtual ~Accessibility() = default;

  // True when this process may read and act on other applications. An error text when the
  // accessibility service itself cannot be reached.
  virtual std::expected<bool, std::string> is_process_trusted(bool prompt) = 0;

  // The element of the application with this process id. Always a handle; reads through it fail
  // when no such application exists.
  virtual Element application_element(int pid) = 0;

  // Errors are AX error codes (ax_error), e.g. no_value when the attribute has no value.
  virtual std::expected<AttrValue, int> copy_attribute(Element element, std::string_view name) = 0;
  virtual std::expected<std::int64_t, int> attribute_value_count(Element element,
                                                                 std::string_view name) = 0;
  virtual std::expected<std::vector<Element>, int> attribute_values(Element element,
                                                                    std::string_view name,
                                                                    std::int64_t index,
                                                                    std::int64_t max_values) = 0;
  virtual int set_attribute(Element element, std::string_view name, const AttrValue& value) = 0;
  virtual int perform_action(Element element, std::string_view action) = 0;

  // A hint that these elements, and up to `descendants` of their descendants, are about to be
  // read: a backend may fetch their attributes in one go, spending at most `budget` on it.
  // Reads stay correct without it.
  virtual void prefetch(std::span<const Element> elements, std::chrono::milliseconds budget,
                        std::size_t descendants) {
    (void)elements;
    (void)budget;
    (void)descendants;
  }
};

}  // namespace ulmio::ax
