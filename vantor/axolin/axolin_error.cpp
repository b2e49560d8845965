#include "axolin_error.h"

namespace ulmio::axolin {

std::string AppOpenerError::description() const {
  if (kind == Kind::app_not_found)
    return "Application not found for identifier: '" + identifier + "'";
  std::string text = "Failed to open/activate application '" + identifier + "'";
  if (underlying) text += ": " + *underlying;
  return text;
}

std::string AxolinError::description() const {
  switch (kind) {
    case Kind::app_not_found:
      return "No running application found with PID " + std::to_string(pid) + ".";
    case Kind::internal_error: return "Internal SDK error: " + message;
    case Kind::accessibility_denied:
      return "Accessibility access is denied. Please grant permissions in System Settings > "
             "Privacy & Security > Accessibility.";
    case Kind::app_opener: return opener ? opener->description() : std::string{};
  }
  return {};
}

}  // namespace ulmio::axolin
