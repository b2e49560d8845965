/*
 * Turns a GetItems reply into CacheItems by walking it with D-Bus iterators. The small readers
 * each check the type under the iterator, take the value and step on, so they must be called in
 * the order of the reply's signature. The first mismatch travels up as false and rejects the whole
 * reply.
 */
#include "atspi_cache.h"

namespace ulmio::ax::atspi {
namespace {

// Reads a (bus name, path) pair. The outer iterator moves on only after both parts were read.
bool read_ref(DBusMessageIter* it, dbus::ObjectRef& out) {
  if (dbus_message_iter_get_arg_type(it) != DBUS_TYPE_STRUCT) return false;
  DBusMessageIter s;
  dbus_message_iter_recurse(it, &s);
  if (dbus_message_iter_get_arg_type(&s) != DBUS_TYPE_STRING) return false;
  const char* bus = nullptr;
  dbus_message_iter_get_basic(&s, &bus);
  dbus_message_iter_next(&s);
  if (dbus_message_iter_get_arg_type(&s) != DBUS_TYPE_OBJECT_PATH) return false;
  const char* path = nullptr;
  dbus_message_iter_get_basic(&s, &path);
  out = {bus, path};
  dbus_message_iter_next(it);
  return true;
}

template <class T>
bool read_basic(DBusMessageIter* it, int type, T& out) {
  // The width of T must match the D-Bus type, as libdbus writes the raw value straight into out.
  if (dbus_message_iter_get_arg_type(it) != type) return false;
  dbus_message_iter_get_basic(it, &out);
  dbus_message_iter_next(it);
  return true;
}

bool read_string(DBusMessageIter* it, std::string& out) {
  const char* s = nullptr;
  if (!read_basic(it, DBUS_TYPE_STRING, s)) return false;
  out = s ? s : "";
  return true;
}

bool read_item(DBusMessageIter* item, CacheItem& out) {
  DBusMessageIter f;
  dbus_message_iter_recurse(item, &f);
  // Read only to step over it; the application's reference is not kept.
  dbus::ObjectRef app;
  dbus_int32_t index = 0, count = 0;
  dbus_uint32_t role = 0;
  if (!read_ref(&f, out.self) || !read_ref(&f, app) || !read_ref(&f, out.parent) ||
      !read_basic(&f, DBUS_TYPE_INT32, index) || !read_basic(&f, DBUS_TYPE_INT32, count))
    return false;
  if (dbus_message_iter_get_arg_type(&f) != DBUS_TYPE_ARRAY) return false;
  dbus_message_iter_next(&f);  // the interfaces
  if (!read_string(&f, out.name) || !read_basic(&f, DBUS_TYPE_UINT32, role) ||
      !read_string(&f, out.description))
    return false;
  if (dbus_message_iter_get_arg_type(&f) != DBUS_TYPE_ARRAY) return false;
  DBusMessageIter words;
  dbus_message_iter_recurse(&f, &words);
  out.states = 0;
  for (int word = 0; word < 2 && dbus_message_iter_get_arg_type(&words) == DBUS_TYPE_UINT32;
       ++word) {
    dbus_uint32_t v = 0;
    dbus_message_iter_get_basic(&words, &v);
    // The first word holds the low bits: bit 3 of the second word becomes state 35. The cast comes
    // before the shift, since shifting a 32-bit value by 32 is undefined.
    out.states |= std::uint64_t(v) << (32 * word);
    dbus_message_iter_next(&words);
  }
  out.index_in_parent = index;
  out.child_count = count;
  out.role = role;
  return true;
}

}  // namespace

std::optional<std::vector<CacheItem>> read_cache_items(DBusMessage* reply) {
  DBusMessageIter it, arr;
  if (!reply || !dbus_message_iter_init(reply, &it) ||
      dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY)
    return std::nullopt;
  dbus_message_iter_recurse(&it, &arr);
  std::vector<CacheItem> items;
  while (dbus_message_iter_get_arg_type(&arr) == DBUS_TYPE_STRUCT) {
    CacheItem item;
    // One malformed item discards them all. An empty array is still a valid reply and gives an
    // empty vector, not nullopt.
    if (!read_item(&arr, item)) return std::nullopt;
    items.push_back(std::move(item));
    dbus_message_iter_next(&arr);
  }
  return items;
}

}  // namespace ulmio::ax::atspi
