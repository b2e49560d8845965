#include "worker_pool.h"

#include <cstdio>
#include <exception>

namespace shell {

WorkerPool::WorkerPool(unsigned threads, unsigned max_threads)
    : max_threads_(std::max(threads, max_threads)), impl_(std::make_shared<Impl>()) {
  std::lock_guard lock(impl_->mutex);
  for (unsigned i = 0; i < threads; ++i) add_worker();
}

WorkerPool::~WorkerPool() { shut_down(std::chrono::milliseconds(0)); }

void WorkerPool::add_worker() {
  ++impl_->alive;
  threads_.emplace_back([s = impl_] { work(s); });
}

void WorkerPool::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->stopping) return;
    impl_->queue.push_back(std::move(task));
    // Every worker may be waiting on a child or a dialog: one more takes this task.
    if (impl_->idle < impl_->queue.size() && threads_.size() < max_threads_) add_worker();
  }
  impl_->ready.notify_one();
}

unsigned WorkerPool::threads() const {
  std::lock_guard lock(impl_->mutex);
  return static_cast<unsigned>(threads_.size());
}

bool WorkerPool::shut_down(std::chrono::milliseconds bound) {
  std::vector<std::thread> threads;
  std::deque<std::function<void()>> dropped;  // freed outside the lock: they may answer a call
  bool all_ended = false;
  {
    std::unique_lock lock(impl_->mutex);
    impl_->stopping = true;
    dropped.swap(impl_->queue);
    impl_->ready.notify_all();
    all_ended = impl_->ended.wait_for(lock, bound, [&] { return impl_->alive == 0; });
    threads.swap(threads_);
  }
  for (auto& t : threads) {
    // A worker still inside its task keeps the shared state alive itself; the caller has been
    // told that it still runs.
    if (all_ended) {
      t.join();
    } else {
      t.detach();
    }
  }
  return all_ended;
}

void WorkerPool::work(const std::shared_ptr<Impl>& shared) {
  std::unique_lock lock(shared->mutex);
  for (;;) {
    ++shared->idle;
    shared->ready.wait(lock, [&] { return shared->stopping || !shared->queue.empty(); });
    --shared->idle;
    if (shared->stopping) break;
    auto task = std::move(shared->queue.front());
    shared->queue.pop_front();
    lock.unlock();
    try {
      task();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "task failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "task failed\n");
    }
    task = nullptr;  // what the task captured goes before the worker counts as ended
    lock.lock();
  }
  --shared->alive;
  shared->ended.notify_all();
}

}  // namespace shell
