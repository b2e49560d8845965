#pragma once
// The compiled-in permission vocabulary of the application and the capabilities of its windows.
#include <vector>

#include "shell/permissions.h"

namespace ulmio::manifest {

// The 22 permission manifests: the sign-in plugin's, the shell's core groups (and their aggregate
// "core") and the standard plugins that take commands.
shell::acl::Catalogue permission_catalogue();

// The capabilities of the windows "companion" and "main", in that order.
std::vector<shell::acl::Capability> window_capabilities();

}  // namespace ulmio::manifest
