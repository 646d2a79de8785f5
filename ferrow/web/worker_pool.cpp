/*
 * Submit queues jobs and Close sets the closed flag, both under one mutex; the threads loop in
 * Work, taking the oldest job first.
 */
#include "ferrow/web/worker_pool.h"

namespace ferrow::admin::web {

WorkerPool::WorkerPool(std::size_t threads) {
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() { Close(); }

bool WorkerPool::Submit(std::function<void()> job) {
  {
    const std::lock_guard lock(mutex_);
    if (closed_) return false;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

void WorkerPool::Close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) {
    // A second Close, such as the destructor's, finds the threads already joined.
    if (thread.joinable()) thread.join();
  }
}

void WorkerPool::Work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return closed_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // closed, nothing left
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Run without the lock, so that other threads take jobs meanwhile and a job may itself call
    // Submit.
    job();
  }
}

}  // namespace ferrow::admin::web
