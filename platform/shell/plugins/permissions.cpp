// Resolution of capabilities into grant tables, and the checker built from them.
#include "shell/permissions.h"

#include <algorithm>
#include <set>
#include <utility>

namespace shell::acl {
namespace {

constexpr std::string_view kCorePrefix = "core:";

// "core:window:allow-start-dragging" → {"core:window", "allow-start-dragging"}.
std::pair<std::string, std::string> split_reference(std::string_view name) {
  // The last colon splits, because a manifest key may itself hold one. A name with no colon is a
  // key alone and means its default set: "fs" gives {"fs", "default"}.
  const auto colon = name.rfind(':');
  if (colon == std::string_view::npos) return {std::string(name), "default"};
  return {std::string(name.substr(0, colon)), std::string(name.substr(colon + 1))};
}

// An absent list and an empty one count the same: neither makes a permission scoped.
bool has_entries(const std::optional<std::vector<ScopeValue>>& list) {
  return list && !list->empty();
}

void append(std::vector<ScopeValue>& to, const std::vector<ScopeValue>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

// Turns the permission names of each capability into flat tables: expand follows sets down to
// single permissions, and apply files each one under its commands or in a global scope. The tables
// grow in `out_`, which run moves out at the end, so an instance serves for one run.
class Resolver {
 public:
  explicit Resolver(const Catalogue& catalogue) : catalogue_(catalogue) {}

  std::expected<ResolvedCapabilities, std::string> run(const std::vector<Capability>& caps) {
    for (const auto& cap : caps) {
      for (const auto& ref : cap.permissions) {
        auto [key, id] = split_reference(ref.name);
        if (auto r = expand(cap, ref, key, id, 0); !r) return std::unexpected(r.error());
      }
    }
    return std::move(out_);
  }

 private:
  // Sets may nest; a chain deeper than this can only be a set that reaches itself.
  static constexpr int kMaxDepth = 32;

  // `cap` and `ref` go down unchanged through nested sets, so the windows of the capability and
  // the scope written at the reference reach every permission in the set. Any unknown name ends
  // the whole resolution with an error.
  std::expected<void, std::string> expand(const Capability& cap, const PermissionRef& ref,
                                          const std::string& key, const std::string& id,
                                          int depth) {
    if (depth > kMaxDepth) {
      return std::unexpected("permission set `" + key + ":" + id + "` contains itself");
    }
    const auto manifest = catalogue_.find(key);
    if (manifest == catalogue_.end()) {
      return std::unexpected("unknown permission manifest `" + key + "` in `" + ref.name + "`");
    }
    const PermissionSet* set = nullptr;
    // "default" is tested first and always means the default set. For other names a permission
    // wins over a set of the same name.
    if (id == "default") {
      if (!manifest->second.default_set) {
        return std::unexpected("manifest `" + key + "` has no default set");
      }
      set = &*manifest->second.default_set;
    } else if (auto p = manifest->second.permissions.find(id);
               p != manifest->second.permissions.end()) {
      apply(cap, ref, key, p->second);
      return {};
    } else if (auto s = manifest->second.sets.find(id); s != manifest->second.sets.end()) {
      set = &s->second;
    } else {
      return std::unexpected("unknown permission `" + key + ":" + id + "`");
    }
    for (const auto& member : set->members) {
      std::string member_key = key;
      std::string member_id = member;
      // A member without a colon belongs to the manifest of its set. It must not go through
      // split_reference, which would take the bare name for a manifest key.
      if (member.find(':') != std::string::npos) {
        std::tie(member_key, member_id) = split_reference(member);
      }
      if (auto r = expand(cap, ref, member_key, member_id, depth + 1); !r) return r;
    }
    return {};
  }

  void apply(const Capability& cap, const PermissionRef& ref, const std::string& key,
             const Permission& permission) {
    // Taken from both sources, the reference and the permission, since either alone is enough to
    // need a scope entry.
    const bool scoped = !ref.allow.empty() || !ref.deny.empty() ||
                        has_entries(permission.allow_scope) || has_entries(permission.deny_scope);
    Scope scope;
    append(scope.allow, ref.allow);
    append(scope.deny, ref.deny);
    if (permission.allow_scope) append(scope.allow, *permission.allow_scope);
    if (permission.deny_scope) append(scope.deny, *permission.deny_scope);

    if (permission.allow_commands.empty() && permission.deny_commands.empty()) {
      // A permission without commands widens (or just creates) its plugin's global scope.
      auto& global = out_.global_scopes[std::string(plugin_name(key))];
      append(global.allow, scope.allow);
      append(global.deny, scope.deny);
      return;
    }
    // Stays empty for an unscoped grant, which admits the command but adds no entries to its
    // admission. Numbers start at 1, and all grants made in this call share one, which lets admit
    // add their entries once.
    std::optional<std::uint64_t> number;
    if (scoped) {
      number = ++last_scope_;
      out_.command_scopes.emplace(*number, std::move(scope));
    }
    const CommandGrant grant{cap.windows, {}, true, number};
    // Allow and deny lists are filed separately under the same kind of key. The grants of several
    // capabilities for one command gather in one list.
    for (const auto& command : permission.allow_commands) {
      out_.allowed[command_key(key, command)].push_back(grant);
    }
    for (const auto& command : permission.deny_commands) {
      out_.denied[command_key(key, command)].push_back(grant);
    }
  }

  const Catalogue& catalogue_;
  ResolvedCapabilities out_;
  std::uint64_t last_scope_ = 0;
};

// Matches `pattern` (already checked) against `text` from the given positions.
bool glob_match_from(std::string_view p, std::size_t pi, std::string_view t, std::size_t ti) {
  while (pi < p.size()) {
    const char c = p[pi];
    if (c == '*') {
      while (pi < p.size() && p[pi] == '*') ++pi;
      // Stars at the end accept whatever is left. Otherwise each remaining start is tried, the end
      // of the text included, so that "*" can also stand for nothing.
      if (pi == p.size()) return true;
      for (std::size_t k = ti; k <= t.size(); ++k) {
        if (glob_match_from(p, pi, t, k)) return true;
      }
      return false;
    }
    // Everything below reads t[ti], so a pattern that still wants a character must fail here.
    if (ti == t.size()) return false;
    if (c == '?') {
      ++pi;
      ++ti;
      continue;
    }
    if (c == '[') {
      // For "[!a-c]" against "b", `negate` is set, the range a to c finds "b", and since found
      // equals negate the match fails. Against "x" nothing is found and the match goes on.
      std::size_t q = pi + 1;
      bool negate = false;
      if (q < p.size() && (p[q] == '!' || p[q] == '^')) {
        negate = true;
        ++q;
      }
      bool found = false;
      bool first = true;
      // `first` lets a "]" directly after the opening count as a member; a later one closes the
      // class.
      while (q < p.size() && (first || p[q] != ']')) {
        first = false;
        char lo = p[q];
        if (lo == '\\' && q + 1 < p.size()) lo = p[++q];
        char hi = lo;
        // A "-" makes a range only with a member after it, so in "[a-]" it is an ordinary
        // character.
        if (q + 2 < p.size() && p[q + 1] == '-' && p[q + 2] != ']') {
          hi = p[q + 2];
          q += 2;
        }
        if (t[ti] >= lo && t[ti] <= hi) found = true;
        ++q;
      }
      if (found == negate) return false;
      pi = q + 1;
      ++ti;
      continue;
    }
    char literal = c;
    if (c == '\\' && pi + 1 < p.size()) literal = p[++pi];
    if (t[ti] != literal) return false;
    ++pi;
    ++ti;
  }
  return ti == t.size();
}

// For "*ab" against "aab" the first "a" matches, then "b" meets "a". The match goes back to just
// after the star, lets the star take one character more, and succeeds from the second "a".
bool wildcard_match(std::string_view p, std::string_view t) {
  // Only "*" is special: the classic greedy match with one backtrack point.
  std::size_t pi = 0, ti = 0, star = std::string_view::npos, mark = 0;
  while (ti < t.size()) {
    if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ti;
    } else if (pi < p.size() && p[pi] == t[ti]) {
      ++pi;
      ++ti;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ti = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  // The text is used up, so anything left in the pattern other than stars means no match.
  return pi == p.size();
}

bool path_match_from(std::string_view p, std::size_t pi, std::string_view t, std::size_t ti) {
  while (pi < p.size()) {
    // Must come before the test for a single "*", which would otherwise take the first star and
    // stop at the next slash.
    if (p.substr(pi, 2) == "**") {
      pi += 2;
      for (std::size_t k = ti; k <= t.size(); ++k) {
        if (path_match_from(p, pi, t, k)) return true;
      }
      return false;
    }
    if (p[pi] == '*') {
      ++pi;
      for (std::size_t k = ti; k <= t.size(); ++k) {
        if (path_match_from(p, pi, t, k)) return true;
        // The break comes after the attempt at this position, so the rest of the pattern may still
        // begin at the slash.
        if (k < t.size() && t[k] == '/') break;
      }
      return false;
    }
    if (ti == t.size()) return false;
    if (p[pi] == '?') {
      if (t[ti] == '/') return false;
    } else if (p[pi] != t[ti]) {
      return false;
    }
    ++pi;
    ++ti;
  }
  return ti == t.size();
}

std::string lower_scheme(std::string_view url) {
  std::string out(url);
  const auto colon = out.find(':');
  if (colon == std::string::npos) return out;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = out[i];
    const bool scheme_char = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!scheme_char) return out;
  }
  std::transform(
      out.begin(), out.begin() + static_cast<std::ptrdiff_t>(colon), out.begin(),
      [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

// Answers from tables that stay fixed after construction; admit is const and only reads them.
class Checker final : public PermissionChecker {
 public:
  Checker(Catalogue catalogue, ResolvedCapabilities resolved)
      : catalogue_(std::move(catalogue)), resolved_(std::move(resolved)) {}

  // A deny grant for the window refuses the command outright, whatever the allow grants or scopes
  // say. Otherwise one allow grant that names the window is enough, and the entries of all such
  // grants are merged with the plugin's global scope.
  std::expected<Admission, std::string> admit(std::string_view window_label,
                                              std::string_view plugin,
                                              std::string_view command) const override {
    // Must have the same form as command_key builds, with the plugin name already free of "core:",
    // or no grant would be found.
    std::string key = "plugin:";
    key.append(plugin).append("|").append(command);
    auto refusal = [&] { return std::unexpected("Command " + key + " not allowed by ACL"); };

    if (auto d = resolved_.denied.find(key); d != resolved_.denied.end()) {
      for (const auto& grant : d->second) {
        if (names_window(grant, window_label)) return refusal();
      }
    }
    const auto a = resolved_.allowed.find(key);
    if (a == resolved_.allowed.end()) return refusal();

    Admission admission;
    bool admitted = false;
    std::set<std::uint64_t> seen;
    for (const auto& grant : a->second) {
      if (!names_window(grant, window_label)) continue;
      admitted = true;
      // The grant has already admitted the command; this skips only the copying when it has no
      // scope or its number was seen before.
      if (!grant.scope || !seen.insert(*grant.scope).second) continue;
      if (auto s = resolved_.command_scopes.find(*grant.scope);
          s != resolved_.command_scopes.end()) {
        for (const auto& v : s->second.allow) admission.allow.push_back(v);
        for (const auto& v : s->second.deny) admission.deny.push_back(v);
      }
    }
    if (!admitted) return refusal();
    if (auto g = resolved_.global_scopes.find(std::string(plugin));
        g != resolved_.global_scopes.end()) {
      for (const auto& v : g->second.allow) admission.allow.push_back(v);
      for (const auto& v : g->second.deny) admission.deny.push_back(v);
    }
    return admission;
  }

 private:
  // A grant with an empty window list names no window and so has no effect.
  static bool names_window(const CommandGrant& grant, std::string_view label) {
    return std::ranges::any_of(grant.windows,
                               [&](const std::string& p) { return glob_match(p, label); });
  }

  Catalogue catalogue_;
  ResolvedCapabilities resolved_;
};

}  // namespace

std::string_view plugin_name(std::string_view manifest_key) {
  if (manifest_key.starts_with(kCorePrefix)) return manifest_key.substr(kCorePrefix.size());
  return manifest_key;
}

// "core:window" with "close" gives "plugin:window|close". A manifest "window" would give the same
// key, so the two would share their grants.
std::string command_key(std::string_view manifest_key, std::string_view command) {
  std::string key = "plugin:";
  key.append(plugin_name(manifest_key)).append("|").append(command);
  return key;
}

std::expected<ResolvedCapabilities, std::string> resolve_capabilities(
    const Catalogue& catalogue, const std::vector<Capability>& capabilities) {
  return Resolver(catalogue).run(capabilities);
}

std::expected<void, std::string> check_glob(std::string_view pattern) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\') {
      if (i + 1 == pattern.size()) {
        return std::unexpected("invalid glob pattern `" + std::string(pattern) +
                               "`: dangling escape");
      }
      // Skips the escaped character, so that a "[" after a backslash does not open a class.
      ++i;
    } else if (pattern[i] == '[') {
      std::size_t q = i + 1;
      if (q < pattern.size() && (pattern[q] == '!' || pattern[q] == '^')) ++q;
      if (q < pattern.size() && pattern[q] == ']') ++q;  // a leading "]" is a member
      while (q < pattern.size() && pattern[q] != ']') {
        if (pattern[q] == '\\') ++q;
        ++q;
      }
      // An escape at the very end, as in "[\", carries q beyond the size, hence the test for
      // greater as well as equal.
      if (q >= pattern.size()) {
        return std::unexpected("invalid glob pattern `" + std::string(pattern) +
                               "`: unclosed character class");
      }
      i = q;
    }
  }
  return {};
}

bool glob_match(std::string_view pattern, std::string_view text) {
  // glob_match_from relies on a closed class, so a malformed pattern counts as no match.
  if (!check_glob(pattern)) return false;
  return glob_match_from(pattern, 0, text, 0);
}

std::expected<std::shared_ptr<const PermissionChecker>, std::string> make_permission_checker(
    Catalogue catalogue, ResolvedCapabilities resolved) {
  // Denied patterns are checked as strictly as allowed ones: a malformed one would match no
  // window, and its denial would silently be lost.
  for (const auto* table : {&resolved.allowed, &resolved.denied}) {
    for (const auto& [key, grants] : *table) {
      for (const auto& grant : grants) {
        for (const auto& pattern : grant.windows) {
          if (auto r = check_glob(pattern); !r) return std::unexpected(r.error());
        }
        for (const auto& pattern : grant.webviews) {
          if (auto r = check_glob(pattern); !r) return std::unexpected(r.error());
        }
      }
    }
  }
  return std::make_shared<const Checker>(std::move(catalogue), std::move(resolved));
}

// Pattern and URL get the same treatment of the scheme; all that follows it is compared with case.
// The "*" here also crosses "/".
bool url_pattern_match(std::string_view pattern, std::string_view url) {
  return wildcard_match(lower_scheme(pattern), lower_scheme(url));
}

bool path_pattern_match(std::string_view pattern, std::string_view path) {
  return path_match_from(pattern, 0, path, 0);
}

// Deny wins over allow, and with no allow entry for the value the answer is no. An admission
// without scope entries therefore admits the command but no value.
bool scope_admits_value(const Admission& admission, std::string_view field, std::string_view value,
                        bool (*match)(std::string_view, std::string_view)) {
  auto matches_any = [&](const Json& entries) {
    if (!entries.is_array()) return false;
    for (const auto& entry : entries) {
      if (!entry.is_object()) continue;
      const auto it = entry.find(field);
      // An entry that lacks a string under `field` counts as no match, so a rule written for
      // "path" has no bearing on a "url".
      if (it == entry.end() || !it->is_string()) continue;
      if (match(it->get_ref<const std::string&>(), value)) return true;
    }
    return false;
  };
  return matches_any(admission.allow) && !matches_any(admission.deny);
}

}  // namespace shell::acl
