#pragma once
// The accessibility interface over AT-SPI 2: every element is an object on the accessibility bus
// (bus name and path), read with the bus's own calls. Reads for many elements are sent together
// and their replies collected in one wait, so a large tree costs few round trips and the target
// is never left idle waiting for us.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "atspi_cache.h"
#include "ax/accessibility.h"
#include "dbus_batch.h"

namespace ulmio::ax::atspi {

class AtspiAccessibility final : public Accessibility {
 public:
  // Without the cache every element is read by itself.
  explicit AtspiAccessibility(bool use_cache = true);
  ~AtspiAccessibility() override;

  std::expected<bool, std::string> is_process_trusted(bool prompt) override;
  Element application_element(int pid) override;
  std::expected<AttrValue, int> copy_attribute(Element element, std::string_view name) override;
  std::expected<std::int64_t, int> attribute_value_count(Element element,
                                                         std::string_view name) override;
  std::expected<std::vector<Element>, int> attribute_values(Element element, std::string_view name,
                                                            std::int64_t index,
                                                            std::int64_t max_values) override;
  int set_attribute(Element element, std::string_view name, const AttrValue& value) override;
  int perform_action(Element element, std::string_view action) override;
  void prefetch(std::span<const Element> elements, std::chrono::milliseconds budget,
                std::size_t descendants) override;

  // The applications on the accessibility bus: process id and root object.
  struct RegisteredApp {
    int pid = 0;
    std::string bus;
    std::string path;
  };
  std::vector<RegisteredApp> registered_applications();

 private:
  struct Node;
  class Calls;

  std::expected<DBusConnection*, std::string> connection();
  // The application's own connection when it offers one (skipping the bus daemon), else the bus.
  DBusConnection* connection_for(const std::string& bus);
  // A direct connection to the application at this address, or nullptr (then the bus is used).
  DBusConnection* open_peer(const std::string& bus, const std::string& address);
  dbus::Batch batch(DBusConnection* conn, int timeout_ms = call_timeout_ms) {
    return dbus::Batch(conn, unresponsive_, timeout_ms);
  }
  Node* node(Element e);
  Element element_for(const std::string& bus, const std::string& path, int pid);
  void load(std::span<Node* const> nodes, int timeout_ms = call_timeout_ms,
            std::size_t descendants = 0);
  std::vector<Element> fresh_children(Node& n);
  // Takes what the application's cache says about its elements.
  void apply_cache(const std::vector<CacheItem>& items, int pid);
  void invalidate();
  std::optional<Element> focused_element(Node& app);

  static constexpr int call_timeout_ms = 1500;
  std::optional<std::expected<dbus::ConnectionPtr, std::string>> bus_;
  std::vector<std::unique_ptr<Node>> nodes_;
  std::unordered_map<std::string, Element> by_key_;
  std::unordered_map<int, Element> missing_apps_;
  std::unordered_map<std::uint32_t, std::string> role_names_;   // localized role name per role
  std::unordered_set<std::string> unresponsive_;                // buses that timed out once
  std::unordered_map<std::string, dbus::ConnectionPtr> peers_;  // bus name → direct connection
  std::unordered_set<std::string> without_peer_;
  enum class CacheState { asked, done };
  std::unordered_map<std::string, CacheState> cache_state_;  // per bus
  bool use_cache_;
  std::unordered_set<std::string> asking_peer_;  // address asked for, answer pending
};

}  // namespace ulmio::ax::atspi
