// Running host programs for the host layer. A program runs directly (no shell between):
// the command tail is split at spaces into its arguments, it inherits the terminal, and
// the installer waits for it with Ctrl-C and Ctrl-\ left to the child, as a command
// interpreter does. The layer's own small command interpreter, for when COMSPEC is not
// set: "/C LINE" runs LINE's first word, resolved as a DOS path to an executable host
// file, with the other words as its arguments, says "Bad command or file name" when there
// is no such program, and ends with 0 either way; without "/C" it starts the user's
// $SHELL (/bin/sh when unset).
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

inline constexpr const char* kBadCommand = "Bad command or file name";

// The words of a command tail, split at spaces and tabs.
std::vector<std::string> SplitCommandTail(std::string_view tail);

// Starts the host program (argv[0] is its path), waits for it to end and returns 0, or
// the DOS error of the start (2 no such file, 5 not allowed, 8 no memory, 11 not a
// program). `env` holds NAME=VALUE entries; `dir`, when not empty, is the host directory
// the program starts in (else the installer's own).
int RunHostProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& dir = {});

// The host path of the executable file a DOS path names, if there is one.
using ProgramResolver = std::function<std::optional<std::string>(std::string_view dos_path)>;

// The built-in interpreter on its parameter text ("/C LINE" or anything else); messages go
// to `out`; programs start in `dir` as for RunHostProgram. Always 0 once it has run, as for
// a command interpreter that started.
int RunInterpreter(std::string_view params, const ProgramResolver& resolve,
                   const std::vector<std::string>& env, std::FILE* out,
                   const std::string& dir = {});

}  // namespace dos
