#pragma once
// Round-trip times measured where the clock is fine-grained: the gaps between the arrivals of
// consecutive sequential calls (answer, page receives it, page sends the next call). Pages see
// only a coarsened clock.
#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

class Intervals {
 public:
  void arrived() { times_.push_back(std::chrono::steady_clock::now()); }
  // {median, p90} in milliseconds.
  std::pair<double, double> summary() const {
    std::vector<double> gaps;
    for (std::size_t i = 1; i < times_.size(); ++i) {
      gaps.push_back(std::chrono::duration<double, std::milli>(times_[i] - times_[i - 1]).count());
    }
    if (gaps.empty()) return {0, 0};
    std::sort(gaps.begin(), gaps.end());
    return {gaps[gaps.size() / 2], gaps[gaps.size() * 9 / 10]};
  }

 private:
  std::vector<std::chrono::steady_clock::time_point> times_;
};

}  // namespace bench
