#pragma once
// The application's own folders, private to the user: data, cache, config and state, each the
// identifier below its XDG base. Libraries that write there (WebKit's caches and storage) use the
// default umask, and an older install may have left them open, so the folders and everything in
// them are made private at every start and again at the exit.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace shell {

// The four folders, whether they exist or not: $XDG_DATA_HOME, $XDG_CACHE_HOME, $XDG_CONFIG_HOME
// and $XDG_STATE_HOME (each with its usual default below the home folder) joined with the
// identifier.
std::vector<std::filesystem::path> app_folders(const std::string& identifier);

// Folders 0700; files keep only their owner's bits (0644 becomes 0600). Symbolic links are left
// as they are and never followed, so nothing outside `root` changes. A missing root is nothing
// to do. Where the filesystem allows, every folder also gets a default access list for the owner
// alone, so what is created in it later is private whatever the creator's umask.
void make_private(const std::filesystem::path& root);

// Creates the data and cache folders 0700 where missing, before anything writes into them, and
// makes all four private.
void make_app_folders_private(const std::string& identifier);

// Waits, at most `bound`, until this process has no child processes left. WebKit's helper
// processes outlive the web views by a moment and flush storage as they go, so the exit's pass
// over the folders comes after them.
void wait_for_child_processes(std::chrono::milliseconds bound);

}  // namespace shell
