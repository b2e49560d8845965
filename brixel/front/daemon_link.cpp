/*
 * Opens a non-blocking connection to a daemon, sends one request, and feeds what comes back to a
 * ReplyReader until it reaches a verdict. Sending and reading share one time stamp, renewed
 * whenever bytes move, so the limit applies to silence and not to the whole run. The descriptor
 * stays the caller's to close once connected.
 */
#include "daemon_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brixel_front {
namespace {

using Clock = std::chrono::steady_clock;

// Waits for `events` on fd until the silence limit counted from `since`; false when it passed.
bool wait_for(int fd, short events, Clock::time_point since) {
  for (;;) {
    // Rounded up, so a remainder of 0.4 ms waits 1 ms instead of counting as expired. An
    // interrupted poll comes back here and waits only for what is left.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(since + kSilenceLimit - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left.count()));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return true;  // the next read or write reports the error
  }
}

}  // namespace

bool private_folder(const std::string& folder) {
  // lstat does not follow a link, so a link to a folder fails the directory test. Mode 0700
  // passes, 0750 does not.
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

std::optional<int> connect_daemon(const std::string& socket_path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Equal length is refused too, because the zeroed array must keep a final NUL after the copied
  // path.
  if (socket_path.size() >= sizeof addr.sun_path) return std::nullopt;
  std::memcpy(addr.sun_path, socket_path.data(), socket_path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return std::nullopt;
  // A daemon too busy to take the connection at once (EAGAIN) is left to the Node program too.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  return fd;
}

Exchange ask_daemon(int fd, std::string_view request) {
  auto heard = Clock::now();
  while (!request.empty()) {
    // May take only part of the request; the rest goes out on the next turn. MSG_NOSIGNAL turns a
    // closed peer into an error instead of SIGPIPE.
    const ssize_t n = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    if (n > 0) {
      request.remove_prefix(static_cast<std::size_t>(n));
      heard = Clock::now();
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      if (!wait_for(fd, POLLOUT, heard)) return Silent{};
    } else {
      return Ended{};
    }
  }
  ReplyReader reader;
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
      // Any bytes count, even a lone keep-alive newline that leaves the reader Incomplete.
      heard = Clock::now();
      auto state = reader.feed({chunk, static_cast<std::size_t>(n)});
      if (auto* done = std::get_if<Finished>(&state)) return std::move(*done);
      if (std::holds_alternative<Elsewhere>(state)) return Elsewhere{};
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      if (!wait_for(fd, POLLIN, heard)) return Silent{};
    } else {
      // Reached on a read error or at end of stream, when the reader has not yet finished.
      return Ended{};
    }
  }
}

}  // namespace brixel_front
