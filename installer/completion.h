// Completion of an installation: the optional post-install program named in the
// description, run through the command interpreter with the target drive letter, the
// target directory and the source drive letter after its own arguments, and the final
// screen that shows the three commands that start the product. The installer then ends,
// leaving that screen and a visible cursor in the terminal.
#pragma once

#include <cstdint>
#include <string>

#include "installer/dos/dos.h"
#include "installer/screen/toolkit.h"
#include "installer/state.h"

namespace installer {

// The segment of this unit's run-time error locations (installer/runtime/runtime_error.h).
inline constexpr std::uint16_t kSegmentCompletion = 0x0007;

// "A:\SETUP C APPS A": the program in the root of the source disk with its own arguments
// (PostInstallProgram untrimmed), then the target drive letter, the target directory and
// the source drive letter; cut to 255 characters.
std::string PostInstallCommandLine(const InstallSession& session);

// Runs the post-install program on a cleared screen and waits for it. When it cannot be
// run: "Unable to run " + PostInstallProgram, then the run goes on.
void RunPostInstall(screen::Toolkit& toolkit, dos::Dos& dos, const InstallSession& session);

// The final screen; waits for nothing.
void ShowRunInstructions(screen::Toolkit& toolkit, const InstallSession& session);

}  // namespace installer
