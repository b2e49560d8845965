#include "atspi_accessibility.h"

#include <atspi/atspi-constants.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <span>

#include "atspi_roles.h"

namespace ulmio::ax::atspi {
namespace {

constexpr const char* accessible_iface = "org.a11y.atspi.Accessible";
constexpr const char* root_path = "/org/a11y/atspi/accessible/root";
constexpr const char* null_path = "/org/a11y/atspi/null";
constexpr int call_timeout_ms = 1500;
constexpr std::int32_t ranged_children = 200;  // more than this are fetched one by one

bool is_missing_method(const GError* e) {
  return e && e->domain == G_DBUS_ERROR &&
         (e->code == G_DBUS_ERROR_UNKNOWN_METHOD || e->code == G_DBUS_ERROR_UNKNOWN_INTERFACE ||
          e->code == G_DBUS_ERROR_UNKNOWN_OBJECT || e->code == G_DBUS_ERROR_UNKNOWN_PROPERTY);
}

bool is_timeout(const GError* e) {
  return e && ((e->domain == G_IO_ERROR && e->code == G_IO_ERROR_TIMED_OUT) ||
               (e->domain == G_DBUS_ERROR && (e->code == G_DBUS_ERROR_NO_REPLY || e->code == G_DBUS_ERROR_TIMEOUT)));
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
};

// Calls sent together; `wait` returns when every reply (or its time-out) has arrived.
class AtspiAccessibility::Batch {
 public:
  using Handler = std::function<void(GVariant* reply, const GError* error)>;

  Batch(AtspiAccessibility& owner, GDBusConnection* conn) : owner_(owner), conn_(conn) {
    g_main_context_push_thread_default(owner_.context_.get());
  }
  ~Batch() {
    wait();
    g_main_context_pop_thread_default(owner_.context_.get());
  }
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

  void call(const std::string& bus, const std::string& path, const char* iface, const char* method,
            GVariant* params, Handler handler) {
    if (owner_.unresponsive_.contains(bus)) {
      if (params) g_variant_unref(g_variant_ref_sink(params));
      GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "application does not answer");
      handler(nullptr, e);
      g_error_free(e);
      return;
    }
    auto* pending = new Pending{this, std::move(handler), bus};
    ++pending_;
    g_dbus_connection_call(conn_, bus.c_str(), path.c_str(), iface, method, params, nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, call_timeout_ms, nullptr, &Batch::done, pending);
  }

  void wait() {
    while (pending_ > 0) g_main_context_iteration(owner_.context_.get(), TRUE);
  }

 private:
  struct Pending {
    Batch* batch;
    Handler handler;
    std::string bus;
  };

  static void done(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> p(static_cast<Pending*>(data));
    GError* raw_error = nullptr;
    glib::VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error));
    glib::ErrorPtr error(raw_error);
    --p->batch->pending_;
    // A target that stopped answering is not asked again in this run, so caps on time hold.
    if (is_timeout(error.get())) p->batch->owner_.unresponsive_[p->bus] = true;
    try {
      p->handler(reply.get(), error.get());
    } catch (...) {
      // Nothing may unwind through the D-Bus callback; the value simply stays unknown.
    }
  }

  AtspiAccessibility& owner_;
  GDBusConnection* conn_;
  int pending_ = 0;
};

AtspiAccessibility::AtspiAccessibility() : context_(g_main_context_new()) {}
AtspiAccessibility::~AtspiAccessibility() = default;

std::expected<GDBusConnection*, std::string> AtspiAccessibility::connection() {
  if (!bus_) {
    bus_ = [&]() -> std::expected<glib::ObjectPtr<GDBusConnection>, std::string> {
      // Never let GLib start a session bus of its own: without one there is no accessibility.
      const char* env = std::getenv("DBUS_SESSION_BUS_ADDRESS");
      std::string address;
      if (env && *env) {
        address = env;
      } else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
                 runtime && g_file_test((std::string(runtime) + "/bus").c_str(), G_FILE_TEST_EXISTS)) {
        address = "unix:path=" + std::string(runtime) + "/bus";
      } else {
        return std::unexpected("no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS is not set)");
      }
      GError* err = nullptr;
      auto session = glib::ObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
          address.c_str(),
          GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                               G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, &err));
      if (!session) {
        glib::ErrorPtr e(err);
        return std::unexpected("cannot connect to the D-Bus session bus: " + std::string(e->message));
      }
      glib::VariantPtr reply(g_dbus_connection_call_sync(session.get(), "org.a11y.Bus", "/org/a11y/bus",
                                                         "org.a11y.Bus", "GetAddress", nullptr,
                                                         G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
                                                         5000, nullptr, &err));
      if (!reply) {
        glib::ErrorPtr e(err);
        return std::unexpected("the accessibility bus is not running: " + std::string(e->message));
      }
      const char* a11y_address = nullptr;
      g_variant_get(reply.get(), "(&s)", &a11y_address);
      auto a11y = glib::ObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
          a11y_address,
          GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                               G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, &err));
      if (!a11y) {
        glib::ErrorPtr e(err);
        return std::unexpected("cannot connect to the accessibility bus: " + std::string(e->message));
      }
      g_dbus_connection_set_exit_on_close(a11y.get(), FALSE);
      return a11y;
    }();
  }
  if (!*bus_) return std::unexpected(bus_->error());
  return (*bus_)->get();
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

std::vector<std::pair<int, std::string>> AtspiAccessibility::registered_applications() {
  std::vector<std::pair<int, std::string>> apps;
  auto conn = connection();
  if (!conn) return apps;
  std::vector<std::string> buses;
  {
    Batch b(*this, *conn);
    b.call("org.a11y.atspi.Registry", root_path, accessible_iface, "GetChildren", nullptr,
           [&](GVariant* reply, const GError*) {
             if (!reply || !g_variant_is_of_type(reply, G_VARIANT_TYPE("(a(so))"))) return;
             GVariantIter* iter = nullptr;
             g_variant_get(reply, "(a(so))", &iter);
             const char* bus = nullptr;
             const char* path = nullptr;
             while (g_variant_iter_loop(iter, "(&s&o)", &bus, &path)) buses.emplace_back(bus);
             g_variant_iter_free(iter);
           });
  }
  Batch b(*this, *conn);
  for (const auto& bus : buses) {
    b.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
           "GetConnectionUnixProcessID", g_variant_new("(s)", bus.c_str()),
           [&apps, bus](GVariant* reply, const GError*) {
             if (!reply || !g_variant_is_of_type(reply, G_VARIANT_TYPE("(u)"))) return;
             guint32 pid = 0;
             g_variant_get(reply, "(u)", &pid);
             apps.emplace_back(int(pid), bus);
           });
  }
  b.wait();
  return apps;
}

Element AtspiAccessibility::application_element(int pid) {
  // Looked up afresh each time: an application that just started registers a moment later.
  for (const auto& [app_pid, bus] : registered_applications()) {
    if (app_pid != pid) continue;
    Element e = element_for(bus, root_path, pid);
    node(e)->is_app = true;
    return e;
  }
  if (auto it = missing_apps_.find(pid); it != missing_apps_.end()) return it->second;
  Element e = element_for("", "missing:" + std::to_string(pid), pid);
  node(e)->missing = true;
  missing_apps_[pid] = e;
  return e;
}

void AtspiAccessibility::load(std::span<Node* const> nodes) {
  auto conn = connection();
  if (!conn) {
    for (Node* n : nodes) n->loaded = n->failed = true;
    return;
  }
  std::vector<Node*> todo;
  for (Node* n : nodes)
    if (!n->loaded && !n->missing) todo.push_back(n);
  if (todo.empty()) return;

  {  // Round 1: role, states, name, description and the number of children.
    Batch b(*this, *conn);
    for (Node* n : todo) {
      n->loaded = true;
      n->failed = false;
      n->extents.reset();
      n->text.reset();
      n->value.reset();
      n->children.clear();
      n->children_complete = false;
      b.call(n->bus, n->path, accessible_iface, "GetRole", nullptr, [n](GVariant* r, const GError*) {
        if (r && g_variant_is_of_type(r, G_VARIANT_TYPE("(u)"))) g_variant_get(r, "(u)", &n->role);
        else n->failed = true;
      });
      b.call(n->bus, n->path, accessible_iface, "GetState", nullptr, [n](GVariant* r, const GError*) {
        if (!r || !g_variant_is_of_type(r, G_VARIANT_TYPE("(au)"))) return;
        GVariantIter* iter = nullptr;
        g_variant_get(r, "(au)", &iter);
        guint32 word = 0;
        int i = 0;
        n->states = 0;
        while (g_variant_iter_next(iter, "u", &word) && i < 2) n->states |= std::uint64_t(word) << (32 * i++);
        g_variant_iter_free(iter);
      });
      b.call(n->bus, n->path, "org.freedesktop.DBus.Properties", "GetAll",
             g_variant_new("(s)", accessible_iface), [n](GVariant* r, const GError*) {
               if (!r || !g_variant_is_of_type(r, G_VARIANT_TYPE("(a{sv})"))) return;
               GVariantIter* iter = nullptr;
               g_variant_get(r, "(a{sv})", &iter);
               const char* key = nullptr;
               GVariant* val = nullptr;
               while (g_variant_iter_loop(iter, "{&sv}", &key, &val)) {
                 std::string_view k = key;
                 if (k == "Name" && g_variant_is_of_type(val, G_VARIANT_TYPE_STRING))
                   n->name = g_variant_get_string(val, nullptr);
                 else if (k == "Description" && g_variant_is_of_type(val, G_VARIANT_TYPE_STRING))
                   n->description = g_variant_get_string(val, nullptr);
                 else if (k == "ChildCount" && g_variant_is_of_type(val, G_VARIANT_TYPE_INT32))
                   n->child_count = g_variant_get_int32(val);
               }
               g_variant_iter_free(iter);
             });
    }
  }

  // Round 2: what depends on the role and states.
  Batch b(*this, *conn);
  std::set<std::uint32_t> asked_roles;
  for (Node* n : todo) {
    if (n->failed) continue;
    n->ax_role = n->is_app ? std::string_view("AXApplication") : ax_role_for(n->role, n->states);
    if (!role_names_.contains(n->role) && asked_roles.insert(n->role).second) {
      std::uint32_t role = n->role;
      b.call(n->bus, n->path, accessible_iface, "GetLocalizedRoleName", nullptr,
             [this, role](GVariant* r, const GError*) {
               if (r && g_variant_is_of_type(r, G_VARIANT_TYPE("(s)"))) {
                 const char* s = nullptr;
                 g_variant_get(r, "(&s)", &s);
                 role_names_[role] = s;
               }
             });
    }
    // An element that is not showing has no position.
    if (!n->is_app && has_state(n->states, ATSPI_STATE_SHOWING)) {
      b.call(n->bus, n->path, "org.a11y.atspi.Component", "GetExtents", g_variant_new("(u)", 0u),
             [n](GVariant* r, const GError*) {
               if (!r || !g_variant_is_of_type(r, G_VARIANT_TYPE("((iiii))"))) return;
               gint32 x, y, w, h;
               g_variant_get(r, "((iiii))", &x, &y, &w, &h);
               n->extents = Rect{{double(x), double(y)}, {double(w), double(h)}};
             });
    }
    ValueKind kind = value_kind_for(n->ax_role);
    if (kind == ValueKind::text || (kind == ValueKind::static_text && n->name.empty())) {
      b.call(n->bus, n->path, "org.a11y.atspi.Text", "GetText", g_variant_new("(ii)", 0, -1),
             [n](GVariant* r, const GError*) {
               if (!r || !g_variant_is_of_type(r, G_VARIANT_TYPE("(s)"))) return;
               const char* s = nullptr;
               g_variant_get(r, "(&s)", &s);
               n->text = s;
             });
    } else if (kind == ValueKind::number) {
      b.call(n->bus, n->path, "org.freedesktop.DBus.Properties", "Get",
             g_variant_new("(ss)", "org.a11y.atspi.Value", "CurrentValue"), [n](GVariant* r, const GError*) {
               if (!r || !g_variant_is_of_type(r, G_VARIANT_TYPE("(v)"))) return;
               GVariant* inner = nullptr;
               g_variant_get(r, "(v)", &inner);
               glib::VariantPtr owned(inner);
               if (g_variant_is_of_type(inner, G_VARIANT_TYPE_DOUBLE)) n->value = g_variant_get_double(inner);
             });
    }
    if (!n->is_app && n->child_count > 0) {
      if (n->child_count <= ranged_children) {
        b.call(n->bus, n->path, accessible_iface, "GetChildren", nullptr, [this, n](GVariant* r, const GError*) {
          if (!r || !g_variant_is_of_type(r, G_VARIANT_TYPE("(a(so))"))) return;
          GVariantIter* iter = nullptr;
          g_variant_get(r, "(a(so))", &iter);
          const char* bus = nullptr;
          const char* path = nullptr;
          while (g_variant_iter_loop(iter, "(&s&o)", &bus, &path))
            if (std::string_view(path) != null_path)
              n->children.push_back(element_for(bus, path, bus == n->bus ? n->pid : 0));
          g_variant_iter_free(iter);
          n->children_complete = true;
        });
      } else {
        auto slots = std::make_shared<std::vector<Element>>(ranged_children);
        for (std::int32_t i = 0; i < ranged_children; ++i) {
          b.call(n->bus, n->path, accessible_iface, "GetChildAtIndex", g_variant_new("(i)", i),
                 [this, n, slots, i](GVariant* r, const GError*) {
                   if (!r || !g_variant_is_of_type(r, G_VARIANT_TYPE("((so))"))) return;
                   const char* bus = nullptr;
                   const char* path = nullptr;
                   g_variant_get(r, "((&s&o))", &bus, &path);
                   if (std::string_view(path) != null_path)
                     (*slots)[std::size_t(i)] = element_for(bus, path, bus == n->bus ? n->pid : 0);
                   {
                     n->children.clear();
                     for (Element e : *slots)
                       if (e) n->children.push_back(e);
                   }
                 });
        }
      }
    }
  }
}

void AtspiAccessibility::prefetch(std::span<const Element> elements) {
  std::vector<Node*> todo;
  for (Element e : elements)
    if (Node* n = node(e); n && !n->loaded && !n->missing) todo.push_back(n);
  load(todo);
}

std::vector<Element> AtspiAccessibility::fresh_children(Node& n) {
  std::vector<Element> out;
  auto conn = connection();
  if (!conn || n.missing) return out;
  Batch b(*this, *conn);
  b.call(n.bus, n.path, accessible_iface, "GetChildren", nullptr, [&](GVariant* r, const GError*) {
    if (!r || !g_variant_is_of_type(r, G_VARIANT_TYPE("(a(so))"))) return;
    GVariantIter* iter = nullptr;
    g_variant_get(r, "(a(so))", &iter);
    const char* bus = nullptr;
    const char* path = nullptr;
    while (g_variant_iter_loop(iter, "(&s&o)", &bus, &path))
      if (std::string_view(path) != null_path) out.push_back(element_for(bus, path, n.pid));
    g_variant_iter_free(iter);
  });
  b.wait();
  return out;
}

void AtspiAccessibility::invalidate() {
  for (auto& n : nodes_) n->loaded = false;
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
      Batch b(*this, *conn);
      GVariantBuilder states, attrs, roles, ifaces;
      g_variant_builder_init(&states, G_VARIANT_TYPE("ai"));
      g_variant_builder_add(&states, "i", gint32(1u << ATSPI_STATE_FOCUSED));
      g_variant_builder_add(&states, "i", gint32(0));
      g_variant_builder_init(&attrs, G_VARIANT_TYPE("a{ss}"));
      g_variant_builder_init(&roles, G_VARIANT_TYPE("ai"));
      g_variant_builder_init(&ifaces, G_VARIANT_TYPE("as"));
      GVariant* params = g_variant_new("((aiia{ss}iaiiasib)uib)", &states, ATSPI_Collection_MATCH_ALL, &attrs,
                                       ATSPI_Collection_MATCH_ALL, &roles, ATSPI_Collection_MATCH_ALL, &ifaces,
                                       ATSPI_Collection_MATCH_ALL, FALSE, guint32(ATSPI_Collection_SORT_ORDER_CANONICAL),
                                       gint32(1), TRUE);
      b.call(w->bus, w->path, "org.a11y.atspi.Collection", "GetMatches", params,
             [&](GVariant* r, const GError* e) {
               if (!r || !g_variant_is_of_type(r, G_VARIANT_TYPE("(a(so))"))) {
                 collection_failed = e != nullptr;
                 return;
               }
               GVariantIter* iter = nullptr;
               g_variant_get(r, "(a(so))", &iter);
               const char* bus = nullptr;
               const char* path = nullptr;
               while (g_variant_iter_loop(iter, "(&s&o)", &bus, &path))
                 if (!found && std::string_view(path) != null_path) found = element_for(bus, path, app.pid);
               g_variant_iter_free(iter);
             });
    }
    if (found) return found;
    if (!collection_failed) continue;
    // No collection support: walk the showing part of the window.
    std::vector<Element> level{Element{by_key_[w->bus + '\n' + w->path]}};
    std::size_t budget = 3000;
    while (!level.empty() && budget > 0) {
      std::vector<Node*> ns;
      for (Element e : level) ns.push_back(node(e));
      load(ns);
      std::vector<Element> next;
      for (std::size_t i = 0; i < level.size() && budget > 0; ++i, --budget) {
        Node* n = ns[i];
        if (has_state(n->states, ATSPI_STATE_FOCUSED)) return level[i];
        if (has_state(n->states, ATSPI_STATE_SHOWING)) next.insert(next.end(), n->children.begin(), n->children.end());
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
      if (k->failed || k->ax_role != "AXWindow" || !has_state(k->states, ATSPI_STATE_SHOWING)) continue;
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
    if (auto it = role_names_.find(n->role); it != role_names_.end() && !n->is_app) return it->second;
    if (n->is_app) return std::string("application");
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
        return (has_state(n->states, ATSPI_STATE_CHECKED) || has_state(n->states, ATSPI_STATE_PRESSED)) ? 1.0 : 0.0;
      case ValueKind::number:
        if (n->value) return *n->value;
        break;
      case ValueKind::none:
        break;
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

std::expected<std::int64_t, int> AtspiAccessibility::attribute_value_count(Element e, std::string_view name) {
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

std::expected<std::vector<Element>, int> AtspiAccessibility::attribute_values(Element e, std::string_view name,
                                                                              std::int64_t index,
                                                                              std::int64_t max_values) {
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

int AtspiAccessibility::set_attribute(Element e, std::string_view name, const AttrValue& value) {
  Node* n = node(e);
  if (!n) return ax_error::invalid_element;
  if (n->missing) return ax_error::cannot_complete;
  auto conn = connection();
  if (!conn) return ax_error::cannot_complete;
  int result = ax_error::attribute_unsupported;
  auto boolean_reply = [&result](GVariant* r, const GError* err) {
    if (r && g_variant_is_of_type(r, G_VARIANT_TYPE("(b)"))) {
      gboolean ok = FALSE;
      g_variant_get(r, "(b)", &ok);
      result = ok ? ax_error::success : ax_error::failure;
    } else {
      result = is_missing_method(err) ? ax_error::attribute_unsupported : ax_error::cannot_complete;
    }
  };
  if (name == "AXValue" && !n->is_app) {
    auto* text = std::get_if<std::string>(&value);
    if (!text) return ax_error::illegal_argument;
    Batch b(*this, *conn);
    b.call(n->bus, n->path, "org.a11y.atspi.EditableText", "SetTextContents",
           g_variant_new("(s)", text->c_str()), boolean_reply);
  } else if (name == "AXSelected" && !n->is_app) {
    auto* selected = std::get_if<bool>(&value);
    if (!selected) return ax_error::illegal_argument;
    std::optional<std::pair<std::string, std::string>> parent;
    std::int32_t index = -1;
    {
      Batch b(*this, *conn);
      b.call(n->bus, n->path, "org.freedesktop.DBus.Properties", "Get",
             g_variant_new("(ss)", accessible_iface, "Parent"), [&](GVariant* r, const GError*) {
               if (!r || !g_variant_is_of_type(r, G_VARIANT_TYPE("(v)"))) return;
               GVariant* inner = nullptr;
               g_variant_get(r, "(v)", &inner);
               glib::VariantPtr owned(inner);
               if (!g_variant_is_of_type(inner, G_VARIANT_TYPE("(so)"))) return;
               const char* bus = nullptr;
               const char* path = nullptr;
               g_variant_get(inner, "(&s&o)", &bus, &path);
               parent.emplace(bus, path);
             });
      b.call(n->bus, n->path, accessible_iface, "GetIndexInParent", nullptr, [&](GVariant* r, const GError*) {
        if (r && g_variant_is_of_type(r, G_VARIANT_TYPE("(i)"))) g_variant_get(r, "(i)", &index);
      });
    }
    if (!parent || index < 0) return ax_error::cannot_complete;
    Batch b(*this, *conn);
    b.call(parent->first, parent->second, "org.a11y.atspi.Selection", *selected ? "SelectChild" : "DeselectChild",
           g_variant_new("(i)", index), boolean_reply);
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
  std::vector<std::string> names;
  bool reachable = false;
  {
    Batch b(*this, *conn);
    b.call(n->bus, n->path, "org.a11y.atspi.Action", "GetActions", nullptr, [&](GVariant* r, const GError* err) {
      reachable = r || is_missing_method(err);
      if (!r || !g_variant_is_of_type(r, G_VARIANT_TYPE("(a(sss))"))) return;
      GVariantIter* iter = nullptr;
      g_variant_get(r, "(a(sss))", &iter);
      const char *a = nullptr, *d = nullptr, *k = nullptr;
      while (g_variant_iter_loop(iter, "(&s&s&s)", &a, &d, &k)) names.emplace_back(a);
      g_variant_iter_free(iter);
    });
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
    Batch b(*this, *conn);
    b.call(n->bus, n->path, "org.a11y.atspi.Action", "DoAction", g_variant_new("(i)", index),
           [&](GVariant* r, const GError* err) {
             if (r && g_variant_is_of_type(r, G_VARIANT_TYPE("(b)"))) {
               gboolean ok = FALSE;
               g_variant_get(r, "(b)", &ok);
               result = ok ? ax_error::success : ax_error::failure;
             } else {
               result = is_missing_method(err) ? ax_error::action_unsupported : ax_error::cannot_complete;
             }
           });
  }
  invalidate();
  return result;
}

}  // namespace ulmio::ax::atspi
