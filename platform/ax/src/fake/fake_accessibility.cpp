/*
 * Keeps a whole accessibility tree in memory and answers reads, writes and actions from it. A
 * handle is a node's position in nodes_ plus one, and parents refer to children by the same ids.
 * The counting and paging calls read through copy_attribute, so its checks and injected errors
 * apply to them too. Successful writes and actions are appended to performed, in order.
 * load_fixture fills the tree from JSON in two passes: it builds the nodes first, then resolves
 * references between them by name.
 */
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "ax/fake.h"

namespace ulmio::ax::fake {
namespace {
// Marks the handle given out for a pid that has no application. Ids of real nodes are small
// positions, so the two cannot meet; reads, writes and actions on a marked handle give
// cannot_complete.
constexpr std::uint64_t missing_bit = std::uint64_t{1} << 62;
}

Element FakeAccessibility::add(int pid, std::map<std::string, AttrValue, std::less<>> attributes,
                               Element parent, bool is_application) {
  FakeNode n;
  n.pid = pid;
  n.attributes = std::move(attributes);
  nodes_.push_back(std::move(n));
  // Taken after the push, so the first node gets id 1 and 0 stays the null handle.
  Element e{nodes_.size()};
  if (parent) node(parent).children.push_back(e.id);
  // The first application root of a pid stays its application element; a later one is still stored
  // as a node.
  if (is_application && !applications_.contains(pid)) applications_[pid] = e;
  return e;
}

std::expected<bool, std::string> FakeAccessibility::is_process_trusted(bool) {
  if (bus_error) return std::unexpected(*bus_error);
  return trusted;
}

Element FakeAccessibility::application_element(int pid) {
  if (auto it = applications_.find(pid); it != applications_.end()) return it->second;
  // Going through 32 unsigned bits keeps a negative pid from sign-extending into the upper half.
  // Pid 7 gives bit 62 plus 7.
  auto [it, _] = missing_.try_emplace(pid, Element{missing_bit | static_cast<std::uint32_t>(pid)});
  return it->second;
}

std::expected<AttrValue, int> FakeAccessibility::copy_attribute(Element e, std::string_view name) {
  // Counted before the checks, so failed reads count as well.
  ++reads;
  if (e.id & missing_bit || e.id == 0 || e.id > nodes_.size())
    return std::unexpected(ax_error::cannot_complete);
  const FakeNode& n = node(e);
  // An injected error wins over every stored value, AXChildren included.
  if (auto it = n.read_errors.find(name); it != n.read_errors.end())
    return std::unexpected(it->second);
  // Children come from the tree structure, so a leaf yields an empty list, not no_value, and an
  // attribute stored under this name is not consulted.
  if (name == "AXChildren") {
    std::vector<Element> out;
    out.reserve(n.children.size());
    for (auto id : n.children) out.push_back(Element{id});
    return out;
  }
  if (auto it = n.element_lists.find(name); it != n.element_lists.end()) {
    std::vector<Element> out;
    for (auto id : it->second) out.push_back(Element{id});
    return out;
  }
  if (auto it = n.element_refs.find(name); it != n.element_refs.end()) return Element{it->second};
  if (auto it = n.attributes.find(name); it != n.attributes.end()) return it->second;
  return std::unexpected(ax_error::no_value);
}

std::expected<std::int64_t, int> FakeAccessibility::attribute_value_count(Element e,
                                                                          std::string_view name) {
  auto v = copy_attribute(e, name);
  if (!v) return std::unexpected(v.error());
  if (auto* list = std::get_if<std::vector<Element>>(&*v)) return std::int64_t(list->size());
  return std::unexpected(ax_error::illegal_argument);
}

std::expected<std::vector<Element>, int> FakeAccessibility::attribute_values(
    Element e, std::string_view name, std::int64_t index, std::int64_t max_values) {
  auto v = copy_attribute(e, name);
  if (!v) return std::unexpected(v.error());
  auto* list = std::get_if<std::vector<Element>>(&*v);
  if (!list) return std::unexpected(ax_error::illegal_argument);
  if (index < 0 || max_values < 0) return std::unexpected(ax_error::illegal_argument);
  std::vector<Element> out;
  // The range is clipped to the list: of 5 elements, index 3 with a maximum of 10 yields the last
  // two, and index 5 yields an empty list.
  for (std::int64_t i = index; i < std::int64_t(list->size()) && i < index + max_values; ++i)
    out.push_back((*list)[i]);
  return out;
}

int FakeAccessibility::set_attribute(Element e, std::string_view name, const AttrValue& value) {
  if (e.id & missing_bit || e.id == 0 || e.id > nodes_.size()) return ax_error::cannot_complete;
  FakeNode& n = node(e);
  if (auto it = n.write_errors.find(name); it != n.write_errors.end()) return it->second;
  // Only attributes changes. A name that also has an entry in element_lists or element_refs still
  // reads from there, because copy_attribute looks in those first.
  n.attributes.insert_or_assign(std::string(name), value);
  performed.push_back({e, std::string(name), value});
  return ax_error::success;
}

int FakeAccessibility::perform_action(Element e, std::string_view action) {
  if (e.id & missing_bit || e.id == 0 || e.id > nodes_.size()) return ax_error::cannot_complete;
  FakeNode& n = node(e);
  if (auto it = n.write_errors.find(action); it != n.write_errors.end()) return it->second;
  // Shares the record with attribute writes; the absent value tells an action apart.
  performed.push_back({e, std::string(action), std::nullopt});
  return ax_error::success;
}

// Fixture form: {"applications": [{"pid": 7, "tree": NODE}]} where a NODE is an object with
// AX attributes ("AXRole": "AXButton", "AXValue": 1, "AXPosition": [x, y], "AXSize": [w, h]),
// optional "id", "frame": [x, y, w, h], "children": [NODE...], "windows"/"main_window"/"focused"
// (ids), "read_errors"/"write_errors" ({name: AX error}).
std::map<std::string, Element> FakeAccessibility::load_fixture(std::string_view text) {
  using nlohmann::json;
  json doc = json::parse(text);
  std::map<std::string, Element> ids;
  struct Pending {
    Element e;
    // Points into doc, which must stay alive and unmodified until the second pass is done.
    const json* j;
  };
  std::vector<Pending> pending;

  std::function<Element(const json&, int, Element, bool)> build =
      [&](const json& j, int pid, Element parent, bool is_app) -> Element {
    std::map<std::string, AttrValue, std::less<>> attrs;
    for (auto& [key, val] : j.items()) {
      // Keys without the prefix are structure, handled below. An AX value of another shape, such
      // as null or a three-element array, is dropped without an error.
      if (key.rfind("AX", 0) != 0) continue;
      if (val.is_string())
        attrs[key] = val.get<std::string>();
      else if (val.is_boolean())
        attrs[key] = val.get<bool>();
      else if (val.is_number())
        attrs[key] = val.get<double>();
      else if (val.is_array() && val.size() == 2 && key == "AXPosition")
        attrs[key] = Point{val[0].get<double>(), val[1].get<double>()};
      else if (val.is_array() && val.size() == 2 && key == "AXSize")
        attrs[key] = Size{val[0].get<double>(), val[1].get<double>()};
    }
    if (auto f = j.find("frame"); f != j.end()) {
      // A fixture's frame must be four numbers; anything else is a broken fixture, reported
      // the way the JSON library reports other wrong values.
      if (!f->is_array() || f->size() != 4)
        throw std::invalid_argument("fixture frame must be [x, y, w, h]");
      // Replaces any AXPosition and AXSize read above: [10, 20, 300, 40] gives position (10, 20)
      // and size 300 by 40.
      attrs["AXPosition"] = Point{(*f)[0].get<double>(), (*f)[1].get<double>()};
      attrs["AXSize"] = Size{(*f)[2].get<double>(), (*f)[3].get<double>()};
    }
    Element e = add(pid, std::move(attrs), parent, is_app);
    FakeNode& n = node(e);
    if (auto r = j.find("read_errors"); r != j.end())
      for (auto& [k, v] : r->items()) n.read_errors[k] = v.get<int>();
    if (auto w = j.find("write_errors"); w != j.end())
      for (auto& [k, v] : w->items()) n.write_errors[k] = v.get<int>();
    // When an id occurs twice, the node built later takes it.
    if (auto id = j.find("id"); id != j.end()) ids[id->get<std::string>()] = e;
    pending.push_back({e, &j});
    if (auto c = j.find("children"); c != j.end())
      for (auto& child : *c) build(child, pid, e, false);
    return e;
  };

  for (auto& app : doc.at("applications")) {
    int pid = app.at("pid").get<int>();
    build(app.at("tree"), pid, Element{}, true);
  }
  // References wait until here because an id may name a node built after the one that mentions it.
  // An unknown id makes at() throw std::out_of_range.
  for (auto& p : pending) {
    FakeNode& n = node(p.e);
    const json& j = *p.j;
    if (auto w = j.find("windows"); w != j.end()) {
      auto& list = n.element_lists["AXWindows"];
      for (auto& id : *w) list.push_back(ids.at(id.get<std::string>()).id);
    } else if (applications_.contains(n.pid) && applications_[n.pid] == p.e) {
      // Without a "windows" key, an application root lists its direct children whose AXRole is
      // AXWindow; deeper windows are not found. An explicit empty "windows" array takes the branch
      // above and leaves the list empty.
      auto& list = n.element_lists["AXWindows"];
      for (auto id : n.children) {
        auto role = nodes_[id - 1].attributes.find("AXRole");
        if (role != nodes_[id - 1].attributes.end() && std::get_if<std::string>(&role->second) &&
            std::get<std::string>(role->second) == "AXWindow")
          list.push_back(id);
      }
    }
    if (auto m = j.find("main_window"); m != j.end())
      n.element_refs["AXMainWindow"] = ids.at(m->get<std::string>()).id;
    if (auto f = j.find("focused"); f != j.end())
      n.element_refs["AXFocusedUIElement"] = ids.at(f->get<std::string>()).id;
  }
  return ids;
}

}  // namespace ulmio::ax::fake
