#pragma once
// Pure pieces of the window's file drag-and-drop: no GTK here, so they are tested without a
// display.
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// Events the page of a window receives while files from another program are dragged over it.
// Enter, over and drop carry {"position": {"x", "y"}} (page pixels); drop adds {"paths": [...],
// "refused": [...]} (at least one of the two non-empty; a drop without a local file ends as a
// leave); leave carries null.
inline constexpr std::string_view kDragEnterEvent = "shell://drag-enter";
inline constexpr std::string_view kDragOverEvent = "shell://drag-over";
inline constexpr std::string_view kDragDropEvent = "shell://drag-drop";
inline constexpr std::string_view kDragLeaveEvent = "shell://drag-leave";

// The local paths of a "text/uri-list" body, in order: lines end in CRLF or LF, "#" lines are
// comments. Only "file:" URIs of this machine count (no host, or "localhost"); a URI that is
// not one, holds a raw NUL, or whose escapes are malformed or decode to a NUL or a "/" inside a
// name, is skipped.
std::vector<std::string> local_paths_from_uri_list(std::string_view text);

// Dropped paths as the page receives them. A path travels to the page as text and comes back
// from it as text; one that is not UTF-8 cannot make that trip unchanged (the page would act on
// another name, or none), so it is refused and the page tells the user: `refused` holds the
// path as the user reads it, each ill-formed part shown as U+FFFD.
struct DroppedFiles {
  std::vector<std::string> paths;
  std::vector<std::string> refused;
};
DroppedFiles sort_dropped_paths(std::vector<std::string> paths);

}  // namespace shell
