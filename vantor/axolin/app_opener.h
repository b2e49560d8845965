#pragma once
// Finds an application by a loose identifier (path of its description, identifier or name),
// opens or activates it, and reports its process id.
#include <expected>
#include <string>

#include "ax/platform.h"
#include "axolin_error.h"

namespace ulmio::axolin {

struct AppOpenerResult {
  int pid = 0;
  std::string app_name;
  std::string processing_time_seconds;
};

std::expected<AppOpenerResult, AppOpenerError> open_application(ax::Platform& p,
                                                                const std::string& identifier);

// An identifier that names an application description by path (".desktop" with a "/").
bool looks_like_application_path(std::string_view identifier);

}  // namespace ulmio::axolin
