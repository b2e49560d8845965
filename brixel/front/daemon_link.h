// The front's side of the session socket: connect, send the run, wait for the reply while the
// daemon shows it is alive.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "wire.h"

namespace brixel_front {

// How long the daemon may say nothing at all before the front gives up on it. A working daemon
// sends a keep-alive every second, so only a stuck or stopped one gets near this; the caller's
// own deadline stays the outer bound.
inline constexpr std::chrono::seconds kSilenceLimit{15};

// The socket folder is safe to use: a real folder (not a link) of this user that no one else may
// enter. Anything else is left to the Node program, which narrows or refuses it.
bool private_folder(const std::string& folder);

// A connected socket, or nullopt when no daemon listens there.
std::optional<int> connect_daemon(const std::string& socket_path);

struct Ended {};   // the connection closed before a whole reply
struct Silent {};  // nothing arrived within kSilenceLimit
using Exchange = std::variant<Finished, Elsewhere, Ended, Silent>;

// Sends the request and reads the reply on `fd` (non-blocking).
Exchange ask_daemon(int fd, std::string_view request);

}  // namespace brixel_front
