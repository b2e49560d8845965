#pragma once
#include <string_view>

namespace shell {

// Injected into every page at document start, before the page's own scripts: installs the
// event dispatcher that native code calls (window.__ULMIO_SHELL_EVENTS__, not enumerable, not
// replaceable) and turns a press on an element marked `data-shell-drag-region` into a window
// move.
std::string_view init_script();

}  // namespace shell
