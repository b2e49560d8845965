#pragma once
// A process-wide value behind its own lock. The lock is held only to read or replace the value
// (or for one short decision on it), never while a helper runs and never together with
// another one's, so a waiting worker is held up for a moment at most.
#include <mutex>
#include <utility>

namespace ulmio::sidecar {

template <class T>
class Guarded {
 public:
  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  // The old value comes back to the caller and is freed there, after the lock is released.
  T exchange(T next) {
    std::lock_guard lock(mutex_);
    return std::exchange(value_, std::move(next));
  }
  // `f(value)` under the lock, for a read and a change that must not be split.
  template <class F>
  decltype(auto) with(F&& f) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(value_);
  }
  template <class F>
  decltype(auto) with(F&& f) const {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(value_);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace ulmio::sidecar
