// Where a session's daemon listens, derived exactly as the Node program derives it, so that the
// front reaches the same daemon. Pure functions; the caller supplies the environment.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "command_line.h"

namespace brixel_front {

// An environment variable's value; unset and empty are the same to the program.
using EnvLookup = std::function<std::string(std::string_view name)>;

// An absolute, normalised path: `path` taken relative to `cwd` unless it is absolute, with ".",
// ".." and repeated or trailing slashes resolved lexically (no links followed).
std::string resolve_path(std::string_view cwd, std::string_view path);

// The folder that holds the session sockets, or nullopt when it would not be an absolute path.
std::optional<std::string> runtime_folder(const EnvLookup& env, unsigned uid);

// The profile folder the run names (not yet with its links resolved). `home` is HOME, or the
// user's home from the password database when HOME is empty.
std::string profile_folder(const CommandLine& line, const EnvLookup& env, std::string_view home,
                           std::string_view cwd);

// The socket of the daemon for this session and real profile path, inside `folder`.
std::string socket_path(std::string_view folder, std::string_view session,
                        std::string_view real_profile);

// Whether the bytes are well-formed UTF-8 (a path that is not would be renamed by Node).
bool valid_utf8(std::string_view text);

}  // namespace brixel_front
