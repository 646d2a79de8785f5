/*
 * Carries out the supervisor commands of ferrow-admin on the data directory's supervisors file,
 * answering with text and an exit code. The public functions pass their work as a lambda to one
 * shared runner, which turns a thrown AdminError into a message and a code. Adding a supervisor
 * and changing a password first obtain the new password, from the terminal or from one line of
 * input, and then leave hashing and storing to Supervisors. A failure before that last call leaves
 * the file as it was.
 */
#include "ferrow/web/supervisor_commands.h"

#include <termios.h>
#include <unistd.h>

#include <optional>

#include "ferrow/data/data_files.h"
#include "ferrow/web/supervisors.h"

namespace ferrow::admin::web {
namespace {

// Exceptions other than AdminError are not caught here and go on to the caller.
template <typename Body>
int Run(std::ostream& err, Body&& body) {
  try {
    body();
    return kExitOk;
  } catch (const AdminError& e) {
    err << "ferrow-admin: " << e.what() << "\n";
    return e.Code();
  }
}

// Gives nullopt only when nothing could be read: an empty line is an empty string, and a last line
// without a newline still counts. One trailing carriage return is dropped, so "secret\r\n" gives
// "secret".
std::optional<std::string> ReadLine(std::istream& in) {
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Echo off on the terminal for as long as it lives.
class HiddenInput {
 public:
  HiddenInput() {
    if (::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH also discards terminal input not read yet, so keys pressed before the prompt do
    // not end up in the password.
    active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  ~HiddenInput() {
    if (active_) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  }
  HiddenInput(const HiddenInput&) = delete;
  HiddenInput& operator=(const HiddenInput&) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};

// `command` names the command in messages ("supervisor add").
std::string AskTwice(std::istream& in, std::ostream& err, const std::string& command) {
  if (::isatty(STDIN_FILENO) == 0) {
    BadUsage(command + ": no terminal to ask for the password; give it with --password-stdin");
  }
  // Lives until the function is left, so the echo comes back also when Fail throws below.
  const HiddenInput hidden;
  err << "Password: " << std::flush;
  const auto first = ReadLine(in);
  err << "\nThe same password again: " << std::flush;
  const auto second = ReadLine(in);
  err << "\n";
  if (!first || !second) Fail(command + ": no password given");
  if (*first != *second) Fail(command + ": the two passwords differ; nothing was changed");
  return *first;
}

std::string NewPassword(const SupervisorAddOptions& options, std::istream& in, std::ostream& err,
                        const std::string& command) {
  // Checked before the password is asked for, so that nobody types one twice for a name that Add
  // would refuse.
  if (const auto problem = NameProblem(options.name); !problem.empty()) {
    BadUsage(command + ": " + problem);
  }
  if (!options.password_stdin) return AskTwice(in, err, command);
  const auto line = ReadLine(in);
  if (!line) BadUsage(command + ": --password-stdin: standard input holds no line");
  return *line;
}

}  // namespace

int SupervisorAdd(const std::filesystem::path& data_dir, const SupervisorAddOptions& options,
                  std::istream& in, std::ostream& out, std::ostream& err) {
  return Run(err, [&] {
    const std::string password = NewPassword(options, in, err, "supervisor add");
    const Supervisors supervisors(data_dir);
    supervisors.Add(options.name, password);
    out << "Added the supervisor " << options.name << " to " << supervisors.File().string()
        << ".\n";
  });
}

int SupervisorPasswd(const std::filesystem::path& data_dir, const SupervisorAddOptions& options,
                     std::istream& in, std::ostream& out, std::ostream& err) {
  return Run(err, [&] {
    const Supervisors supervisors(data_dir);
    // Looked up before the prompt to spare the user the typing; ChangePassword looks again under
    // its lock, since the entry may go in between.
    if (!supervisors.Exists(options.name)) {
      Fail("supervisor passwd: there is no supervisor " + options.name);
    }
    const std::string password = NewPassword(options, in, err, "supervisor passwd");
    supervisors.ChangePassword(options.name, password);
    out << "Gave the supervisor " << options.name
        << " a new password; their sessions end with their next request.\n";
  });
}

int SupervisorRemove(const std::filesystem::path& data_dir, const std::string& name,
                     std::ostream& out, std::ostream& err) {
  return Run(err, [&] {
    Supervisors(data_dir).Remove(name);
    out << "Removed the supervisor " << name << "; their sessions end with their next request.\n";
  });
}

int SupervisorList(const std::filesystem::path& data_dir, std::ostream& out, std::ostream& err) {
  return Run(err, [&] {
    const auto names = Supervisors(data_dir).Names();
    if (names.empty()) out << "No supervisors yet (ferrow-admin supervisor add NAME).\n";
    for (const auto& name : names) out << name << "\n";
  });
}

}  // namespace ferrow::admin::web
