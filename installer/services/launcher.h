// Running another program from the installer and waiting for it, either directly or through
// the command interpreter named by COMSPEC. A child needs memory, so the free top of the
// installer's heap goes back to DOS first (its memory block shrinks by that much, and the
// heap's end comes down to its top so that nothing is allocated in what was given away);
// after the child the block grows back and the heap gets its end again. A progress
// callback hears each stage (ProgressStarting ... ProgressDone), so that a caller may say
// what is happening; the installer itself passes NoProgress.
//
// The terminal is not this unit's business: the host layer hands it to the child around
// every program run (dos::HostDos::SetAroundRun, wired by the installer's main to the
// toolkit's SuspendScreen and ResumeScreen), so the child gets a normal terminal and the
// installer's screen comes back afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "installer/dos/dos.h"

namespace installer::services {

// The segment of this unit's run-time error locations (installer/runtime/runtime_error.h).
inline constexpr std::uint16_t kSegmentLauncher = 0x000C;

// The least free heap worth handing to a child; with less, nothing is run.
inline constexpr std::uint16_t MinFreeBytes = 20000;

// Results other than 0 and the DOS errors of a start that failed (2: no such program file,
// 8: not enough memory).
inline constexpr std::int16_t RunShrinkFailed = -2;   // DOS refused to shrink the block
inline constexpr std::int16_t RunRestoreFailed = -3;  // DOS refused to grow it back
inline constexpr std::int16_t RunLowMemory = -4;      // less than MinFreeBytes to release

// Callback codes, in the order in which they come.
enum ProgressCode : std::uint8_t {
  ProgressStarting = 0,  // memory released, the child is about to start
  // Only for an empty command line (an interactive command interpreter); the value is the
  // released memory less 240 paragraphs, in kilobytes.
  ProgressShell = 1,
  // After the child, when the command line was not empty or the start failed.
  ProgressReturned = 2,
  ProgressDone = 3,  // at the end, once the memory is back
};

using RunProgress = std::function<void(std::uint8_t code, std::uint16_t value)>;

// The callback that does nothing.
void NoProgress(std::uint8_t code, std::uint16_t value);

// Runs `command_line` and returns when the child has ended: 0 when it started (its own
// exit code is not looked at), the DOS error of a start that failed, or one of the Run...
// results above. With `UseShell` (and always for an empty command line, which starts the
// interpreter for the user) the program is COMSPEC with "/C " and the line; otherwise the
// line's first word is the path of the program file (no search along a path, no default
// extension) and the rest, from the space on, its parameters. The line is kept to 255
// characters, the path and the parameters to 127 each.
std::int16_t RunCommand(dos::Dos& dos, std::string_view command_line, bool UseShell,
                        const RunProgress& progress);

}  // namespace installer::services
