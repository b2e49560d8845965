#include "base/json_text.h"

#include <vector>

#include "base/utf8.h"

namespace base::json {
namespace {

// Both walks keep their own stack: a document read from outside may nest deeper than the
// thread's stack would.
template <class J>
bool well_formed(const J& value) {
  std::vector<const J*> pending{&value};
  while (!pending.empty()) {
    const J* node = pending.back();
    pending.pop_back();
    if (node->is_string()) {
      if (!utf8::is_valid(node->template get_ref<const std::string&>())) return false;
    } else if (node->is_object()) {
      for (auto it = node->begin(); it != node->end(); ++it) {
        if (!utf8::is_valid(it.key())) return false;
        pending.push_back(&it.value());
      }
    } else if (node->is_array()) {
      for (const auto& child : *node) pending.push_back(&child);
    }
  }
  return true;
}

// A copy of `value` with every ill-formed string and key made well-formed (lossy).
template <class J>
J well_formed_copy(const J& value) {
  J copy = value;
  std::vector<J*> pending{&copy};
  while (!pending.empty()) {
    J* node = pending.back();
    pending.pop_back();
    if (node->is_string()) {
      auto& s = node->template get_ref<std::string&>();
      if (!utf8::is_valid(s)) s = utf8::lossy(s);
    } else if (node->is_object()) {
      bool keys_ok = true;
      for (auto it = node->begin(); it != node->end() && keys_ok; ++it)
        keys_ok = utf8::is_valid(it.key());
      if (!keys_ok) {
        // Two ill-formed keys may read the same once replaced: the later one wins, as a
        // repeated key does when read.
        J rebuilt = J::object();
        for (auto it = node->begin(); it != node->end(); ++it)
          rebuilt[utf8::lossy(it.key())] = std::move(it.value());
        *node = std::move(rebuilt);
      }
      for (auto it = node->begin(); it != node->end(); ++it) pending.push_back(&it.value());
    } else if (node->is_array()) {
      for (auto& child : *node) pending.push_back(&child);
    }
  }
  return copy;
}

template <class J>
std::string write_any(const J& value, int indent) {
  // Strict can no longer fail once every string is well-formed; it is the library's only
  // reason to throw while writing.
  if (well_formed(value)) return value.dump(indent, ' ', false, J::error_handler_t::strict);
  return well_formed_copy(value).dump(indent, ' ', false, J::error_handler_t::strict);
}

}  // namespace

std::string write(const nlohmann::json& value, int indent) { return write_any(value, indent); }

std::string write(const nlohmann::ordered_json& value, int indent) {
  return write_any(value, indent);
}

bool is_well_formed(const nlohmann::json& value) { return well_formed(value); }

}  // namespace base::json
