#pragma once
// The file chooser for attaching a file: a GTK dialog on the main thread.
#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace desktop {

// The chosen file's path, nullopt when the user cancelled, or why no chooser could be shown.
using FileChoice = std::expected<std::optional<std::string>, std::string>;

// Main thread only. Shows a modal chooser for one existing file over the application's active
// window and returns at once; `done` is called exactly once from the main loop (or right away
// when the chooser cannot be shown).
void choose_file(const std::string& title, std::function<void(FileChoice)> done);

// For programs that do not run the application's loop (tools, tests): whether GTK can use a
// display, and one turn of the main loop.
bool gui_available();
void pump_events(bool may_block);

}  // namespace desktop
