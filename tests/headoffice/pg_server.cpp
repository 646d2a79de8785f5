/*
 * Runs a private PostgreSQL server through its own command-line tools, each started in a forked
 * child. The constructor makes the directory, picks the user and forks the watchdog before it runs
 * initdb and pg_ctl, so a set-up that breaks off halfway is cleaned up as well. Stopping goes one
 * way only: this process closes its end of the pipe, and the watchdog stops the server and deletes
 * the directory.
 */
#include "tests/headoffice/pg_server.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "ferrow/headoffice/pg_connection.h"

namespace ferrow::testing {
namespace {

constexpr const char* kSuperuser = "ferrow";
constexpr const char* kPort = "5432";  // in the private socket directory, so never taken

std::filesystem::path SocketDir(const std::filesystem::path& dir) { return dir / "socket"; }
std::filesystem::path DataDir(const std::filesystem::path& dir) { return dir / "data"; }

// Runs a program (no shell) and returns its exit status; output goes to `log`.
int Run(const std::vector<std::string>& argv, const std::filesystem::path& log, bool as_other,
        uid_t uid, gid_t gid) {
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The log is opened before the change of user: root creates it with mode 0644, so the other
    // user could not open it for writing afterwards.
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
      dup2(fd, STDOUT_FILENO);
      dup2(fd, STDERR_FILENO);
    }
    const int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, STDIN_FILENO);
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups.
    if (as_other && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) {
      _exit(126);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only if execv failed. _exit leaves the parent's exit handlers and buffered output,
    // copied by fork, alone.
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 128;
  }
  // A child ended by a signal has no exit status; 128 stands in, so callers that test for 0 see a
  // failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

PgServer::PgServer(const std::string& extra_options) : bin_(FERROW_PG_BINDIR) {
  std::string pattern = (std::filesystem::temp_directory_path() / "ferrow-pg-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temp dir");
  dir_ = pattern;
  std::filesystem::create_directory(SocketDir(dir_));
  if (geteuid() == 0) {
    const passwd* user = getpwnam("postgres");
    if (user == nullptr) user = getpwnam("nobody");
    if (user == nullptr) throw std::runtime_error("no unprivileged user to run the server as");
    as_other_user_ = true;
    uid_ = user->pw_uid;
    gid_ = user->pw_gid;
    // mkdtemp makes the directory for its owner alone, so without the chown the other user could
    // not get in.
    for (const auto& p : {dir_, SocketDir(dir_)}) {
      if (chown(p.c_str(), uid_, gid_) != 0) throw std::runtime_error("cannot chown " + p.string());
    }
  }
  // The child works on the copy of this object made by fork, so the directory, paths and user must
  // be set by now.
  StartWatchdog();
  try {
    Start(extra_options);
  } catch (...) {
    // A constructor that throws gets no destructor call, so the clean-up is done here. The
    // exception already holds the log text, which is deleted with the directory.
    StopAndRemove();
    throw;
  }
}

void PgServer::Start(const std::string& extra_options) {
  const auto log = dir_ / "setup.log";
  const int made =
      Run({(bin_ / "initdb").string(), "-D", DataDir(dir_).string(), "-U", kSuperuser, "-A",
           "trust", "-E", "UTF8", "--no-locale", "--no-sync", "--no-instructions"},
          log, as_other_user_, uid_, gid_);
  if (made != 0) throw std::runtime_error("initdb failed:\n" + ReadAll(log));
  // Durability is of no use for data that is thrown away, hence fsync=off.
  const std::string options = "-k " + SocketDir(dir_).string() + " -p " + kPort +
                              " -c listen_addresses='' -c fsync=off " + extra_options;
  const int started = Run({(bin_ / "pg_ctl").string(), "-D", DataDir(dir_).string(), "-l",
                           (dir_ / "server.log").string(), "-w", "-s", "-o", options, "start"},
                          log, as_other_user_, uid_, gid_);
  // pg_ctl reports only that the start failed; the server's own reason is in server.log, so both
  // go into the message.
  if (started != 0) {
    throw std::runtime_error("pg_ctl start failed:\n" + ReadAll(log) +
                             ReadAll(dir_ / "server.log"));
  }
}

// The watchdog outlives nothing: it blocks on a pipe whose only writer is this process, and
// when that closes (the destructor, or the kernel at this process's death) it stops the
// server and removes the directory.
void PgServer::StartWatchdog() {
  int fds[2];
  // Without O_CLOEXEC the server would inherit the write end, and the pipe would stay open after
  // this process died.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  watchdog_ = fork();
  if (watchdog_ < 0) throw std::runtime_error("fork failed");
  if (watchdog_ == 0) {
    // The child's own copy of the write end has to go, or its read would never see the end of the
    // pipe.
    close(fds[1]);
    char byte = 0;
    // Nothing is ever written, so 0 means the pipe has closed; an interrupted read returns -1 and
    // is tried again.
    while (read(fds[0], &byte, 1) != 0) {
    }
    Run({(bin_ / "pg_ctl").string(), "-D", DataDir(dir_).string(), "-m", "immediate", "-w", "-s",
         "stop"},
        "/dev/null", as_other_user_, uid_, gid_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    _exit(0);
  }
  close(fds[0]);
  watchdog_pipe_ = fds[1];
}

PgServer::~PgServer() { StopAndRemove(); }

void PgServer::StopAndRemove() {
  // -1 means there is no watchdog or it was already told to stop, so a second call does nothing.
  if (watchdog_pipe_ < 0) return;
  close(watchdog_pipe_);
  watchdog_pipe_ = -1;
  int status = 0;
  // Waiting for the child means that the clean-up has ended when the destructor returns, and
  // leaves no zombie.
  while (waitpid(watchdog_, &status, 0) < 0 && errno == EINTR) {
  }
}

std::string PgServer::ConnInfo(const std::string& dbname) const {
  return "host=" + SocketDir(dir_).string() + " port=" + kPort + " user=" + kSuperuser +
         " dbname=" + dbname;
}

std::string PgServer::NewDatabase() {
  const std::string name = "site_db_" + std::to_string(++databases_);
  // CREATE DATABASE needs a connection to a database that already exists, here the default
  // "postgres".
  headoffice::PgConnection admin(ConnInfo());
  // The name is made here, never taken from outside.
  admin.ExecScript(("CREATE DATABASE " + name).c_str());
  return ConnInfo(name);
}

}  // namespace ferrow::testing
