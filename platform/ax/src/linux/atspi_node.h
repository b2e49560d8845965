#pragma once
// What the units of the AT-SPI accessibility backend share: an element as the backend knows
// it, and the calls that gather replies from several applications in one wait.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "atspi_accessibility.h"

namespace ulmio::ax::atspi {

inline constexpr const char* accessible_iface = "org.a11y.atspi.Accessible";
inline constexpr const char* properties_iface = "org.freedesktop.DBus.Properties";
inline constexpr const char* root_path = "/org/a11y/atspi/accessible/root";
inline constexpr const char* null_path = "/org/a11y/atspi/null";
inline constexpr std::int32_t ranged_children = 200;  // more than this are fetched one by one

struct AtspiAccessibility::Node {
  std::string bus;
  std::string path;
  int pid = 0;
  bool is_app = false;
  bool missing = false;

  bool loaded = false;
  bool failed = false;
  std::uint32_t role = 0;
  std::uint64_t states = 0;
  std::string name;
  std::string description;
  std::int32_t child_count = 0;
  std::string_view ax_role = "AXUnknown";
  std::optional<Rect> extents;
  std::optional<std::string> text;
  std::optional<double> value;
  std::vector<Element> children;
  bool children_complete = false;
  bool cached = false;  // role, states, texts and child count came from the application's cache
  bool awaiting_cache = false;
};

// Calls to elements of possibly several applications, each on its application's connection;
// the destructor waits for every reply.
class AtspiAccessibility::Calls {
 public:
  Calls(AtspiAccessibility& owner, int timeout_ms,
        std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt)
      : owner_(owner), timeout_ms_(timeout_ms), deadline_(deadline) {}
  ~Calls() { wait(); }
  // Replies may send further calls, also on new connections: wait until all are answered.
  void wait() {
    waiting_ = true;
    bool busy = true;
    while (busy) {
      busy = false;
      for (std::size_t i = 0; i < batches_.size(); ++i) {
        batches_[i].second->wait();
        busy = busy || batches_[i].second->pending() > 0;
      }
      for (const auto& entry : batches_) busy = busy || entry.second->pending() > 0;
    }
    waiting_ = false;
  }
  Calls(const Calls&) = delete;
  Calls& operator=(const Calls&) = delete;

  void send(dbus::MessagePtr message, dbus::Batch::Handler handler) {
    const char* dest = message ? dbus_message_get_destination(message.get()) : nullptr;
    std::string bus = dest ? dest : "";
    // Inside a reply handler a connection is being dispatched: asking for a peer address there
    // would wait on that same dispatch. Use the bus meanwhile and ask without waiting.
    DBusConnection* conn = waiting_ ? known_connection(bus) : owner_.connection_for(bus);
    if (!conn) {
      handler(nullptr, DBUS_ERROR_DISCONNECTED);
      return;
    }
    batch_for(conn).send(std::move(message), std::move(handler));
  }

 private:
  dbus::Batch& batch_for(DBusConnection* conn) {
    for (auto& [c, batch] : batches_)
      if (c == conn) return *batch;
    batches_.emplace_back(
        conn, std::make_unique<dbus::Batch>(conn, owner_.unresponsive_, timeout_ms_, deadline_));
    return *batches_.back().second;
  }

  // The application's own connection when known, else the bus; an unknown application's
  // address is asked for on the way.
  DBusConnection* known_connection(const std::string& bus) {
    auto main = owner_.connection();
    if (!main) return nullptr;
    if (bus.empty() || owner_.without_peer_.contains(bus)) return *main;
    if (auto it = owner_.peers_.find(bus); it != owner_.peers_.end())
      return dbus_connection_get_is_connected(it->second.get()) ? it->second.get() : *main;
    if (owner_.asking_peer_.insert(bus).second) {
      AtspiAccessibility* owner = &owner_;
      batch_for(*main).send(dbus::method_call(bus, root_path, "org.a11y.atspi.Application",
                                              "GetApplicationBusAddress"),
                            [owner, bus](DBusMessage* r, std::string_view) {
                              owner->asking_peer_.erase(bus);
                              if (auto address = dbus::read_string(r))
                                owner->open_peer(bus, *address);
                              else
                                owner->without_peer_.insert(bus);
                            });
    }
    return *main;
  }

  bool waiting_ = false;
  AtspiAccessibility& owner_;
  int timeout_ms_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  std::vector<std::pair<DBusConnection*, std::unique_ptr<dbus::Batch>>> batches_;
};

}  // namespace ulmio::ax::atspi
