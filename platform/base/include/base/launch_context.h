#pragma once

#include <gio/gio.h>

#include "base/glib_ptr.h"
#include "base/own_environment.h"

namespace glib {

// A launch context for programs started for the user: without the variables the application
// set for its own engine processes.
inline ObjectPtr<GAppLaunchContext> user_launch_context() {
  auto context = ObjectPtr<GAppLaunchContext>::adopt(g_app_launch_context_new());
  for (const auto& name : base::own_process_variables()) {
    g_app_launch_context_unsetenv(context.get(), name.c_str());
  }
  return context;
}

}  // namespace glib
