// posix_spawn with the child's Ctrl-C and Ctrl-\ set back to their defaults while the
// installer ignores them, the way system() waits for a child.
#include "installer/dos/run.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>

#include "installer/dos/dos.h"

namespace dos {
namespace {

int DosErrorOfStart(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return kErrorFileNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return kErrorAccessDenied;
    case ENOMEM:
    case E2BIG:
    case EAGAIN:
      return kErrorNotEnoughMemory;
    case ENOEXEC:
      return kErrorBadFormat;
    default:
      return kErrorGeneralFailure;
  }
}

// The array borrows the characters of `strings`, so that vector must outlive it and stay unchanged
// while it is in use. posix_spawn takes no lengths, so the closing null is what ends argv and
// envp.
std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (const std::string& s : strings) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

// Ignores Ctrl-C and Ctrl-\ in the installer while it lives.
class IgnoreInterrupts {
 public:
  IgnoreInterrupts() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // The previous actions are saved rather than assumed to be the defaults, so the destructor
    // puts back whatever was in force.
    sigaction(SIGINT, &ignore, &old_int_);
    sigaction(SIGQUIT, &ignore, &old_quit_);
  }
  ~IgnoreInterrupts() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGQUIT, &old_quit_, nullptr);
  }
  IgnoreInterrupts(const IgnoreInterrupts&) = delete;
  IgnoreInterrupts& operator=(const IgnoreInterrupts&) = delete;

 private:
  struct sigaction old_int_ = {};
  struct sigaction old_quit_ = {};
};

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> SplitCommandTail(std::string_view tail) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < tail.size()) {
    while (i < tail.size() && IsSpace(tail[i])) ++i;
    std::size_t start = i;
    while (i < tail.size() && !IsSpace(tail[i])) ++i;
    // Blanks at the end of the tail leave `i` equal to `start`, so no empty word is added: " /C
    // DIR " gives "/C" and "DIR". Quotes have no special meaning.
    if (i > start) words.emplace_back(tail.substr(start, i - start));
  }
  return words;
}

int RunHostProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& dir) {
  if (argv.empty()) return kErrorFileNotFound;
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // The signal mask is inherited too, so the child gets an empty one and no signal stays blocked
  // in it.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::vector<char*> args = Pointers(argv);
  std::vector<char*> envp = Pointers(env);
  // Built before the spawn, so there is no moment when the child runs and Ctrl-C could still end
  // the installer. It lives until the function returns, on the failed start as well as after the
  // wait.
  IgnoreInterrupts ignore;
  pid_t pid = 0;
  // posix_spawn returns the error number itself, so `err` is what gets translated, not errno.
  int err = posix_spawn(&pid, argv[0].c_str(), &actions, &attr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (err != 0) return DosErrorOfStart(err);
  int status = 0;
  // A signal handled during the wait ends waitpid with EINTR; the loop then waits again, so the
  // installer doesn't carry on while the child still has the terminal. The child's own exit status
  // is not passed on.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return kErrorNone;
}

int RunInterpreter(std::string_view params, const ProgramResolver& resolve,
                   const std::vector<std::string>& env, std::FILE* out, const std::string& dir) {
  std::vector<std::string> words = SplitCommandTail(params);
  if (words.empty() || (words[0] != "/C" && words[0] != "/c")) {
    const char* shell = std::getenv("SHELL");
    // A SHELL that is set but empty counts as unset.
    std::string path = shell && *shell ? shell : "/bin/sh";
    if (RunHostProgram({path}, env, dir) != kErrorNone) {
      std::fprintf(out, "%s\n", kBadCommand);
      std::fflush(out);
    }
    return kErrorNone;
  }
  // "/C" alone has nothing to run and is no error; returning here also makes words[1] below valid.
  if (words.size() == 1) return kErrorNone;
  std::optional<std::string> program = resolve(words[1]);
  std::vector<std::string> argv;
  if (program) {
    argv.push_back(*program);
    // The resolved host path takes the place of the typed name: "/C EDIT A.TXT" gives the path
    // found for EDIT, then "A.TXT".
    argv.insert(argv.end(), words.begin() + 2, words.end());
  }
  // An unresolved name skips the start altogether, and every start error ends in the same message,
  // whatever its DOS code.
  if (!program || RunHostProgram(argv, env, dir) != kErrorNone) {
    std::fprintf(out, "%s\n", kBadCommand);
    std::fflush(out);
  }
  return kErrorNone;
}

}  // namespace dos
