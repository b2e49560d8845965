#pragma once
// An application's accessibility cache (org.a11y.atspi.Cache.GetItems): every object it keeps,
// with role, states, name, description, parent and place among its siblings, in one reply.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dbus_batch.h"

namespace ulmio::ax::atspi {

struct CacheItem {
  dbus::ObjectRef self;
  dbus::ObjectRef parent;
  std::int32_t index_in_parent = -1;
  std::int32_t child_count = 0;
  std::string name;
  std::uint32_t role = 0;
  std::string description;
  std::uint64_t states = 0;
};

inline constexpr const char* cache_path = "/org/a11y/atspi/cache";
inline constexpr const char* cache_iface = "org.a11y.atspi.Cache";

// The items of a GetItems reply (a((so)(so)(so)iiassusau)); nullopt for any other reply.
std::optional<std::vector<CacheItem>> read_cache_items(DBusMessage* reply);

}  // namespace ulmio::ax::atspi
