#pragma once
// Calls on a D-Bus connection that are sent together and whose replies are collected in one
// wait. libdbus is used directly: a traversal makes thousands of small calls, and its per-call
// cost is far below that of the GLib bindings.
#include <dbus/dbus.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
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
std::optional<ObjectRef> read_ref(DBusMessage* m);                          // (so)
std::optional<ObjectRef> read_variant_ref(DBusMessage* m);                  // v holding (so)
std::optional<double> read_variant_double(DBusMessage* m);                  // v holding d
std::optional<std::vector<ObjectRef>> read_refs(DBusMessage* m);            // a(so)
std::optional<std::uint64_t> read_states(DBusMessage* m);                   // au, two words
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
  // Every call is answered within timeout_ms of its sending, and not after `deadline`.
  Batch(DBusConnection* conn, std::unordered_set<std::string>& unresponsive, int timeout_ms,
        std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt)
      : conn_(conn), unresponsive_(unresponsive), timeout_ms_(timeout_ms), deadline_(deadline) {}
  ~Batch();
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

  // Takes the message (built with `method_call`) and sends it.
  void send(MessagePtr message, Handler handler);
  void wait();
  int pending() const { return pending_; }

 private:
  struct Pending;
  static void done(DBusPendingCall* call, void* data);
  DBusConnection* conn_;
  std::unordered_set<std::string>& unresponsive_;
  int timeout_ms_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  int pending_ = 0;
  // Calls still out, with their data. libdbus fires call time-outs only inside a main loop,
  // so `wait` enforces them itself.
  std::unordered_map<DBusPendingCall*, Pending*> calls_;
  // Calls in the order sent, which is also the order of their deadlines; answered ones are
  // skipped when they reach the front.
  struct Sent {
    std::chrono::steady_clock::time_point deadline;
    std::uint64_t serial;
    DBusPendingCall* call;
  };
  std::deque<Sent> sent_;
  std::uint64_t next_serial_ = 0;
};

MessagePtr method_call(const std::string& bus, const std::string& path, const char* iface,
                       const char* method);
void append_string(DBusMessage* m, const char* s);
void append_i32(DBusMessage* m, std::int32_t v);
void append_u32(DBusMessage* m, std::uint32_t v);
// Arguments of Collection.GetMatches: every element in one of these states, in tree order.
void append_state_match(DBusMessage* m, std::uint64_t states, std::int32_t count);

bool is_missing_method(std::string_view error);
bool is_timeout(std::string_view error);

}  // namespace ulmio::ax::dbus
