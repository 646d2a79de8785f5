// The run-time error stop. Where an input/output failure, a malformed number or a failed
// heap request must end the installer at once, the code calls RunTimeStop with the error
// code and the place of the call. It throws RunTimeError, which only the installer's main
// catches: main restores the terminal, prints RunTimeErrorMessage ("Runtime error 106 at
// 0002:0010.") and exits with the code. RunTimeError is deliberately not a std::exception,
// so that no handler for ordinary exceptions swallows it on the way up.
//
// Code locations: the segment names the unit (each unit declares its kSegment... in its
// header; one number per unit, never reused, checked in installer/main.cpp), the offset is a
// constant of the call site, unique within its unit and written beside the call:
//
//   constexpr runtime::CodeLocation kOpenFailed{kSegmentDescription, 0x0010};
//   runtime::RunTimeStop(error, kOpenFailed);
//
// so that a reported location leads to one line of the source and stays the same from one
// build to the next.
#pragma once

#include <cstdint>
#include <string>

namespace runtime {

struct CodeLocation {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};

// Run-time error codes of the run time itself (DOS errors are passed on as they are).
inline constexpr int kRunTimeInvalidNumber = 106;
inline constexpr int kRunTimeHeapOverflow = 203;

struct RunTimeError {
  int code = 0;
  CodeLocation where;
};

[[noreturn]] void RunTimeStop(int code, CodeLocation where);

// "Runtime error NNN at SSSS:OOOO." (three decimal digits, the location in upper-case
// hexadecimal).
std::string RunTimeErrorMessage(const RunTimeError& error);

// The exit code of the stop: the error code as the process can report it (0 to 255).
int RunTimeExitCode(const RunTimeError& error);

}  // namespace runtime
