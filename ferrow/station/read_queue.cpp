// The two ways of keeping reads in flight. io_uring: one system call submits every started read
// and collects what has finished; a read the kernel ends short (or asks to retry) is finished
// with ordinary reads, so results mean the same as EmployeeFile::ReadAt. Threads: a few workers
// take started reads from a list and do each with ReadAt.
#include "ferrow/station/read_queue.h"

#include <liburing.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "ferrow/data/employee_file.h"

namespace ferrow {
namespace {

// Workers of the thread queue: enough reads in flight to hide most of a network round trip
// (bench/lookup_fuse_bench.cpp), without a thread per queued read.
constexpr std::size_t kReadThreads = 32;

struct StartedRead {
  const EmployeeFile* file = nullptr;
  std::uint64_t tag = 0;
  std::uint64_t offset = 0;
  std::span<std::uint8_t> out;
};

// Finishes a read the kernel delivered `done` bytes of (or failed with -done).
ByteRead Complete(const StartedRead& read, int done) {
  if (done == -EINTR || done == -EAGAIN) return read.file->ReadAt(read.offset, read.out);
  if (done < 0) return {0, {-done, std::generic_category()}};
  const auto got = static_cast<std::size_t>(done);
  if (got == 0 || got >= read.out.size()) return {std::min(got, read.out.size()), {}};
  ByteRead rest = read.file->ReadAt(read.offset + got, read.out.subspan(got));
  rest.bytes += got;
  return rest;
}

class UringQueue final : public ReadQueue {
 public:
  // Nullptr when the kernel refuses a ring (too old, or io_uring turned off or filtered).
  static std::unique_ptr<UringQueue> Create(std::size_t depth) {
    auto queue = std::unique_ptr<UringQueue>(new UringQueue(depth));
    if (io_uring_queue_init(static_cast<unsigned>(depth), &queue->ring_, 0) < 0) return nullptr;
    queue->ring_ready_ = true;
    return queue;
  }

  UringQueue(const UringQueue&) = delete;
  UringQueue& operator=(const UringQueue&) = delete;
  ~UringQueue() override {
    if (ring_ready_) io_uring_queue_exit(&ring_);
  }

  std::size_t Depth() const override { return slots_.size(); }
  ReadMethod Method() const override { return ReadMethod::kIoUring; }

  void Start(const EmployeeFile& file, std::uint64_t tag, std::uint64_t offset,
             std::span<std::uint8_t> out) override {
    StartedRead* slot = free_.back();
    free_.pop_back();
    *slot = {&file, tag, offset, out};
    io_uring_sqe* sqe = io_uring_get_sqe(&ring_);  // never null: the ring has Depth() entries
    io_uring_prep_read(sqe, file.Fd(), out.data(), static_cast<unsigned>(out.size()), offset);
    io_uring_sqe_set_data(sqe, slot);
    // Straight to the kernel's workers: a read tried at once first can hold up the submission
    // on a network file system until its reply arrives (measured on FUSE), which puts the
    // reads back in a row. What the page cache holds is read by the caller without the queue.
    io_uring_sqe_set_flags(sqe, IOSQE_ASYNC);
    ++unsubmitted_;
  }

  FinishedRead Next() override {
    io_uring_cqe* cqe = nullptr;
    for (;;) {
      int rc = 0;
      if (unsubmitted_ > 0) {
        rc = io_uring_submit_and_wait(&ring_, 1);
        if (rc >= 0) {
          unsubmitted_ -= std::min(unsubmitted_, static_cast<std::size_t>(rc));
          rc = io_uring_peek_cqe(&ring_, &cqe);
        }
      } else {
        rc = io_uring_wait_cqe(&ring_, &cqe);
      }
      if (rc == 0 && cqe != nullptr) break;
      if (rc < 0 && rc != -EINTR && rc != -EAGAIN) return Abandon(rc);
    }
    auto* slot = static_cast<StartedRead*>(io_uring_cqe_get_data(cqe));
    const int done = cqe->res;
    io_uring_cqe_seen(&ring_, cqe);
    free_.push_back(slot);
    return {slot->tag, Complete(*slot, done)};
  }

 private:
  explicit UringQueue(std::size_t depth) : slots_(depth) {
    free_.reserve(depth);
    for (StartedRead& s : slots_) free_.push_back(&s);
  }

  // The ring itself failed (its descriptor or memory is gone), so no read of it finishes any
  // more: each outstanding read is reported failed in turn.
  FinishedRead Abandon(int rc) {
    for (StartedRead& s : slots_) {
      if (std::find(free_.begin(), free_.end(), &s) != free_.end()) continue;
      free_.push_back(&s);
      return {s.tag, {0, {-rc, std::generic_category()}}};
    }
    return {0, {0, {-rc, std::generic_category()}}};
  }

  io_uring ring_{};
  bool ring_ready_ = false;
  std::vector<StartedRead> slots_;
  std::vector<StartedRead*> free_;
  std::size_t unsubmitted_ = 0;
};

class ThreadQueue final : public ReadQueue {
 public:
  explicit ThreadQueue(std::size_t depth) : depth_(depth) {
    const std::size_t threads = std::min(depth, kReadThreads);
    try {
      for (std::size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // Fewer workers than wanted (none at all: every read is done in Start).
    }
  }

  ThreadQueue(const ThreadQueue&) = delete;
  ThreadQueue& operator=(const ThreadQueue&) = delete;
  ~ThreadQueue() override {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    started_cv_.notify_all();
    for (std::thread& w : workers_) w.join();
  }

  std::size_t Depth() const override { return depth_; }
  ReadMethod Method() const override { return ReadMethod::kThreads; }

  void Start(const EmployeeFile& file, std::uint64_t tag, std::uint64_t offset,
             std::span<std::uint8_t> out) override {
    const StartedRead read{&file, tag, offset, out};
    if (workers_.empty()) {
      finished_.push_back({tag, file.ReadAt(offset, out)});
      return;
    }
    {
      const std::lock_guard lock(mutex_);
      started_.push_back(read);
    }
    started_cv_.notify_one();
  }

  FinishedRead Next() override {
    std::unique_lock lock(mutex_);
    finished_cv_.wait(lock, [this] { return !finished_.empty(); });
    const FinishedRead read = finished_.front();
    finished_.pop_front();
    return read;
  }

 private:
  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      started_cv_.wait(lock, [this] { return stopping_ || !started_.empty(); });
      if (started_.empty()) return;  // stopping, and nothing left to read
      const StartedRead read = started_.front();
      started_.pop_front();
      lock.unlock();
      const FinishedRead done{read.tag, read.file->ReadAt(read.offset, read.out)};
      lock.lock();
      finished_.push_back(done);
      finished_cv_.notify_one();
    }
  }

  std::size_t depth_;
  std::mutex mutex_;
  std::condition_variable started_cv_;
  std::condition_variable finished_cv_;
  std::deque<StartedRead> started_;
  std::deque<FinishedRead> finished_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;  // last: joined before the lists above go
};

}  // namespace

std::unique_ptr<ReadQueue> MakeReadQueue(std::size_t depth, bool allow_io_uring) {
  depth = std::max<std::size_t>(depth, 1);
  if (allow_io_uring) {
    if (auto ring = UringQueue::Create(depth)) return ring;
  }
  return std::make_unique<ThreadQueue>(depth);
}

}  // namespace ferrow
