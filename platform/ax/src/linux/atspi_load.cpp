// Reading elements: each in two steps, sent as soon as the step before has answered, with the
// application's own cache used where it keeps one.
#include <atspi/atspi-constants.h>

#include <algorithm>
#include <functional>
#include <set>
#include <span>

#include "atspi_accessibility.h"
#include "atspi_cache.h"
#include "atspi_node.h"
#include "atspi_roles.h"

namespace ulmio::ax::atspi {

void AtspiAccessibility::load(std::span<Node* const> nodes, int timeout_ms,
                              std::size_t descendants) {
  auto conn = connection();
  if (!conn) {
    for (Node* n : nodes) n->loaded = n->failed = true;
    return;
  }
  // Every element is read in two steps (what it is, then what depends on that). Each step is
  // sent as soon as the one before it has answered, and the children found are read at once,
  // up to `descendants` more elements: the target always has requests waiting and never waits
  // for us.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  Calls b(*this, timeout_ms, deadline);
  std::set<std::uint32_t> asked_roles;
  std::size_t extra = 0;
  std::function<void(Node*)> first_step;
  std::function<void(Node*)> second_step;
  std::function<void(Node*, std::int32_t)> children_by_index;

  // Where the application keeps a cache, one call brings what the first step reads for all its
  // elements; elements of that application wait for it, the others go on.
  std::unordered_map<std::string, std::vector<Node*>> waiting_for_cache;
  std::function<void(Node*)> start;
  start = [&](Node* n) {
    n->loaded = true;
    if (use_cache_ && !n->is_app) {
      auto state = cache_state_.find(n->bus);
      if (state == cache_state_.end()) {
        cache_state_[n->bus] = CacheState::asked;
        n->awaiting_cache = true;
        waiting_for_cache[n->bus].push_back(n);
        std::string bus = n->bus;
        b.send(dbus::method_call(bus, cache_path, cache_iface, "GetItems"),
               [this, bus, pid = n->pid, &waiting_for_cache, &start](DBusMessage* r,
                                                                     std::string_view error) {
                 if (auto items = read_cache_items(r)) {
                   apply_cache(*items, pid);
                   // The items name their application by its unique name.
                   for (const auto& item : *items)
                     cache_state_.try_emplace(item.self.first, CacheState::done);
                 }
                 cache_state_[bus] = CacheState::done;
                 auto nodes = std::move(waiting_for_cache[bus]);
                 waiting_for_cache.erase(bus);
                 if (!r && dbus::is_timeout(error)) {
                   // Out of time (a huge cache, or the read's budget spent): the waiting
                   // elements are read the long way when next asked for.
                   for (Node* w : nodes) w->loaded = w->awaiting_cache = false;
                   return;
                 }
                 for (Node* w : nodes) start(w);
               });
        return;
      }
      if (state->second == CacheState::asked) {
        n->awaiting_cache = true;
        waiting_for_cache[n->bus].push_back(n);
        return;
      }
    }
    n->awaiting_cache = false;
    if (!n->cached) return first_step(n);
    n->failed = false;
    n->extents.reset();
    n->text.reset();
    n->value.reset();
    second_step(n);
  };

  auto read_children = [&](Node* n) {
    for (Element child : n->children) {
      if (extra >= descendants) return;
      Node* c = node(child);
      if (c && !c->loaded && !c->missing) {
        ++extra;
        start(c);
      }
    }
  };

  first_step = [&](Node* n) {
    n->loaded = true;
    n->failed = false;
    n->states = 0;
    n->name.clear();
    n->description.clear();
    n->child_count = 0;
    n->extents.reset();
    n->text.reset();
    n->value.reset();
    n->children.clear();
    n->children_complete = false;
    auto left = std::make_shared<int>(3);
    auto answered = [&second_step, n, left] {
      if (--*left == 0) second_step(n);
    };
    b.send(dbus::method_call(n->bus, n->path, accessible_iface, "GetRole"),
           [n, answered](DBusMessage* r, std::string_view) {
             if (auto role = dbus::read_u32(r))
               n->role = *role;
             else
               n->failed = true;
             answered();
           });
    b.send(dbus::method_call(n->bus, n->path, accessible_iface, "GetState"),
           [n, answered](DBusMessage* r, std::string_view) {
             if (auto states = dbus::read_states(r)) n->states = *states;
             answered();
           });
    auto props = dbus::method_call(n->bus, n->path, properties_iface, "GetAll");
    dbus::append_string(props.get(), accessible_iface);
    b.send(std::move(props), [n, answered](DBusMessage* r, std::string_view) {
      if (auto p = dbus::read_accessible_properties(r)) {
        n->name = std::move(p->name);
        n->description = std::move(p->description);
        n->child_count = p->child_count;
      }
      answered();
    });
  };

  second_step = [&](Node* n) {
    if (n->failed) return;
    n->ax_role = n->is_app ? std::string_view("AXApplication") : ax_role_for(n->role, n->states);
    if (!role_names_.contains(n->role) && asked_roles.insert(n->role).second) {
      std::uint32_t role = n->role;
      b.send(dbus::method_call(n->bus, n->path, accessible_iface, "GetLocalizedRoleName"),
             [this, role](DBusMessage* r, std::string_view) {
               if (auto s = dbus::read_string(r)) role_names_[role] = *s;
             });
    }
    // An element that is not showing has no position.
    if (!n->is_app && has_state(n->states, ATSPI_STATE_SHOWING)) {
      auto call = dbus::method_call(n->bus, n->path, "org.a11y.atspi.Component", "GetExtents");
      dbus::append_u32(call.get(), 0);  // screen coordinates
      b.send(std::move(call), [n](DBusMessage* r, std::string_view) {
        if (auto v = dbus::read_extents(r))
          n->extents = Rect{{double((*v)[0]), double((*v)[1])}, {double((*v)[2]), double((*v)[3])}};
      });
    }
    ValueKind kind = value_kind_for(n->ax_role);
    if (kind == ValueKind::text || (kind == ValueKind::static_text && n->name.empty())) {
      auto call = dbus::method_call(n->bus, n->path, "org.a11y.atspi.Text", "GetText");
      dbus::append_i32(call.get(), 0);
      dbus::append_i32(call.get(), -1);
      b.send(std::move(call), [n](DBusMessage* r, std::string_view) {
        if (auto s = dbus::basic_string(r)) n->text = std::move(*s);
      });
    } else if (kind == ValueKind::number) {
      auto call = dbus::method_call(n->bus, n->path, properties_iface, "Get");
      dbus::append_string(call.get(), "org.a11y.atspi.Value");
      dbus::append_string(call.get(), "CurrentValue");
      b.send(std::move(call),
             [n](DBusMessage* r, std::string_view) { n->value = dbus::read_variant_double(r); });
    }
    if (n->children_complete) return read_children(n);  // known from the cache
    if (n->is_app || n->child_count <= 0) return;
    if (n->child_count > ranged_children) return children_by_index(n, ranged_children);
    b.send(dbus::method_call(n->bus, n->path, accessible_iface, "GetChildren"),
           [this, n, &read_children, &children_by_index](DBusMessage* r, std::string_view) {
             auto refs = dbus::read_refs(r);
             if (!refs) return;
             // A socket that embeds another process's tree lists no children here; its child
             // is only named by index.
             if (refs->empty())
               return children_by_index(n, std::min(n->child_count, ranged_children));
             for (const auto& [bus, path] : *refs)
               if (path != null_path)
                 n->children.push_back(element_for(bus, path, bus == n->bus ? n->pid : 0));
             n->children_complete = true;
             read_children(n);
           });
  };

  children_by_index = [&](Node* n, std::int32_t count) {
    auto slots = std::make_shared<std::vector<Element>>(std::size_t(count));
    auto remaining = std::make_shared<int>(count);
    for (std::int32_t i = 0; i < count; ++i) {
      auto call = dbus::method_call(n->bus, n->path, accessible_iface, "GetChildAtIndex");
      dbus::append_i32(call.get(), i);
      b.send(std::move(call), [this, n, slots, remaining, i, count, &read_children](
                                  DBusMessage* r, std::string_view) {
        if (auto ref = dbus::read_ref(r); ref && ref->second != null_path)
          (*slots)[std::size_t(i)] =
              element_for(ref->first, ref->second, ref->first == n->bus ? n->pid : 0);
        if (--*remaining > 0) return;
        for (Element e : *slots)
          if (e) n->children.push_back(e);
        n->children_complete = count >= n->child_count;
        read_children(n);
      });
    }
  };

  for (Node* n : nodes)
    if (!n->loaded && !n->missing) start(n);
  b.wait();
}

void AtspiAccessibility::apply_cache(const std::vector<CacheItem>& items, int pid) {
  struct Place {
    std::int32_t index;
    Element child;
  };
  std::unordered_map<Node*, std::vector<Place>> children;
  for (const auto& item : items) element_for(item.self.first, item.self.second, pid);
  for (const auto& item : items) {
    Element e = element_for(item.self.first, item.self.second, pid);
    Node* n = node(e);
    if (n->is_app || n->missing || (n->loaded && !n->awaiting_cache)) continue;
    // A container that manages its descendants keeps them out of the cache and reports no
    // children there: it is read the long way.
    // So is an element whose cache entry leaves the number of children open (WebKit's say -1).
    if (has_state(item.states, ATSPI_STATE_MANAGES_DESCENDANTS) || item.child_count < 0) continue;
    n->cached = true;
    n->role = item.role;
    n->states = item.states;
    n->name = item.name;
    n->description = item.description;
    n->child_count = item.child_count;
    n->children.clear();
    n->children_complete = false;
    n->ax_role = ax_role_for(n->role, n->states);
    auto parent = by_key_.find(item.parent.first + '\n' + item.parent.second);
    if (parent != by_key_.end())
      children[node(parent->second)].push_back({item.index_in_parent, e});
  }
  // A parent's children count as known only when the cache holds every one of them in place.
  for (auto& [parent, places] : children) {
    if (!parent->cached || std::int32_t(places.size()) != parent->child_count) continue;
    std::ranges::sort(places, {}, &Place::index);
    bool in_place = true;
    for (std::size_t i = 0; i < places.size(); ++i)
      in_place = in_place && places[i].index == std::int32_t(i);
    if (!in_place) continue;
    for (const auto& p : places) parent->children.push_back(p.child);
    parent->children_complete = true;
  }
}

}  // namespace ulmio::ax::atspi
