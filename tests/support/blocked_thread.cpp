/*
 * Polls the kernel's per-thread files under /proc/self/task until a thread is asleep in a given
 * system call or a steady-clock deadline passes. The state letter and the call number come from
 * two separate reads, and a wait succeeds when both match in the same round. A thread to be
 * watched can hand over its own id through an atomic, where 0 means not stored yet.
 */
#include "tests/support/blocked_thread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace ferrow {
namespace {

constexpr auto kPoll = std::chrono::milliseconds(1);

// The first field of /proc/self/task/TID/syscall: the call's number while the thread sleeps
// in one, -1 or "running" otherwise.
bool InSyscall(pid_t tid, long syscall_number) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  std::string first;
  // A thread that has already ended has no such file, so it counts as not blocked.
  if (!(in >> first)) return false;
  return first == std::to_string(syscall_number);
}

// The state letter of /proc/self/task/TID/stat: 'S' while asleep.
bool Sleeping(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The thread's name stands in parentheses before the state and may itself hold ')', so the last
  // one counts: in "7 (a) b) S 1" the 'S' is two characters after it.
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S';
}

}  // namespace

pid_t CurrentThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

bool WaitUntilBlockedIn(pid_t tid, long syscall_number, std::chrono::milliseconds timeout) {
  const auto give_up = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < give_up) {
    if (Sleeping(tid) && InSyscall(tid, syscall_number)) return true;
    std::this_thread::sleep_for(kPoll);
  }
  return false;
}

bool WaitUntilSomeThreadBlockedIn(long syscall_number, std::chrono::milliseconds timeout) {
  const auto give_up = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < give_up) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      const pid_t tid = std::stoi(task.path().filename().string());
      if (Sleeping(tid) && InSyscall(tid, syscall_number)) return true;
    }
    std::this_thread::sleep_for(kPoll);
  }
  return false;
}

pid_t ThreadId::Wait(std::chrono::milliseconds timeout) const {
  const auto give_up = std::chrono::steady_clock::now() + timeout;
  while (tid_ == 0 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(kPoll);
  return tid_;
}

}  // namespace ferrow
