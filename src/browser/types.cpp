// Readers of the structured browser arguments. Their failure texts are the shell's argument
// reasons (shell/arguments.h: "invalid type: null, expected a boolean"), because the agent sees
// them inside the shell's argument error.
#include "browser/types.h"

#include <array>

#include "shell/arguments.h"

namespace ulmio::browser {
namespace {

using Json = shell::Json;
using Fail = std::unexpected<std::string>;

using shell::arguments::invalid_type;
using shell::arguments::read_bool;
using shell::arguments::read_string;
using shell::arguments::read_u32;

// ---- SnapshotOpts ----

constexpr std::array<const char*, 6> kSnapshotFields = {"interactive", "urls",     "compact",
                                                        "depth",       "selector", "page"};

// index is a position in kSnapshotFields, so that array and the cases below must keep the same
// order. The array form of the options uses this order too.
std::expected<void, std::string> read_snapshot_field(SnapshotOpts& opts, std::size_t index,
                                                     const Json& v) {
  // Null is not filtered out here as it is for the other fields: it goes to read_bool and is
  // judged there. For the other fields null means the same as leaving them out.
  auto set_bool = [&](std::optional<bool>& slot) -> std::expected<void, std::string> {
    auto b = read_bool(v);
    if (!b) return Fail(b.error());
    slot = *b;
    return {};
  };
  auto set_u32 = [&](std::optional<std::uint32_t>& slot) -> std::expected<void, std::string> {
    if (v.is_null()) return {};
    auto n = read_u32(v);
    if (!n) return Fail(n.error());
    slot = *n;
    return {};
  };
  switch (index) {
    case 0: return set_bool(opts.interactive);
    case 1: return set_bool(opts.urls);
    case 2: return set_bool(opts.compact);
    case 3: return set_u32(opts.depth);
    case 4: {
      if (v.is_null()) return {};
      auto s = read_string(v);
      if (!s) return Fail(s.error());
      opts.selector = std::move(*s);
      return {};
    }
    default: return set_u32(opts.page);
  }
}

// ---- BatchStep ----

enum class FieldKind { text, optional_u32, optional_text };

struct FieldSpec {
  const char* name;
  FieldKind kind;
};

// The order of fields is also their order in the array form of a step, so moving an entry changes
// what positional input means.
struct StepKind {
  const char* verb;
  const char* name;  // as messages name the kind
  std::vector<FieldSpec> fields;
};

// One table drives verb lookup, field reading and error texts. find_kind hands out pointers into
// it, which stay valid because the vector is static and const.
const std::vector<StepKind>& step_kinds() {
  static const std::vector<StepKind> kinds = {
      {"open", "Open", {{"url", FieldKind::text}}},
      {"click", "Click", {{"target", FieldKind::text}}},
      {"fill", "Fill", {{"target", FieldKind::text}, {"text", FieldKind::text}}},
      {"type", "Type", {{"target", FieldKind::text}, {"text", FieldKind::text}}},
      {"press", "Press", {{"key", FieldKind::text}}},
      {"scroll", "Scroll", {{"direction", FieldKind::text}, {"pixels", FieldKind::optional_u32}}},
      {"wait",
       "Wait",
       {{"milliseconds", FieldKind::optional_u32}, {"selector", FieldKind::optional_text}}},
      {"select", "Select", {{"target", FieldKind::text}, {"value", FieldKind::text}}},
      {"insert", "Insert", {{"text", FieldKind::text}}},
      {"check", "Check", {{"target", FieldKind::text}}},
      {"uncheck", "Uncheck", {{"target", FieldKind::text}}},
      {"scrollintoview", "ScrollIntoView", {{"target", FieldKind::text}}},
      {"frame", "Frame", {{"selector", FieldKind::text}}},
  };
  return kinds;
}

// Reads one field value into `out` (left out when an optional one is null).
std::expected<void, std::string> read_step_field(const FieldSpec& spec, const Json& v, Json& out) {
  switch (spec.kind) {
    case FieldKind::text: {
      auto s = read_string(v);
      if (!s) return Fail(s.error());
      out[spec.name] = std::move(*s);
      return {};
    }
    case FieldKind::optional_u32: {
      if (v.is_null()) return {};
      auto n = read_u32(v);
      if (!n) return Fail(n.error());
      out[spec.name] = *n;
      return {};
    }
    case FieldKind::optional_text: {
      if (v.is_null()) return {};
      auto s = read_string(v);
      if (!s) return Fail(s.error());
      out[spec.name] = std::move(*s);
      return {};
    }
  }
  // Not reached for the three kinds above; it gives the function a return value on every path.
  return {};
}

std::expected<const StepKind*, std::string> find_kind(const Json& verb) {
  if (!verb.is_string()) return Fail(invalid_type(verb, "variant identifier"));
  const auto& name = verb.get_ref<const std::string&>();
  // The comparison is exact, so "Open" is not accepted for "open".
  for (const auto& kind : step_kinds())
    if (name == kind.verb) return &kind;
  // The list follows table order, so a verb added to the table shows up in this message by itself.
  std::string list;
  for (const auto& kind : step_kinds()) {
    if (!list.empty()) list += ", ";
    list += std::string("`") + kind.verb + "`";
  }
  return Fail("unknown variant `" + shell::arguments::escaped_text(name) + "`, expected one of " +
              list);
}

// Accepts a step as an object with a "verb" member or as an array whose first element is the verb.
// Both forms yield the same BatchStep, with fields stored by name, but they treat an omitted
// optional field differently.
std::expected<BatchStep, std::string> read_step(const Json& v) {
  if (v.is_object()) {
    auto verb = v.find("verb");
    if (verb == v.end()) return Fail(std::string("missing field `verb`"));
    auto kind = find_kind(*verb);
    if (!kind) return Fail(kind.error());
    // The verb is taken from the table, and fields starts as an empty object so that a step
    // without stored fields still holds an object.
    BatchStep step{(*kind)->verb, Json::object()};
    // Members in key order, as the reader meets them; unknown members are skipped.
    for (const auto& [key, value] : v.items()) {
      for (const auto& spec : (*kind)->fields) {
        if (key != spec.name) continue;
        if (auto r = read_step_field(spec, value, step.fields); !r) return Fail(r.error());
      }
    }
    // Checked after all members were read, so a bad value is reported before a missing field: a
    // fill step with an unreadable "text" and no "target" fails on "text". Optional fields may be
    // absent here because read_step_field stores nothing for null.
    for (const auto& spec : (*kind)->fields) {
      if (spec.kind == FieldKind::text && !step.fields.contains(spec.name))
        return Fail(std::string("missing field `") + spec.name + "`");
    }
    return step;
  }
  if (v.is_array()) {
    if (v.empty()) return Fail(std::string("missing field `verb`"));
    auto kind = find_kind(v[0]);
    if (!kind) return Fail(kind.error());
    const auto& fields = (*kind)->fields;
    // The verb is not counted, so the lengths in the messages below are one less than the array's
    // own size.
    const std::size_t found = v.size() - 1;
    BatchStep step{(*kind)->verb, Json::object()};
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // Optional fields need a place in this form too. ["scroll","down"] has found = 1 and fails
      // at i = 1 with "invalid length 1, expected struct variant BatchStep::Scroll with 2
      // elements", while ["scroll","down",null] is accepted without pixels.
      if (i >= found) {
        return Fail("invalid length " + std::to_string(found) +
                    ", expected struct variant BatchStep::" + (*kind)->name + " with " +
                    std::to_string(fields.size()) +
                    (fields.size() == 1 ? " element" : " elements"));
      }
      if (auto r = read_step_field(fields[i], v[i + 1], step.fields); !r) return Fail(r.error());
    }
    // Surplus elements are noticed only after the expected ones were read, so a bad value wins
    // over a wrong length. ["click","#a","x"] gives "invalid length 2, expected 1 element in
    // sequence".
    if (found > fields.size()) {
      return Fail("invalid length " + std::to_string(found) + ", expected " +
                  std::to_string(fields.size()) +
                  (fields.size() == 1 ? " element in sequence" : " elements in sequence"));
    }
    return step;
  }
  return Fail(invalid_type(v, "internally tagged enum BatchStep"));
}

}  // namespace

// Uses the same name list as the reader, so both agree on which keys count as snapshot options.
bool is_snapshot_field(std::string_view key) {
  for (const char* name : kSnapshotFields)
    if (key == name) return true;
  return false;
}

std::expected<SnapshotOpts, std::string> read_snapshot_opts(const shell::Json& value) {
  SnapshotOpts opts;
  if (value.is_null()) return opts;  // an absent option set: every default
  if (value.is_object()) {
    // Names that match no field are skipped without an error: {"page":2,"other":1} sets page
    // alone.
    for (const auto& [key, member] : value.items()) {
      for (std::size_t i = 0; i < kSnapshotFields.size(); ++i) {
        if (key != kSnapshotFields[i]) continue;
        if (auto r = read_snapshot_field(opts, i, member); !r) return Fail(r.error());
      }
    }
    return opts;
  }
  if (value.is_array()) {
    // The array form needs all six places. [true] stores interactive, then fails at i = 1 with
    // "invalid length 1", and an empty array fails at once with length 0.
    for (std::size_t i = 0; i < kSnapshotFields.size(); ++i) {
      if (i >= value.size()) {
        // The 6 in this text is fixed and has to change together with kSnapshotFields.
        return Fail("invalid length " + std::to_string(value.size()) +
                    ", expected struct SnapshotOpts with 6 elements");
      }
      if (auto r = read_snapshot_field(opts, i, value[i]); !r) return Fail(r.error());
    }
    // Seven elements get here only when the first six could be read, and then fail with "invalid
    // length 7".
    if (value.size() > kSnapshotFields.size()) {
      return Fail("invalid length " + std::to_string(value.size()) +
                  ", expected fewer elements in array");
    }
    return opts;
  }
  return Fail(invalid_type(value, "struct SnapshotOpts"));
}

// All or nothing: the first bad step ends the reading, its reason is returned without the step's
// position, and the steps read before it are dropped. An empty array is a valid, empty list, but
// null is refused.
std::expected<std::vector<BatchStep>, std::string> read_batch_steps(const shell::Json& value) {
  if (!value.is_array()) return Fail(invalid_type(value, "a sequence"));
  std::vector<BatchStep> steps;
  steps.reserve(value.size());
  for (const auto& element : value) {
    auto step = read_step(element);
    if (!step) return Fail(step.error());
    steps.push_back(std::move(*step));
  }
  return steps;
}

}  // namespace ulmio::browser
