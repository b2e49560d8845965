#pragma once
// The GLib ownership wrappers live in platform/base; this name stays for the backend's files.
#include "base/glib_ptr.h"
