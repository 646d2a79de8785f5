// The built ferrow-admin as a child process, for tests of what happens between programs: lock
// waits, two commands at once, a kill in the middle of a command.
#pragma once

#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

extern char** environ;

namespace ferrow::admin::testing_support {

struct Finished {
  int code = -1;    // the exit code, -1 when killed by a signal
  int signal = 0;   // the signal that ended it, 0 when it exited
  std::string out;  // standard output and error, as written
  std::string err;
};

// libfaketime makes a shared memory object and a semaphore named by each process id it runs in;
// a process killed by a signal leaves them, and a later process given the same id then cannot
// start its clock ("shm_open failed: File exists"). Removed here for a process killed (no-ops
// for one that ran without it).
inline void ForgetFakeTime(pid_t pid) {
  const std::string id = std::to_string(pid);
  ::shm_unlink(("/faketime_shm_" + id).c_str());
  ::sem_unlink(("/faketime_sem_" + id).c_str());
}

// One ferrow-admin run on a data directory; its output goes to `output` + ".out" and ".err".
// `env` ("NAME=VALUE") comes before the test's own environment, whose same names it overrides.
class AdminProcess {
 public:
  AdminProcess(const std::filesystem::path& data_dir, const std::vector<std::string>& args,
               const std::filesystem::path& output, std::vector<std::string> env = {})
      : out_(output.string() + ".out"), err_(output.string() + ".err") {
    std::vector<std::string> argv{FERROW_ADMIN_BIN, "--data-dir", data_dir.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    std::vector<char*> environment;
    for (auto& e : env) environment.push_back(e.data());
    for (char** e = environ; *e != nullptr; ++e) environment.push_back(*e);
    environment.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, raw[0], &actions, nullptr, raw.data(), environment.data()) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  AdminProcess(const AdminProcess&) = delete;
  AdminProcess& operator=(const AdminProcess&) = delete;
  ~AdminProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      ForgetFakeTime(pid_);
    }
  }

  bool started() const { return pid_ > 0; }
  void Kill() const { ::kill(pid_, SIGKILL); }

  Finished Wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) ForgetFakeTime(pid_);
    pid_ = -1;
    Finished f;
    if (WIFEXITED(status)) f.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) f.signal = WTERMSIG(status);
    f.out = ReadText(out_);
    f.err = ReadText(err_);
    return f;
  }

 private:
  std::filesystem::path out_, err_;
  pid_t pid_ = -1;
};

// Runs ferrow-admin with its files limited to `max_file_bytes` (RLIMIT_FSIZE, SIGXFSZ ignored): a
// write past it fails as on a full disk.
inline Finished RunAdminWithFileSizeLimit(const std::filesystem::path& data_dir,
                                          const std::vector<std::string>& args,
                                          rlim_t max_file_bytes) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before {};
  ::sigaction(SIGXFSZ, &ignore, &before);  // an ignored signal stays ignored across exec
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit limited = old;
  limited.rlim_cur = max_file_bytes;
  ::setrlimit(RLIMIT_FSIZE, &limited);  // inherited by the child, reset here at once
  AdminProcess p(data_dir, args, data_dir / "limited");
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::sigaction(SIGXFSZ, &before, nullptr);
  return p.Wait();
}

inline Finished RunAdmin(const std::filesystem::path& data_dir,
                         const std::vector<std::string>& args) {
  AdminProcess p(data_dir, args, data_dir / "run");
  return p.Wait();
}

}  // namespace ferrow::admin::testing_support
