// `ferrow-admin supervisor add|passwd|remove|list`: who may sign in to the web console. A new
// password is asked for twice on the terminal, without echo, or read as one line from standard
// input with --password-stdin (for scripts); it is never printed.
#pragma once

#include <filesystem>
#include <istream>
#include <ostream>
#include <string>

namespace ferrow::admin::web {

struct SupervisorAddOptions {
  std::string name;
  bool password_stdin = false;
};

// Each returns the exit code: 0 done, 1 failed, 2 bad usage.
int SupervisorAdd(const std::filesystem::path& data_dir, const SupervisorAddOptions& options,
                  std::istream& in, std::ostream& out, std::ostream& err);
// A new password; every session of the supervisor ends with its next request.
int SupervisorPasswd(const std::filesystem::path& data_dir, const SupervisorAddOptions& options,
                     std::istream& in, std::ostream& out, std::ostream& err);
int SupervisorRemove(const std::filesystem::path& data_dir, const std::string& name,
                     std::ostream& out, std::ostream& err);
int SupervisorList(const std::filesystem::path& data_dir, std::ostream& out, std::ostream& err);

}  // namespace ferrow::admin::web
