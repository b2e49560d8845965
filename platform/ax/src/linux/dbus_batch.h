#pragma once
// Calls on a D-Bus connection that are sent together and whose replies are collected in one
// wait. libdbus is used directly: a traversal makes thousands of small calls, and its per-call
// cost is far below that of the GLib bindings.
#include <dbus/dbus.h>

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace ulmio::ax::dbus {

struct ConnectionClose {
  void operator()(DBusConnection* c) const {
    dbus_connection_close(c);
    dbus_connection_unref(c);
  }
};
using ConnectionPtr = std::unique_ptr<DBusConnection, ConnectionClose>;

struct MessageUnref {
  void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using MessagePtr = std::unique_ptr<DBusMessage, MessageUnref>;

// A private connection to the bus at this address, registered on it; or the failure.
std::expected<ConnectionPtr, std::string> open_bus(const std::string& address);

using ObjectRef = std::pair<std::string, std::string>;  // bus name, object path

// Readers of a reply's first argument; nullopt when it has another type.
std::optional<std::uint32_t> read_u32(DBusMessage* m);
std::optional<std::int32_t> read_i32(DBusMessage* m);
std::optional<bool> read_bool(DBusMessage* m);
// A non-empty string.
std::optional<std::string> read_string(DBusMessage* m);
// Any string, also an empty one.
std::optional<std::string> basic_string(DBusMessage* m);
std::optional<ObjectRef> read_ref(DBusMessage* m);                 // (so)
std::optional<ObjectRef> read_variant_ref(DBusMessage* m);         // v holding (so)
std::optional<double> read_variant_double(DBusMessage* m);         // v holding d
std::optional<std::vector<ObjectRef>> read_refs(DBusMessage* m);   // a(so)
std::optional<std::uint64_t> read_states(DBusMessage* m);          // au, two words
std::optional<std::vector<std::string>> read_action_names(DBusMessage* m);  // a(sss)
std::optional<std::array<std::int32_t, 4>> read_extents(DBusMessage* m);    // (iiii)
struct AccessibleProperties {
  std::string name;
  std::string description;
  std::int32_t child_count = 0;
};
std::optional<AccessibleProperties> read_accessible_properties(DBusMessage* m);  // a{sv}

class Batch {
 public:
  // reply is null on failure; error is the D-Bus error name then.
  using Handler = std::function<void(DBusMessage* reply, std::string_view error)>;

  // Buses that stopped answering in this run are not asked again, so time caps hold.
  Batch(DBusConnection* conn, std::unordered_set<std::string>& unresponsive, int timeout_ms)
      : conn_(conn), unresponsive_(unresponsive), timeout_ms_(timeout_ms) {}
  ~Batch();
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

  // Takes the message (built with `method_call`) and sends it.
  void send(MessagePtr message, Handler handler);
  void wait();

 private:
  struct Pending;
  static void done(DBusPendingCall* call, void* data);
  DBusConnection* conn_;
  std::unordered_set<std::string>& unresponsive_;
  int timeout_ms_;
  int pending_ = 0;
  // Calls still out, with their data. libdbus fires call time-outs only inside a main loop,
  // so `wait` enforces them itself.
  std::unordered_map<DBusPendingCall*, Pending*> calls_;
};

MessagePtr method_call(const std::string& bus, const std::string& path, const char* iface, const char* method);
void append_string(DBusMessage* m, const char* s);
void append_i32(DBusMessage* m, std::int32_t v);
void append_u32(DBusMessage* m, std::uint32_t v);
// Arguments of Collection.GetMatches: every element in one of these states, in tree order.
void append_state_match(DBusMessage* m, std::uint64_t states, std::int32_t count);

bool is_missing_method(std::string_view error);
bool is_timeout(std::string_view error);

}  // namespace ulmio::ax::dbus
