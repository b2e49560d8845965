#pragma once
#include <string>
#include <string_view>

namespace shell {

// Injected into every page at document start, before the page's own scripts: installs the
// event dispatcher that native code calls (window.__ULMIO_SHELL_EVENTS__, not enumerable, not
// replaceable) and turns a press on an element marked `data-shell-drag-region` into a window
// move.
std::string_view init_script();

// Tells the page the label of its window (window.__ULMIO_SHELL_WINDOW__.label), for display and
// for the window client module; the shell takes the label of a call from the web view.
std::string window_label_script(std::string_view label);

}  // namespace shell
