#pragma once
// Starting and quitting desktop applications by name. A name means a desktop entry (its id,
// with or without ".desktop", or its Name=) or else a program on PATH. Nothing goes through a
// shell: the name only ever selects an entry or a file.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

struct AppEntry {
  std::string id;          // "org.example.Editor.desktop"
  std::string name;        // Name=
  std::string executable;  // program of Exec= (as written: a name or a path)
  std::string wm_class;    // StartupWMClass=, may be empty
};

// Which entry `name` means: the desktop id exactly or without ".desktop", else Name=, else the
// program's file name; ASCII letter case ignored at each step, exact matches first.
std::optional<std::size_t> match_app(std::string_view name, const std::vector<AppEntry>& entries);

// Starts the application without waiting for it (stdio on /dev/null, a new session; it is
// reaped when it ends). Returns its process id when known (0 otherwise).
std::expected<int, std::string> launch_app(std::string_view name);

struct QuitTimeouts {
  int polite_ms = 3000;  // after closing its windows
  int term_ms = 2000;    // after SIGTERM
};

// Asks the application to quit: closes its windows as a window manager would (EWMH
// _NET_CLOSE_WINDOW, else WM_DELETE_WINDOW), then sends SIGTERM to the user's own processes
// of its program that are still there and show no window (one that still shows a window may
// be asking about unsaved work, and is left to the user). Fails when it is still running
// afterwards, or when no application of that name exists.
std::expected<void, std::string> quit_app(std::string_view name, QuitTimeouts timeouts = {});

}  // namespace desktop
