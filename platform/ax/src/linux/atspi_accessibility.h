#pragma once
// The accessibility interface over AT-SPI 2: every element is an object on the accessibility bus
// (bus name and path), read with the bus's own calls. Reads for many elements are sent together
// and their replies collected in one wait, so a large tree costs few round trips.
#include <gio/gio.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ax/accessibility.h"
#include "glib_ptr.h"

namespace ulmio::ax::atspi {

class AtspiAccessibility final : public Accessibility {
 public:
  AtspiAccessibility();
  ~AtspiAccessibility() override;

  std::expected<bool, std::string> is_process_trusted(bool prompt) override;
  Element application_element(int pid) override;
  std::expected<AttrValue, int> copy_attribute(Element element, std::string_view name) override;
  std::expected<std::int64_t, int> attribute_value_count(Element element, std::string_view name) override;
  std::expected<std::vector<Element>, int> attribute_values(Element element, std::string_view name,
                                                            std::int64_t index, std::int64_t max_values) override;
  int set_attribute(Element element, std::string_view name, const AttrValue& value) override;
  int perform_action(Element element, std::string_view action) override;
  void prefetch(std::span<const Element> elements) override;

  // Process ids of the applications on the accessibility bus.
  std::vector<std::pair<int, std::string>> registered_applications();

 private:
  struct Node;
  class Batch;

  std::expected<GDBusConnection*, std::string> connection();
  Node* node(Element e);
  Element element_for(const std::string& bus, const std::string& path, int pid);
  void load(std::span<Node* const> nodes);
  std::vector<Element> fresh_children(Node& n);
  void invalidate();
  std::optional<Element> focused_element(Node& app);

  std::optional<std::expected<glib::ObjectPtr<GDBusConnection>, std::string>> bus_;
  glib::MainContextPtr context_;
  std::vector<std::unique_ptr<Node>> nodes_;
  std::unordered_map<std::string, Element> by_key_;
  std::unordered_map<int, Element> missing_apps_;
  std::unordered_map<std::uint32_t, std::string> role_names_;  // localized role name per role
  std::unordered_map<std::string, bool> unresponsive_;         // bus name → timed out once
};

}  // namespace ulmio::ax::atspi
