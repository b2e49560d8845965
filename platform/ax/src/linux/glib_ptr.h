#pragma once
// The GLib ownership wrappers live in platform/base; this name stays for the backend's files,
// and so does the backend's spelling of their namespace.
#include "base/glib_ptr.h"

namespace ulmio::ax {
namespace glib = ::glib;
}  // namespace ulmio::ax
