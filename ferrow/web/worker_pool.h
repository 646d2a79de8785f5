// A fixed number of threads that run submitted jobs in turn: the console's answers, so that
// the thread that reads the network never waits for a data file.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ferrow::admin::web {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads);
  ~WorkerPool();  // Close()
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues a job; false once Close has begun (the job is not run).
  bool Submit(std::function<void()> job);
  // Takes no more jobs, runs those already queued and ends the threads.
  void Close();

 private:
  void Work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool closed_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace ferrow::admin::web
