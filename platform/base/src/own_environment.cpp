/*
 * Keeps one mutex-guarded list of names for the whole process: a name enters it only if its
 * variable was absent when the setter ran, and both readers consult that list, not the
 * environment.
 */
#include "base/own_environment.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace base {
namespace {

struct OwnVariables {
  std::mutex mutex;
  std::vector<std::string> names;
};

OwnVariables& own() {
  static OwnVariables variables;
  return variables;
}

}  // namespace

void set_for_own_processes(std::string_view name, std::string_view value) {
  const std::string key(name);
  if (std::getenv(key.c_str()) != nullptr) return;  // the user's own setting is theirs to pass on
  ::setenv(key.c_str(), std::string(value).c_str(), 1);
  auto& variables = own();
  std::lock_guard lock(variables.mutex);
  // A repeated call normally stops at getenv; this check matters when the variable was unset in
  // between.
  if (std::ranges::find(variables.names, key) == variables.names.end()) {
    variables.names.push_back(key);
  }
}

std::vector<std::string> own_process_variables() {
  auto& variables = own();
  std::lock_guard lock(variables.mutex);
  return variables.names;
}

bool is_own_process_variable(std::string_view entry) {
  // With no '=', substr keeps the whole entry, so "A=1" and "A" both look up "A".
  const std::string_view name = entry.substr(0, entry.find('='));
  auto& variables = own();
  std::lock_guard lock(variables.mutex);
  return std::ranges::find(variables.names, name) != variables.names.end();
}

}  // namespace base
