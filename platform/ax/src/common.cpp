/*
 * Backs the helper's clock with the steady clock and sends log text straight to standard error,
 * giving up silently on a write error.
 */
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "ax/clock.h"
#include "ax/platform.h"

namespace ulmio::ax {

Clock::TimePoint SteadyClock::now() {
  return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now());
}

void SteadyClock::sleep(Duration d) { std::this_thread::sleep_for(d); }

void StderrLog::write(std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // A write may take only part of the text.
    text.remove_prefix(std::size_t(n));
  }
}

}  // namespace ulmio::ax
