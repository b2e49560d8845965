#pragma once
// Time as the helper waits on it; tests swap in a virtual clock.
#include <chrono>

namespace ulmio::ax {

class Clock {
 public:
  using Duration = std::chrono::nanoseconds;
  using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;
  virtual ~Clock() = default;
  virtual TimePoint now() = 0;
  virtual void sleep(Duration d) = 0;
};

class SteadyClock final : public Clock {
 public:
  TimePoint now() override;
  void sleep(Duration d) override;
};

inline double seconds_between(Clock::TimePoint from, Clock::TimePoint to) {
  return std::chrono::duration<double>(to - from).count();
}

}  // namespace ulmio::ax
