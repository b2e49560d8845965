// The AX attributes and actions of an element, read from and written to AT-SPI.
#include <atspi/atspi-constants.h>

#include <algorithm>

#include "atspi_accessibility.h"
#include "atspi_node.h"
#include "atspi_roles.h"

namespace ulmio::ax::atspi {

// Answers in three stages. Window and focus attributes exist only on applications and are worked
// out anew on each call. AXChildren may need the complete child list. Everything else comes from
// fields that load() fills once per element. A missing node or a failed load gives
// cannot_complete, while an element that was read but lacks the datum gives no_value, so callers
// can tell an unreachable target from an empty attribute.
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
    // The children are loaded as one group, because the filter below needs each one's role and
    // states. load() skips those already loaded.
    std::vector<Element> kids = fresh_children(*n);
    std::vector<Node*> kid_nodes;
    kid_nodes.reserve(kids.size());
    for (Element k : kids) kid_nodes.push_back(node(k));
    load(kid_nodes);
    std::vector<Element> windows;
    std::optional<Element> main;
    // kids and kid_nodes run in parallel, so index i names the same child in both. A child that
    // failed to load, is not a window or is not showing is dropped.
    for (std::size_t i = 0; i < kids.size(); ++i) {
      Node* k = kid_nodes[i];
      if (k->failed || k->ax_role != "AXWindow" || !has_state(k->states, ATSPI_STATE_SHOWING))
        continue;
      windows.push_back(kids[i]);
      // The first active window wins. With none active, the first showing window stands in for it
      // below, so no_value means the application shows no window at all.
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
    // load() may leave only the first children here, or none when GetChildren failed. This list
    // replaces the partial one, and the flag keeps later calls from fetching it again.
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
    // Names are shared by all elements with the same role number, and load() asks for each just
    // once. A role whose name call failed has no entry and gives no_value.
    if (auto it = role_names_.find(n->role); it != role_names_.end()) return it->second;
    return std::unexpected(ax_error::no_value);
  }
  if (name == "AXTitle") {
    // Text elements have no title. For static text the name is returned as AXValue instead, so it
    // is not reported twice.
    if (kind == ValueKind::text || kind == ValueKind::static_text || n->name.empty())
      return std::unexpected(ax_error::no_value);
    return n->name;
  }
  if (name == "AXValue") {
    switch (kind) {
      case ValueKind::text:
        if (n->text) return *n->text;
        break;
      // The name goes first because load() fetches the text of a static element only when its name
      // is empty.
      case ValueKind::static_text:
        if (!n->name.empty()) return n->name;
        if (n->text) return *n->text;
        break;
      case ValueKind::toggle:
        // Checked and pressed both count as on, so a toggle always has a value: 1.0 or 0.0, never
        // no_value.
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
    // Unset when the element was not showing at load time or the extents call gave nothing usable.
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
  // Uses the count the element reports, without fetching the list. It can exceed the size of
  // AXChildren, which leaves out null references. Applications take the general path below, since
  // load() does not read their children.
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
      // With 50 of 200 children loaded, index 40 and max_values 20 reach to 60, past the 50 held,
      // so the whole list is fetched. Index 0 with 20 is served from what is there.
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
  // An index at or past the end gives an empty list, not an error, and a range that runs over the
  // end is cut short.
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
  // A true reply is success and a false one is failure. Without a readable boolean, a missing
  // method means the element lacks the interface, so the caller's own "unsupported" code is
  // returned; other errors become cannot_complete.
  if (auto ok = dbus::read_bool(reply)) return *ok ? ax_error::success : ax_error::failure;
  return dbus::is_missing_method(error) ? unsupported : ax_error::cannot_complete;
}
}  // namespace

// AXValue is written on the element itself, AXSelected through its parent. A value of the wrong
// type is refused before anything is sent.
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
    // AT-SPI selects through the container, so the parent and the element's index in it are needed
    // first. They are asked for together in an inner scope, which must end before either is read
    // because the handlers fill them in.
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
    // A negative index names no child, so there is nothing to select.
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
  // Runs whatever the result, since a call that timed out may still have taken effect in the
  // target and made earlier reads stale.
  invalidate();
  return result;
}

// Works in three rounds, each needing the answer of the one before: the number of actions, their
// names, then DoAction with the chosen index.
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
      // An error saying the method is missing still proves that the target answered. That case
      // ends as action_unsupported through the empty name list, any other error as
      // cannot_complete.
      reachable = r || dbus::is_missing_method(error);
      count = variant_i32(r);
    });
  }
  // No count or a negative one gives no names, and a count of 200 is cut to 64, which bounds the
  // calls sent below.
  std::vector<std::string> names(std::size_t(std::clamp(count.value_or(0), 0, 64)));
  {
    Calls b(*this, call_timeout_ms);
    for (std::size_t i = 0; i < names.size(); ++i) {
      auto call = dbus::method_call(n->bus, n->path, "org.a11y.atspi.Action", "GetName");
      dbus::append_i32(call.get(), std::int32_t(i));
      b.send(std::move(call), [&names, i](DBusMessage* r, std::string_view) {
        // Each reply lands in its own slot. A name that could not be read stays empty, so the
        // later positions still match the action indices.
        if (auto name = dbus::basic_string(r)) names[i] = std::move(*name);
      });
    }
  }
  if (!reachable) return ax_error::cannot_complete;
  if (names.empty()) return ax_error::action_unsupported;
  // The toolkit's name for "press" differs by widget.
  std::int32_t index = 0;
  // The order of this list decides, not the widget's: names "toggle", "click" give index 1.
  // Matching is exact, and when nothing matches the element's first action, index 0, is used.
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
