#include "atspi_accessibility.h"

#include <atspi/atspi-constants.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <span>

#include "atspi_cache.h"
#include "atspi_roles.h"

namespace ulmio::ax::atspi {
namespace {

constexpr const char* accessible_iface = "org.a11y.atspi.Accessible";
constexpr const char* properties_iface = "org.freedesktop.DBus.Properties";
constexpr const char* root_path = "/org/a11y/atspi/accessible/root";
constexpr const char* null_path = "/org/a11y/atspi/null";
constexpr std::int32_t ranged_children = 200;  // more than this are fetched one by one

bool file_exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

}  // namespace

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

AtspiAccessibility::AtspiAccessibility() = default;
AtspiAccessibility::~AtspiAccessibility() = default;

std::expected<DBusConnection*, std::string> AtspiAccessibility::connection() {
  if (!bus_) {
    bus_ = [&]() -> std::expected<dbus::ConnectionPtr, std::string> {
      // Never start a session bus of our own: without one there is no accessibility.
      std::string address;
      if (const char* env = std::getenv("DBUS_SESSION_BUS_ADDRESS"); env && *env) {
        address = env;
      } else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
                 runtime && file_exists(std::string(runtime) + "/bus")) {
        address = "unix:path=" + std::string(runtime) + "/bus";
      } else {
        return std::unexpected("no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS is not set)");
      }
      auto session = dbus::open_bus(address);
      if (!session)
        return std::unexpected("cannot connect to the D-Bus session bus: " + session.error());
      std::optional<std::string> a11y_address;
      std::string failure = "no answer";
      {
        std::unordered_set<std::string> ignored;
        dbus::Batch b(session->get(), ignored, 5000);
        auto call = dbus::MessagePtr(dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus",
                                                                  "org.a11y.Bus", "GetAddress"));
        b.send(std::move(call), [&](DBusMessage* reply, std::string_view error) {
          if (reply)
            a11y_address = dbus::read_string(reply);
          else
            failure = std::string(error);
        });
      }
      if (!a11y_address)
        return std::unexpected("the accessibility bus is not running (" + failure + ")");
      auto a11y = dbus::open_bus(*a11y_address);
      if (!a11y) return std::unexpected("cannot connect to the accessibility bus: " + a11y.error());
      return std::move(*a11y);
    }();
  }
  if (!*bus_) return std::unexpected(bus_->error());
  return (*bus_)->get();
}

DBusConnection* AtspiAccessibility::connection_for(const std::string& bus) {
  auto main = connection();
  if (!main) return nullptr;
  if (bus.empty() || without_peer_.contains(bus)) return *main;
  if (auto it = peers_.find(bus); it != peers_.end()) {
    if (dbus_connection_get_is_connected(it->second.get())) return it->second.get();
    return *main;
  }
  std::optional<std::string> address;
  {
    auto b = batch(*main);
    b.send(
        dbus::method_call(bus, root_path, "org.a11y.atspi.Application", "GetApplicationBusAddress"),
        [&](DBusMessage* r, std::string_view) { address = dbus::read_string(r); });
  }
  if (address)
    if (DBusConnection* peer = open_peer(bus, *address)) return peer;
  without_peer_.insert(bus);
  return *main;
}

DBusConnection* AtspiAccessibility::open_peer(const std::string& bus, const std::string& address) {
  DBusError err;
  dbus_error_init(&err);
  if (DBusConnection* peer = dbus_connection_open_private(address.c_str(), &err)) {
    dbus_connection_set_exit_on_disconnect(peer, FALSE);
    return peers_.insert_or_assign(bus, dbus::ConnectionPtr(peer)).first->second.get();
  }
  dbus_error_free(&err);
  without_peer_.insert(bus);
  return nullptr;
}

std::expected<bool, std::string> AtspiAccessibility::is_process_trusted(bool) {
  // Any process of the user may read the accessibility bus; what can fail is reaching it.
  auto c = connection();
  if (!c) return std::unexpected(c.error());
  return true;
}

AtspiAccessibility::Node* AtspiAccessibility::node(Element e) {
  if (e.id == 0 || e.id > nodes_.size()) return nullptr;
  return nodes_[e.id - 1].get();
}

Element AtspiAccessibility::element_for(const std::string& bus, const std::string& path, int pid) {
  std::string key = bus + '\n' + path;
  if (auto it = by_key_.find(key); it != by_key_.end()) return it->second;
  auto n = std::make_unique<Node>();
  n->bus = bus;
  n->path = path;
  n->pid = pid;
  nodes_.push_back(std::move(n));
  Element e{nodes_.size()};
  by_key_.emplace(std::move(key), e);
  return e;
}

std::vector<AtspiAccessibility::RegisteredApp> AtspiAccessibility::registered_applications() {
  std::vector<RegisteredApp> apps;
  auto conn = connection();
  if (!conn) return apps;
  std::vector<dbus::ObjectRef> roots;
  {
    auto b = batch(*conn);
    b.send(dbus::method_call("org.a11y.atspi.Registry", root_path, accessible_iface, "GetChildren"),
           [&](DBusMessage* reply, std::string_view) {
             if (auto refs = dbus::read_refs(reply)) roots = std::move(*refs);
           });
  }
  auto b = batch(*conn);
  for (const auto& [bus, path] : roots) {
    auto call = dbus::method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                  "org.freedesktop.DBus", "GetConnectionUnixProcessID");
    dbus::append_string(call.get(), bus.c_str());
    b.send(std::move(call), [&apps, bus, path](DBusMessage* reply, std::string_view) {
      if (auto pid = dbus::read_u32(reply)) apps.push_back({int(*pid), bus, path});
    });
  }
  b.wait();
  return apps;
}

Element AtspiAccessibility::application_element(int pid) {
  // Looked up afresh each time: an application that just started registers a moment later.
  for (const auto& app : registered_applications()) {
    if (app.pid != pid) continue;
    Element e = element_for(app.bus, app.path, pid);
    node(e)->is_app = true;
    return e;
  }
  if (auto it = missing_apps_.find(pid); it != missing_apps_.end()) return it->second;
  Element e = element_for("", "missing:" + std::to_string(pid), pid);
  node(e)->missing = true;
  missing_apps_[pid] = e;
  return e;
}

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

void AtspiAccessibility::prefetch(std::span<const Element> elements,
                                  std::chrono::milliseconds budget, std::size_t descendants) {
  std::vector<Node*> todo;
  for (Element e : elements)
    if (Node* n = node(e); n && !n->loaded && !n->missing) todo.push_back(n);
  load(todo, int(std::clamp<long long>(budget.count(), 1, call_timeout_ms)), descendants);
}

std::vector<Element> AtspiAccessibility::fresh_children(Node& n) {
  std::vector<Element> out;
  auto conn = connection();
  if (!conn || n.missing) return out;
  Calls b(*this, call_timeout_ms);
  b.send(dbus::method_call(n.bus, n.path, accessible_iface, "GetChildren"),
         [&](DBusMessage* r, std::string_view) {
           if (auto refs = dbus::read_refs(r))
             for (const auto& [bus, path] : *refs)
               if (path != null_path) out.push_back(element_for(bus, path, n.pid));
         });
  b.wait();
  if (!out.empty() || n.is_app || n.child_count <= 0) return out;
  // An embedding socket: its child is only named by index.
  std::vector<Element> slots(std::size_t(std::min(n.child_count, ranged_children)));
  for (std::size_t i = 0; i < slots.size(); ++i) {
    auto call = dbus::method_call(n.bus, n.path, accessible_iface, "GetChildAtIndex");
    dbus::append_i32(call.get(), std::int32_t(i));
    b.send(std::move(call), [&, i](DBusMessage* r, std::string_view) {
      if (auto ref = dbus::read_ref(r); ref && ref->second != null_path)
        slots[i] = element_for(ref->first, ref->second, ref->first == n.bus ? n.pid : 0);
    });
  }
  b.wait();
  for (Element e : slots)
    if (e) out.push_back(e);
  return out;
}

void AtspiAccessibility::invalidate() {
  for (auto& n : nodes_) n->loaded = n->cached = false;
  cache_state_.clear();
}

std::optional<Element> AtspiAccessibility::focused_element(Node& app) {
  auto conn = connection();
  if (!conn) return std::nullopt;
  std::vector<Element> windows = fresh_children(app);
  std::vector<Node*> window_nodes;
  for (Element w : windows) window_nodes.push_back(node(w));
  load(window_nodes);
  std::stable_partition(window_nodes.begin(), window_nodes.end(),
                        [](Node* w) { return has_state(w->states, ATSPI_STATE_ACTIVE); });
  for (Node* w : window_nodes) {
    if (!has_state(w->states, ATSPI_STATE_SHOWING)) continue;
    std::optional<Element> found;
    bool collection_failed = false;
    {
      Calls b(*this, call_timeout_ms);
      auto call = dbus::method_call(w->bus, w->path, "org.a11y.atspi.Collection", "GetMatches");
      dbus::append_state_match(call.get(), std::uint64_t(1) << ATSPI_STATE_FOCUSED, 1);
      b.send(std::move(call), [&](DBusMessage* r, std::string_view error) {
        auto refs = dbus::read_refs(r);
        if (!refs) {
          collection_failed = !error.empty();
          return;
        }
        for (const auto& [bus, path] : *refs)
          if (!found && path != null_path) found = element_for(bus, path, app.pid);
      });
    }
    if (found) return found;
    if (!collection_failed) continue;
    // No collection support: walk the showing part of the window.
    std::vector<Element> level{by_key_[w->bus + '\n' + w->path]};
    std::size_t budget = 3000;
    while (!level.empty() && budget > 0) {
      std::vector<Node*> ns;
      for (Element e : level) ns.push_back(node(e));
      load(ns);
      std::vector<Element> next;
      for (std::size_t i = 0; i < level.size() && budget > 0; ++i, --budget) {
        Node* n = ns[i];
        if (has_state(n->states, ATSPI_STATE_FOCUSED)) return level[i];
        if (has_state(n->states, ATSPI_STATE_SHOWING))
          next.insert(next.end(), n->children.begin(), n->children.end());
      }
      level = std::move(next);
    }
  }
  return std::nullopt;
}

std::expected<AttrValue, int> AtspiAccessibility::copy_attribute(Element e, std::string_view name) {
  Node* n = node(e);
  if (!n) return std::unexpected(ax_error::invalid_element);
  if (n->missing) return std::unexpected(ax_error::cannot_complete);

  if (name == "AXWindows" || name == "AXMainWindow" || name == "AXFocusedUIElement") {
    if (!n->is_app) return std::unexpected(ax_error::attribute_unsupported);
    if (name == "AXFocusedUIElement") {
      if (auto f = focused_element(*n)) return *f;
      return std::unexpected(ax_error::no_value);
    }
    std::vector<Element> kids = fresh_children(*n);
    std::vector<Node*> kid_nodes;
    for (Element k : kids) kid_nodes.push_back(node(k));
    load(kid_nodes);
    std::vector<Element> windows;
    std::optional<Element> main;
    for (std::size_t i = 0; i < kids.size(); ++i) {
      Node* k = kid_nodes[i];
      if (k->failed || k->ax_role != "AXWindow" || !has_state(k->states, ATSPI_STATE_SHOWING))
        continue;
      windows.push_back(kids[i]);
      if (has_state(k->states, ATSPI_STATE_ACTIVE) && !main) main = kids[i];
    }
    if (name == "AXWindows") return windows;
    if (!main && !windows.empty()) main = windows.front();
    if (!main) return std::unexpected(ax_error::no_value);
    return *main;
  }
  if (name == "AXChildren") {
    if (n->is_app) return fresh_children(*n);
    if (!n->loaded) load(std::span<Node* const>(&n, 1));
    if (n->failed) return std::unexpected(ax_error::cannot_complete);
    if (!n->children_complete && n->child_count > 0) {
      n->children = fresh_children(*n);
      n->children_complete = true;
    }
    return n->children;
  }

  if (!n->loaded) load(std::span<Node* const>(&n, 1));
  if (n->failed) return std::unexpected(ax_error::cannot_complete);
  ValueKind kind = value_kind_for(n->ax_role);
  if (name == "AXRole") return std::string(n->ax_role);
  if (name == "AXRoleDescription") {
    if (n->is_app) return std::string("application");
    if (auto it = role_names_.find(n->role); it != role_names_.end()) return it->second;
    return std::unexpected(ax_error::no_value);
  }
  if (name == "AXTitle") {
    if (kind == ValueKind::text || kind == ValueKind::static_text || n->name.empty())
      return std::unexpected(ax_error::no_value);
    return n->name;
  }
  if (name == "AXValue") {
    switch (kind) {
      case ValueKind::text:
        if (n->text) return *n->text;
        break;
      case ValueKind::static_text:
        if (!n->name.empty()) return n->name;
        if (n->text) return *n->text;
        break;
      case ValueKind::toggle:
        return (has_state(n->states, ATSPI_STATE_CHECKED) ||
                has_state(n->states, ATSPI_STATE_PRESSED))
                   ? 1.0
                   : 0.0;
      case ValueKind::number:
        if (n->value) return *n->value;
        break;
      case ValueKind::none: break;
    }
    return std::unexpected(ax_error::no_value);
  }
  if (name == "AXDescription") {
    if (n->description.empty()) return std::unexpected(ax_error::no_value);
    return n->description;
  }
  if (name == "AXPosition" || name == "AXSize") {
    if (!n->extents) return std::unexpected(ax_error::no_value);
    if (name == "AXPosition") return n->extents->origin;
    return n->extents->size;
  }
  if (name == "AXSelected") return has_state(n->states, ATSPI_STATE_SELECTED);
  if (name == "AXEnabled") return has_state(n->states, ATSPI_STATE_ENABLED);
  if (name == "AXFocused") return has_state(n->states, ATSPI_STATE_FOCUSED);
  if (name == "AXLabel" || name == "AXHelp") return std::unexpected(ax_error::no_value);
  return std::unexpected(ax_error::attribute_unsupported);
}

std::expected<std::int64_t, int> AtspiAccessibility::attribute_value_count(Element e,
                                                                           std::string_view name) {
  Node* n = node(e);
  if (!n) return std::unexpected(ax_error::invalid_element);
  if (n->missing) return std::unexpected(ax_error::cannot_complete);
  if (name == "AXChildren" && !n->is_app) {
    if (!n->loaded) load(std::span<Node* const>(&n, 1));
    if (n->failed) return std::unexpected(ax_error::cannot_complete);
    return std::int64_t(n->child_count);
  }
  auto v = copy_attribute(e, name);
  if (!v) return std::unexpected(v.error());
  if (auto* list = std::get_if<std::vector<Element>>(&*v)) return std::int64_t(list->size());
  return std::unexpected(ax_error::illegal_argument);
}

std::expected<std::vector<Element>, int> AtspiAccessibility::attribute_values(
    Element e, std::string_view name, std::int64_t index, std::int64_t max_values) {
  if (index < 0 || max_values < 0) return std::unexpected(ax_error::illegal_argument);
  Node* n = node(e);
  if (!n) return std::unexpected(ax_error::invalid_element);
  std::vector<Element> list;
  if (name == "AXChildren" && !n->is_app && !n->missing) {
    if (!n->loaded) load(std::span<Node* const>(&n, 1));
    if (n->failed) return std::unexpected(ax_error::cannot_complete);
    // The first children were fetched with the element; more need the whole list.
    if (!n->children_complete && index + max_values > std::int64_t(n->children.size()) &&
        std::int64_t(n->children.size()) < n->child_count) {
      n->children = fresh_children(*n);
      n->children_complete = true;
    }
    list = n->children;
  } else {
    auto v = copy_attribute(e, name);
    if (!v) return std::unexpected(v.error());
    auto* l = std::get_if<std::vector<Element>>(&*v);
    if (!l) return std::unexpected(ax_error::illegal_argument);
    list = std::move(*l);
  }
  std::vector<Element> out;
  for (std::int64_t i = index; i < std::int64_t(list.size()) && i < index + max_values; ++i)
    out.push_back(list[std::size_t(i)]);
  return out;
}

namespace {
// A reply's first argument when it is a variant holding an int32.
std::optional<std::int32_t> variant_i32(DBusMessage* m) {
  DBusMessageIter it, inner;
  if (!m || !dbus_message_iter_init(m, &it) ||
      dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_VARIANT)
    return std::nullopt;
  dbus_message_iter_recurse(&it, &inner);
  if (dbus_message_iter_get_arg_type(&inner) != DBUS_TYPE_INT32) return std::nullopt;
  dbus_int32_t v = 0;
  dbus_message_iter_get_basic(&inner, &v);
  return v;
}

// The AX error of a call that answers with a boolean.
int boolean_result(DBusMessage* reply, std::string_view error, int unsupported) {
  if (auto ok = dbus::read_bool(reply)) return *ok ? ax_error::success : ax_error::failure;
  return dbus::is_missing_method(error) ? unsupported : ax_error::cannot_complete;
}
}  // namespace

int AtspiAccessibility::set_attribute(Element e, std::string_view name, const AttrValue& value) {
  Node* n = node(e);
  if (!n) return ax_error::invalid_element;
  if (n->missing) return ax_error::cannot_complete;
  auto conn = connection();
  if (!conn) return ax_error::cannot_complete;
  int result = ax_error::attribute_unsupported;
  if (name == "AXValue" && !n->is_app) {
    auto* text = std::get_if<std::string>(&value);
    if (!text) return ax_error::illegal_argument;
    Calls b(*this, call_timeout_ms);
    auto call =
        dbus::method_call(n->bus, n->path, "org.a11y.atspi.EditableText", "SetTextContents");
    dbus::append_string(call.get(), text->c_str());
    b.send(std::move(call), [&](DBusMessage* r, std::string_view error) {
      result = boolean_result(r, error, ax_error::attribute_unsupported);
    });
  } else if (name == "AXSelected" && !n->is_app) {
    auto* selected = std::get_if<bool>(&value);
    if (!selected) return ax_error::illegal_argument;
    std::optional<dbus::ObjectRef> parent;
    std::optional<std::int32_t> index;
    {
      Calls b(*this, call_timeout_ms);
      auto get = dbus::method_call(n->bus, n->path, properties_iface, "Get");
      dbus::append_string(get.get(), accessible_iface);
      dbus::append_string(get.get(), "Parent");
      b.send(std::move(get),
             [&](DBusMessage* r, std::string_view) { parent = dbus::read_variant_ref(r); });
      b.send(dbus::method_call(n->bus, n->path, accessible_iface, "GetIndexInParent"),
             [&](DBusMessage* r, std::string_view) { index = dbus::read_i32(r); });
    }
    if (!parent || !index || *index < 0) return ax_error::cannot_complete;
    Calls b(*this, call_timeout_ms);
    auto call = dbus::method_call(parent->first, parent->second, "org.a11y.atspi.Selection",
                                  *selected ? "SelectChild" : "DeselectChild");
    dbus::append_i32(call.get(), *index);
    b.send(std::move(call), [&](DBusMessage* r, std::string_view error) {
      result = boolean_result(r, error, ax_error::attribute_unsupported);
    });
  } else {
    return ax_error::attribute_unsupported;
  }
  invalidate();
  return result;
}

int AtspiAccessibility::perform_action(Element e, std::string_view action) {
  Node* n = node(e);
  if (!n) return ax_error::invalid_element;
  if (n->missing) return ax_error::cannot_complete;
  if (action != "AXPress") return ax_error::action_unsupported;
  auto conn = connection();
  if (!conn) return ax_error::cannot_complete;
  // The action names by index: WebKit's web process never answers GetActions, every toolkit
  // answers the count and the names one by one.
  std::optional<std::int32_t> count;
  bool reachable = false;
  {
    Calls b(*this, call_timeout_ms);
    auto get = dbus::method_call(n->bus, n->path, properties_iface, "Get");
    dbus::append_string(get.get(), "org.a11y.atspi.Action");
    dbus::append_string(get.get(), "NActions");
    b.send(std::move(get), [&](DBusMessage* r, std::string_view error) {
      reachable = r || dbus::is_missing_method(error);
      count = variant_i32(r);
    });
  }
  std::vector<std::string> names(std::size_t(std::clamp(count.value_or(0), 0, 64)));
  {
    Calls b(*this, call_timeout_ms);
    for (std::size_t i = 0; i < names.size(); ++i) {
      auto call = dbus::method_call(n->bus, n->path, "org.a11y.atspi.Action", "GetName");
      dbus::append_i32(call.get(), std::int32_t(i));
      b.send(std::move(call), [&names, i](DBusMessage* r, std::string_view) {
        if (auto name = dbus::basic_string(r)) names[i] = std::move(*name);
      });
    }
  }
  if (!reachable) return ax_error::cannot_complete;
  if (names.empty()) return ax_error::action_unsupported;
  // The toolkit's name for "press" differs by widget.
  std::int32_t index = 0;
  for (std::string_view wanted : {"click", "press", "activate", "toggle", "jump", "open"}) {
    auto it = std::find(names.begin(), names.end(), wanted);
    if (it != names.end()) {
      index = std::int32_t(it - names.begin());
      break;
    }
  }
  int result = ax_error::failure;
  {
    Calls b(*this, call_timeout_ms);
    auto call = dbus::method_call(n->bus, n->path, "org.a11y.atspi.Action", "DoAction");
    dbus::append_i32(call.get(), index);
    b.send(std::move(call), [&](DBusMessage* r, std::string_view error) {
      result = boolean_result(r, error, ax_error::action_unsupported);
    });
  }
  invalidate();
  return result;
}

}  // namespace ulmio::ax::atspi
