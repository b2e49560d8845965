/*
 * Builds D-Bus calls, sends them without blocking, and hands each reply to a handler while
 * Batch::wait drives the connection. The readers turn a reply into plain values that no longer
 * depend on the message, and answer nullopt for a null message or an unexpected type. A call
 * leaves the batch either through done, when libdbus delivers a reply, or through wait, when its
 * deadline passes. Targets that time out go into a set owned by the caller, and later sends to
 * them fail at once. Handlers may send further calls, which the same wait then collects too.
 */
#include <algorithm>
#include <array>
#include <chrono>
#include <expected>

#include "dbus_batch.h"

namespace ulmio::ax::dbus {
namespace {

// False for a null message and for one without arguments, so the readers can be given the null
// reply of a failed call.
bool first(DBusMessage* m, DBusMessageIter* it) { return m && dbus_message_iter_init(m, it); }

// Steps only through its own sub-iterator; the caller's iterator stays on the struct, and a loop
// over an array must advance it itself.
std::optional<ObjectRef> ref_at(DBusMessageIter* it) {
  if (dbus_message_iter_get_arg_type(it) != DBUS_TYPE_STRUCT) return std::nullopt;
  DBusMessageIter s;
  dbus_message_iter_recurse(it, &s);
  if (dbus_message_iter_get_arg_type(&s) != DBUS_TYPE_STRING) return std::nullopt;
  const char* bus = nullptr;
  dbus_message_iter_get_basic(&s, &bus);
  dbus_message_iter_next(&s);
  if (dbus_message_iter_get_arg_type(&s) != DBUS_TYPE_OBJECT_PATH) return std::nullopt;
  const char* path = nullptr;
  dbus_message_iter_get_basic(&s, &path);
  // libdbus lends pointers into the message; building the pair copies both strings, so the result
  // outlives the reply.
  return ObjectRef{bus, path};
}

// T must be the libdbus type that belongs to `type`, because the value is written raw through the
// pointer: a D-Bus boolean fills a four-byte dbus_bool_t and would overrun a bool. For strings the
// result is a pointer owned by the message, which callers copy before the message goes.
template <class T>
std::optional<T> basic(DBusMessage* m, int type) {
  DBusMessageIter it;
  if (!first(m, &it) || dbus_message_iter_get_arg_type(&it) != type) return std::nullopt;
  T v{};
  dbus_message_iter_get_basic(&it, &v);
  return v;
}

// On success `inner` stands on the value inside the variant; its type is still unchecked.
bool variant_of(DBusMessage* m, DBusMessageIter* inner) {
  DBusMessageIter it;
  if (!first(m, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_VARIANT) return false;
  dbus_message_iter_recurse(&it, inner);
  return true;
}

}  // namespace

std::expected<ConnectionPtr, std::string> open_bus(const std::string& address) {
  DBusError err;
  dbus_error_init(&err);
  DBusConnection* raw = dbus_connection_open_private(address.c_str(), &err);
  if (!raw) {
    std::string message = err.message ? err.message : "cannot connect";
    dbus_error_free(&err);
    return std::unexpected(message);
  }
  // From here the connection is owned, so a failed registration closes and releases it on return.
  ConnectionPtr conn(raw);
  // With this flag on, libdbus would end the whole process when the bus goes away.
  dbus_connection_set_exit_on_disconnect(raw, FALSE);
  if (!dbus_bus_register(raw, &err)) {
    std::string message = err.message ? err.message : "cannot register on the bus";
    dbus_error_free(&err);
    return std::unexpected(message);
  }
  return conn;
}

std::optional<std::uint32_t> read_u32(DBusMessage* m) {
  return basic<dbus_uint32_t>(m, DBUS_TYPE_UINT32);
}
std::optional<std::int32_t> read_i32(DBusMessage* m) {
  return basic<dbus_int32_t>(m, DBUS_TYPE_INT32);
}
std::optional<bool> read_bool(DBusMessage* m) {
  auto v = basic<dbus_bool_t>(m, DBUS_TYPE_BOOLEAN);
  if (!v) return std::nullopt;
  return *v != 0;
}
std::optional<std::string> read_string(DBusMessage* m) {
  auto v = basic<const char*>(m, DBUS_TYPE_STRING);
  if (!v || !*v) return std::nullopt;
  return std::string(*v);
}

std::optional<std::string> basic_string(DBusMessage* m) {
  auto v = basic<const char*>(m, DBUS_TYPE_STRING);
  if (!v) return std::nullopt;
  return std::string(*v ? *v : "");
}

std::optional<ObjectRef> read_ref(DBusMessage* m) {
  DBusMessageIter it;
  if (!first(m, &it)) return std::nullopt;
  return ref_at(&it);
}

std::optional<ObjectRef> read_variant_ref(DBusMessage* m) {
  DBusMessageIter inner;
  if (!variant_of(m, &inner)) return std::nullopt;
  return ref_at(&inner);
}

std::optional<double> read_variant_double(DBusMessage* m) {
  DBusMessageIter inner;
  if (!variant_of(m, &inner) || dbus_message_iter_get_arg_type(&inner) != DBUS_TYPE_DOUBLE)
    return std::nullopt;
  double v = 0;
  dbus_message_iter_get_basic(&inner, &v);
  return v;
}

// An empty array gives an empty vector, which callers can tell from nullopt for a wrong reply.
// Entries that are not a bus name and path are left out, so the result can be shorter than the
// array.
std::optional<std::vector<ObjectRef>> read_refs(DBusMessage* m) {
  DBusMessageIter it, arr;
  if (!first(m, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY) return std::nullopt;
  dbus_message_iter_recurse(&it, &arr);
  std::vector<ObjectRef> out;
  while (dbus_message_iter_get_arg_type(&arr) == DBUS_TYPE_STRUCT) {
    if (auto r = ref_at(&arr)) out.push_back(std::move(*r));
    dbus_message_iter_next(&arr);
  }
  return out;
}

// The low word comes first: words 0x100 and 0x2 give 0x200000100. A missing second word leaves the
// upper 32 bits clear, and words after the second are ignored.
std::optional<std::uint64_t> read_states(DBusMessage* m) {
  DBusMessageIter it, arr;
  if (!first(m, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY) return std::nullopt;
  dbus_message_iter_recurse(&it, &arr);
  std::uint64_t states = 0;
  for (int word = 0; word < 2 && dbus_message_iter_get_arg_type(&arr) == DBUS_TYPE_UINT32; ++word) {
    dbus_uint32_t v = 0;
    dbus_message_iter_get_basic(&arr, &v);
    // Widened before the shift, as shifting a 32-bit value by 32 would be undefined.
    states |= std::uint64_t(v) << (32 * word);
    dbus_message_iter_next(&arr);
  }
  return states;
}

// Keeps only the first string of each struct. A struct that does not start with a string still
// adds an empty name, so positions in the result match positions in the reply.
std::optional<std::vector<std::string>> read_action_names(DBusMessage* m) {
  DBusMessageIter it, arr;
  if (!first(m, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY) return std::nullopt;
  dbus_message_iter_recurse(&it, &arr);
  std::vector<std::string> out;
  while (dbus_message_iter_get_arg_type(&arr) == DBUS_TYPE_STRUCT) {
    DBusMessageIter s;
    dbus_message_iter_recurse(&arr, &s);
    const char* name = "";
    if (dbus_message_iter_get_arg_type(&s) == DBUS_TYPE_STRING)
      dbus_message_iter_get_basic(&s, &name);
    out.emplace_back(name);
    dbus_message_iter_next(&arr);
  }
  return out;
}

// All four numbers or nothing: a short struct or another field type gives nullopt, not a partly
// filled rectangle.
std::optional<std::array<std::int32_t, 4>> read_extents(DBusMessage* m) {
  DBusMessageIter it, s;
  if (!first(m, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRUCT)
    return std::nullopt;
  dbus_message_iter_recurse(&it, &s);
  std::array<std::int32_t, 4> v{};
  for (auto& x : v) {
    if (dbus_message_iter_get_arg_type(&s) != DBUS_TYPE_INT32) return std::nullopt;
    dbus_int32_t i = 0;
    dbus_message_iter_get_basic(&s, &i);
    x = i;
    dbus_message_iter_next(&s);
  }
  return v;
}

// Properties that are absent, unknown or of another type are passed over and keep their defaults,
// so a child_count of 0 can also mean that no count was sent.
std::optional<AccessibleProperties> read_accessible_properties(DBusMessage* m) {
  DBusMessageIter it, arr;
  if (!first(m, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY) return std::nullopt;
  dbus_message_iter_recurse(&it, &arr);
  AccessibleProperties p;
  while (dbus_message_iter_get_arg_type(&arr) == DBUS_TYPE_DICT_ENTRY) {
    DBusMessageIter entry, value;
    dbus_message_iter_recurse(&arr, &entry);
    const char* key = "";
    dbus_message_iter_get_basic(&entry, &key);
    dbus_message_iter_next(&entry);
    dbus_message_iter_recurse(&entry, &value);
    std::string_view k = key;
    int type = dbus_message_iter_get_arg_type(&value);
    if ((k == "Name" || k == "Description") && type == DBUS_TYPE_STRING) {
      const char* s = "";
      dbus_message_iter_get_basic(&value, &s);
      (k == "Name" ? p.name : p.description) = s;
    } else if (k == "ChildCount" && type == DBUS_TYPE_INT32) {
      dbus_int32_t n = 0;
      dbus_message_iter_get_basic(&value, &n);
      p.child_count = n;
    }
    dbus_message_iter_next(&arr);
  }
  return p;
}

// Auto-start is off so that asking a name nobody owns does not make the bus launch a service. The
// result is null if the message cannot be created, which Batch::send reports as a failed call.
MessagePtr method_call(const std::string& bus, const std::string& path, const char* iface,
                       const char* method) {
  MessagePtr m(dbus_message_new_method_call(bus.c_str(), path.c_str(), iface, method));
  if (m) dbus_message_set_auto_start(m.get(), FALSE);
  return m;
}

void append_string(DBusMessage* m, const char* s) {
  dbus_message_append_args(m, DBUS_TYPE_STRING, &s, DBUS_TYPE_INVALID);
}
void append_i32(DBusMessage* m, std::int32_t v) {
  dbus_int32_t x = v;
  dbus_message_append_args(m, DBUS_TYPE_INT32, &x, DBUS_TYPE_INVALID);
}
void append_u32(DBusMessage* m, std::uint32_t v) {
  dbus_uint32_t x = v;
  dbus_message_append_args(m, DBUS_TYPE_UINT32, &x, DBUS_TYPE_INVALID);
}

// Appends the rule struct (aiia{ss}iaiiasib) and then u, i and b. Inside the rule each list is
// followed by its match type; only the first list, the states, has content, but the empty ones
// must still be written to keep the signature. A container has to be closed before its parent is
// written to again.
void append_state_match(DBusMessage* m, std::uint64_t states, std::int32_t count) {
  constexpr dbus_int32_t match_all = 1;
  DBusMessageIter it, rule, arr, dict;
  dbus_message_iter_init_append(m, &it);
  dbus_message_iter_open_container(&it, DBUS_TYPE_STRUCT, nullptr, &rule);
  dbus_message_iter_open_container(&rule, DBUS_TYPE_ARRAY, "i", &arr);
  for (int word = 0; word < 2; ++word) {
    // The protocol wants signed words here, while read_states reads unsigned ones; the casts keep
    // the bits. States with only bit 33 set become the words 0 and 2.
    dbus_int32_t w = dbus_int32_t(std::uint32_t(states >> (32 * word)));
    dbus_message_iter_append_basic(&arr, DBUS_TYPE_INT32, &w);
  }
  dbus_message_iter_close_container(&rule, &arr);
  dbus_message_iter_append_basic(&rule, DBUS_TYPE_INT32, &match_all);
  dbus_message_iter_open_container(&rule, DBUS_TYPE_ARRAY, "{ss}", &dict);
  dbus_message_iter_close_container(&rule, &dict);
  dbus_message_iter_append_basic(&rule, DBUS_TYPE_INT32, &match_all);
  dbus_message_iter_open_container(&rule, DBUS_TYPE_ARRAY, "i", &arr);
  dbus_message_iter_close_container(&rule, &arr);
  dbus_message_iter_append_basic(&rule, DBUS_TYPE_INT32, &match_all);
  dbus_message_iter_open_container(&rule, DBUS_TYPE_ARRAY, "s", &arr);
  dbus_message_iter_close_container(&rule, &arr);
  dbus_message_iter_append_basic(&rule, DBUS_TYPE_INT32, &match_all);
  dbus_bool_t invert = FALSE;
  dbus_message_iter_append_basic(&rule, DBUS_TYPE_BOOLEAN, &invert);
  dbus_message_iter_close_container(&it, &rule);
  dbus_uint32_t canonical = 1;
  dbus_bool_t traverse = TRUE;
  dbus_int32_t n = count;
  dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &canonical);
  dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &n);
  dbus_message_iter_append_basic(&it, DBUS_TYPE_BOOLEAN, &traverse);
}

// These errors mean that something answered but lacks the thing asked for, so they do not mark a
// bus as unresponsive.
bool is_missing_method(std::string_view e) {
  return e == DBUS_ERROR_UNKNOWN_METHOD || e == DBUS_ERROR_UNKNOWN_INTERFACE ||
         e == DBUS_ERROR_UNKNOWN_OBJECT || e == DBUS_ERROR_UNKNOWN_PROPERTY;
}

// The errors for which `done` stops further calls to a bus.
bool is_timeout(std::string_view e) {
  return e == DBUS_ERROR_NO_REPLY || e == DBUS_ERROR_TIMEOUT || e == DBUS_ERROR_TIMED_OUT;
}

// Once the notify is set, libdbus owns this object and deletes it together with the pending call.
struct Batch::Pending {
  Batch* batch;
  Handler handler;
  std::string bus;
  std::chrono::steady_clock::time_point deadline;
  std::uint64_t serial;
};

// Waiting first lets the handlers run while the batch still exists.
Batch::~Batch() {
  wait();
  // Calls that can no longer complete (the connection is gone) are dropped without their handlers.
  for (auto [c, p] : calls_) {
    dbus_pending_call_cancel(c);
    dbus_pending_call_unref(c);
  }
}

// The handler can run before this returns: the failure paths call it directly, so a caller must
// have ready whatever the handler uses.
void Batch::send(MessagePtr message, Handler handler) {
  const char* dest = message ? dbus_message_get_destination(message.get()) : nullptr;
  std::string bus = dest ? dest : "";
  DBusPendingCall* call = nullptr;
  if (deadline_ && std::chrono::steady_clock::now() >= *deadline_) {
    handler(nullptr, DBUS_ERROR_TIMEOUT);  // out of time; the target itself may be fine
    return;
  }
  // A dead connection can make libdbus report success yet leave `call` null, hence the last test.
  if (!message || unresponsive_.contains(bus) || !dbus_connection_get_is_connected(conn_) ||
      !dbus_connection_send_with_reply(conn_, message.get(), &call, timeout_ms_) || !call) {
    handler(nullptr, DBUS_ERROR_NO_REPLY);
    return;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms_);
  // With a time-out of 500 ms and 200 ms left until the batch's deadline, the call gets 200 ms.
  if (deadline_) deadline = std::min(deadline, *deadline_);
  auto* p = new Pending{this, std::move(handler), std::move(bus), deadline, next_serial_++};
  ++pending_;
  calls_.emplace(call, p);
  sent_.push_back({deadline, p->serial, call});
  if (!dbus_pending_call_set_notify(call, &Batch::done, p,
                                    [](void* d) { delete static_cast<Pending*>(d); })) {
    --pending_;
    calls_.erase(call);
    dbus_pending_call_cancel(call);
    dbus_pending_call_unref(call);
    delete p;
  }
}

// Runs inside libdbus dispatch, once the reply is there. The call is taken off the books before
// its handler runs, so sends made by the handler count correctly.
void Batch::done(DBusPendingCall* call, void* data) {
  auto* p = static_cast<Pending*>(data);
  Batch* b = p->batch;
  MessagePtr reply(dbus_pending_call_steal_reply(call));
  --b->pending_;
  b->calls_.erase(call);
  // Gives up the reference obtained in `send`; libdbus holds its own while it notifies, so `p`
  // lasts until the handler is done.
  dbus_pending_call_unref(call);
  std::string_view error;
  if (reply && dbus_message_get_type(reply.get()) == DBUS_MESSAGE_TYPE_ERROR) {
    const char* name = dbus_message_get_error_name(reply.get());
    error = name ? name : DBUS_ERROR_FAILED;
  } else if (!reply) {
    error = DBUS_ERROR_NO_REPLY;
  }
  if (is_timeout(error)) b->unresponsive_.insert(p->bus);
  try {
    // `error` may point into the reply, so a handler that wants to keep the name must copy it.
    p->handler(error.empty() ? reply.get() : nullptr, error);
  } catch (...) {
    // Nothing may unwind through libdbus; the value simply stays unknown.
  }
}

// Alternates between failing overdue calls and dispatching replies, until nothing is pending or
// the connection is lost. Calls left after a loss stay in calls_ for the destructor.
void Batch::wait() {
  using clock = std::chrono::steady_clock;
  while (pending_ > 0 && dbus_connection_get_is_connected(conn_)) {
    auto now = clock::now();
    auto next = now + std::chrono::milliseconds(100);
    // Overdue calls are collected first and handled afterwards, because their handlers may send
    // and so change sent_ and calls_.
    std::vector<std::pair<DBusPendingCall*, Pending*>> overdue;
    while (!sent_.empty()) {
      const Sent& front = sent_.front();
      auto it = calls_.find(front.call);
      // libdbus may reuse the address of a freed call for a newer one; the serial tells them
      // apart.
      if (it == calls_.end() || it->second->serial != front.serial) {
        sent_.pop_front();  // answered already
        continue;
      }
      // Later entries are due no earlier, so the first one still in time sets the sleep: due in 30
      // ms, it shortens the usual 100 ms to 30.
      if (front.deadline > now) {
        next = std::min(next, front.deadline);
        break;
      }
      overdue.emplace_back(it->first, it->second);
      sent_.pop_front();
    }
    for (auto [c, p] : overdue) {
      calls_.erase(c);
      --pending_;
      // Past its own time-out the target is not answering; past the deadline only time ran out.
      if (!deadline_ || p->deadline < *deadline_) unresponsive_.insert(p->bus);
      try {
        p->handler(nullptr, DBUS_ERROR_NO_REPLY);
      } catch (...) {
      }
      // Cancelled only after the handler has run, since the handler lives in `p`.
      dbus_pending_call_cancel(c);  // frees p through the notify's free function
      dbus_pending_call_unref(c);
    }
    if (pending_ == 0) break;
    // Handlers may have used up the time, making this negative, and libdbus takes -1 as waiting
    // without limit. The clamp turns both -5 and 0 into 1 ms.
    auto wait_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(next - clock::now()).count();
    dbus_connection_read_write_dispatch(conn_, int(std::clamp<long long>(wait_ms, 1, 100)));
  }
}

}  // namespace ulmio::ax::dbus
