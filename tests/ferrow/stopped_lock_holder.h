// A child process that takes an exclusive lock on a byte range of a file (length 0: to any end)
// and stops itself (SIGSTOP), as a hung program or network client that holds a lock does. It
// is killed when the holder goes out of scope.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

namespace ferrow {

class StoppedLockHolder {
 public:
  StoppedLockHolder(const std::filesystem::path& file, off_t start, off_t length) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // Only async-signal-safe calls here: the test process has threads.
      const int fd = open(file.c_str(), O_RDWR);
      struct flock fl {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      fl.l_start = start;
      fl.l_len = length;
      const char ok = fd >= 0 && fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 1 : 0;
      (void)!write(ready[1], &ok, 1);
      raise(SIGSTOP);
      _exit(0);
    }
    close(ready[1]);
    char ok = 0;
    const bool told = pid_ > 0 && read(ready[0], &ok, 1) == 1;
    close(ready[0]);
    int status = 0;
    stopped_ = told && ok == 1 && waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status);
  }
  ~StoppedLockHolder() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  StoppedLockHolder(const StoppedLockHolder&) = delete;
  StoppedLockHolder& operator=(const StoppedLockHolder&) = delete;

  // Whether the lock is held and the holder stopped.
  bool stopped() const { return stopped_; }

 private:
  pid_t pid_ = -1;
  bool stopped_ = false;
};

}  // namespace ferrow
