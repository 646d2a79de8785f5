// Waiting for a thread to be blocked in a system call, for tests that must know that a writer
// has reached its lock wait (and is still in it) rather than guess with a sleep: the kernel
// names the call a sleeping thread is in (/proc/self/task/TID/syscall).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>

namespace ferrow {

// The calling thread's id, for another thread to watch.
pid_t CurrentThreadId();

// Whether thread `tid` of this process is asleep in system call `syscall_number` (SYS_fcntl
// ...), waiting until it is or `timeout` has passed.
bool WaitUntilBlockedIn(pid_t tid, long syscall_number,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Whether some thread of this process is asleep in system call `syscall_number`, waiting until
// one is or `timeout` has passed: for a thread the test did not start (a server's worker).
bool WaitUntilSomeThreadBlockedIn(long syscall_number,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A thread's id, published by the thread itself as it starts.
class ThreadId {
 public:
  void Publish() { tid_ = CurrentThreadId(); }
  // Waits for Publish; 0 when it did not come within the timeout.
  pid_t Wait(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

 private:
  std::atomic<pid_t> tid_{0};
};

}  // namespace ferrow
