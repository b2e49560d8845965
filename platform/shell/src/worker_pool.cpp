#include "worker_pool.h"

#include <cstdio>
#include <exception>

namespace shell {

WorkerPool::WorkerPool(unsigned threads) : shared_(std::make_shared<Shared>()) {
  for (unsigned i = 0; i < threads; ++i) {
    threads_.emplace_back([s = shared_] { work(s); });
  }
}

WorkerPool::~WorkerPool() { shut_down(); }

void WorkerPool::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->stopping) return;
    shared_->queue.push_back(std::move(task));
  }
  shared_->ready.notify_one();
}

void WorkerPool::shut_down() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
    shared_->queue.clear();
  }
  shared_->ready.notify_all();
  // Each worker holds the shared state itself, so detaching is safe: a busy worker finishes its
  // task and ends without touching this object.
  for (auto& t : threads_) {
    if (t.joinable()) t.detach();
  }
  threads_.clear();
}

void WorkerPool::work(const std::shared_ptr<Shared>& shared) {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(shared->mutex);
      shared->ready.wait(lock, [&] { return shared->stopping || !shared->queue.empty(); });
      if (shared->stopping) return;
      task = std::move(shared->queue.front());
      shared->queue.pop_front();
    }
    try {
      task();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "task failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "task failed\n");
    }
  }
}

}  // namespace shell
