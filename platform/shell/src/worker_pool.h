#pragma once
// The shared async run time: worker threads taking tasks in order of arrival. A task that
// waits on a child or a dialog holds its worker, so when every worker is busy the pool grows,
// up to a bound, instead of queueing the next call behind them.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace shell {

class WorkerPool {
 public:
  // Starts `threads` workers and adds more, up to `max_threads`, while all are busy.
  WorkerPool(unsigned threads, unsigned max_threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void spawn(std::function<void()> task);
  // Stops taking tasks, drops the queued ones and waits up to `bound` for the running ones.
  // True when every worker has ended (and been joined); false when some task still runs, and
  // then the caller must not free what tasks may touch.
  bool shut_down(std::chrono::milliseconds bound);

  unsigned threads() const;

 private:
  struct Impl {
    std::mutex mutex;
    std::condition_variable ready;
    std::condition_variable ended;
    std::deque<std::function<void()>> queue;
    unsigned idle = 0;
    unsigned alive = 0;
    bool stopping = false;
  };
  void add_worker();  // with impl_->mutex held
  static void work(const std::shared_ptr<Impl>& shared);

  const unsigned max_threads_;
  std::shared_ptr<Impl> impl_;
  std::vector<std::thread> threads_;  // touched with impl_->mutex held
};

}  // namespace shell
