// The run-time error stop's exception and its report.
#include "installer/runtime/runtime_error.h"

#include <cstdio>

namespace runtime {

void RunTimeStop(int code, CodeLocation where) { throw RunTimeError{code, where}; }

std::string RunTimeErrorMessage(const RunTimeError& error) {
  // The longest text fits: even an 11-character code gives 39 characters, and a 16-bit value needs
  // at most four hexadecimal digits.
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.", error.code,
                static_cast<unsigned>(error.where.segment),
                static_cast<unsigned>(error.where.offset));
  return text;
}

// Keeps the low eight bits: 203 stays 203, while 300 becomes 44.
int RunTimeExitCode(const RunTimeError& error) { return error.code & 0xFF; }

}  // namespace runtime
