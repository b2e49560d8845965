/*
 * Finds applications, their elements and the keyboard focus over the D-Bus accessibility bus. The
 * main connection is made on first use, and calls to an application go over a direct peer
 * connection where it offers one. Handles are positions in nodes_ plus one, with by_key_ mapping a
 * bus name and object path back to the same handle. application_element turns a pid into a root;
 * fresh_children and focused_element go down from there, loading nodes in groups to save round
 * trips.
 */
#include "atspi_accessibility.h"

#include <atspi/atspi-constants.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "atspi_node.h"
#include "atspi_roles.h"

namespace ulmio::ax::atspi {
namespace {

bool file_exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

}  // namespace

AtspiAccessibility::AtspiAccessibility(bool use_cache) : use_cache_(use_cache) {}
AtspiAccessibility::~AtspiAccessibility() = default;

std::expected<DBusConnection*, std::string> AtspiAccessibility::connection() {
  // The outcome is kept whether good or bad: after a failure, later calls return the same error
  // without another try.
  if (!bus_) {
    bus_ = [&]() -> std::expected<dbus::ConnectionPtr, std::string> {
      // Never start a session bus of our own: without one there is no accessibility.
      std::string address;
      // An empty variable counts as unset and falls through to the socket in the runtime
      // directory.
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
      // Still the text used when a reply arrives but holds no address.
      std::string failure = "no answer";
      {
        std::unordered_set<std::string> ignored;
        // There is no explicit wait: the reply is needed once this block has ended and the batch
        // has been destroyed.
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
  // An application known to have no peer connection is not asked again, which saves a round trip
  // on each call.
  if (bus.empty() || without_peer_.contains(bus)) return *main;
  if (auto it = peers_.find(bus); it != peers_.end()) {
    // A dropped peer stays in the map, so calls for that application move to the main bus and no
    // reconnection is tried.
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
  // Covers both no address and a failed opening.
  without_peer_.insert(bus);
  return *main;
}

DBusConnection* AtspiAccessibility::open_peer(const std::string& bus, const std::string& address) {
  DBusError err;
  dbus_error_init(&err);
  if (DBusConnection* peer = dbus_connection_open_private(address.c_str(), &err)) {
    // With this off, libdbus does not end the process when the application closes its side.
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
  // Ids start at 1, so the null handle and ids beyond the end both give null.
  if (e.id == 0 || e.id > nodes_.size()) return nullptr;
  return nodes_[e.id - 1].get();
}

Element AtspiAccessibility::element_for(const std::string& bus, const std::string& path, int pid) {
  // A newline can occur in neither a bus name nor an object path, so different pairs cannot form
  // the same key.
  std::string key = bus + '\n' + path;
  // A known element keeps the pid it was created with; the argument is ignored.
  if (auto it = by_key_.find(key); it != by_key_.end()) return it->second;
  auto n = std::make_unique<Node>();
  n->bus = bus;
  n->path = path;
  n->pid = pid;
  // Nodes are held by pointer, so a Node* stays valid while nodes_ grows. fresh_children relies on
  // this: its callbacks add elements while it holds a reference to a node.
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
    // This batch ends before the next begins, because the pid queries need the complete list of
    // roots.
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
      // An application whose pid cannot be read is left out.
      if (auto pid = dbus::read_u32(reply)) apps.push_back({int(*pid), bus, path});
    });
  }
  // The replies fill apps, so they must be in before it is returned.
  b.wait();
  return apps;
}

Element AtspiAccessibility::application_element(int pid) {
  // Looked up afresh each time: an application that just started registers a moment later.
  for (const auto& app : registered_applications()) {
    // If several registrations share the pid, the first one listed is used.
    if (app.pid != pid) continue;
    Element e = element_for(app.bus, app.path, pid);
    node(e)->is_app = true;
    return e;
  }
  if (auto it = missing_apps_.find(pid); it != missing_apps_.end()) return it->second;
  // Real object paths start with a slash, so this key cannot clash with one. The placeholder gives
  // repeated queries a stable handle; once the application registers, the loop above returns its
  // real element instead.
  Element e = element_for("", "missing:" + std::to_string(pid), pid);
  node(e)->missing = true;
  missing_apps_[pid] = e;
  return e;
}

void AtspiAccessibility::prefetch(std::span<const Element> elements,
                                  std::chrono::milliseconds budget, std::size_t descendants) {
  std::vector<Node*> todo;
  for (Element e : elements)
    if (Node* n = node(e); n && !n->loaded && !n->missing) todo.push_back(n);
  // The budget is held between 1 and call_timeout_ms, so a budget of zero still allows one
  // millisecond.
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
  // An empty answer is final for an application root, or where the node's child_count reports no
  // children. Otherwise the two disagree and the children are asked for one by one.
  if (!out.empty() || n.is_app || n.child_count <= 0) return out;
  // An embedding socket: its child is only named by index.
  std::vector<Element> slots(std::size_t(std::min(n.child_count, ranged_children)));
  // Each reply writes to its own slot, so the result keeps index order whatever order the replies
  // come in.
  for (std::size_t i = 0; i < slots.size(); ++i) {
    auto call = dbus::method_call(n.bus, n.path, accessible_iface, "GetChildAtIndex");
    dbus::append_i32(call.get(), std::int32_t(i));
    b.send(std::move(call), [&, i](DBusMessage* r, std::string_view) {
      // A child on another bus name belongs to a different connection, so it gets pid 0 instead of
      // the parent's.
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
  // Nodes and handles survive; only their contents are marked stale, so elements held by callers
  // remain usable.
  for (auto& n : nodes_) n->loaded = n->cached = false;
  cache_state_.clear();
}

std::optional<Element> AtspiAccessibility::focused_element(Node& app) {
  auto conn = connection();
  if (!conn) return std::nullopt;
  std::vector<Element> windows = fresh_children(app);
  std::vector<Node*> window_nodes;
  window_nodes.reserve(windows.size());
  for (Element w : windows) window_nodes.push_back(node(w));
  load(window_nodes);
  // Active windows are searched first, and the order is otherwise kept. The load above must come
  // before this, as the states are read here.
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
          // Only a reported error leads to the walk below; an unreadable reply without one counts
          // as no match, and the search moves to the next window.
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
    // Bounds the nodes examined per window, so a huge or circular tree still ends.
    std::size_t budget = 3000;
    while (!level.empty() && budget > 0) {
      std::vector<Node*> ns;
      ns.reserve(level.size());
      for (Element e : level) ns.push_back(node(e));
      // Breadth first, with one load for a whole level rather than one per node.
      load(ns);
      std::vector<Element> next;
      for (std::size_t i = 0; i < level.size() && budget > 0; ++i, --budget) {
        Node* n = ns[i];
        // Tested before visibility, so a focused node is returned even if it is not showing; only
        // the children of showing nodes are followed.
        if (has_state(n->states, ATSPI_STATE_FOCUSED)) return level[i];
        if (has_state(n->states, ATSPI_STATE_SHOWING))
          next.insert(next.end(), n->children.begin(), n->children.end());
      }
      level = std::move(next);
    }
  }
  return std::nullopt;
}

}  // namespace ulmio::ax::atspi
