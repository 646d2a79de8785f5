// The installer from its start to its end, once from top to bottom: the start screen, the
// source check (a local hard drive is refused), the description file, the disk count for
// the source floppy's size, the choice of the target (the network-drive menu first when
// there are network drives, then the hard-drive menu, or drive C without a menu when there
// are fewer than two hard drives), the free-space check (the free bytes must exceed the
// space needed), copying, the post-install program and the final screen. Each refusal is
// one message through ShowExitMessage, after which the run ends with exit code 0. An
// installation that left files or disks out says so ("Installation incomplete: disk #2
// skipped") before the final screen and ends with exit code 1; the run-time error stop
// ends the run with its own code.
#pragma once

#include "installer/dos/dos.h"
#include "installer/screen/toolkit.h"
#include "installer/state.h"

namespace installer {

// The segment of this unit's run-time error locations (installer/runtime/runtime_error.h).
inline constexpr std::uint16_t kSegmentSequence = 0x0005;

// The messages of the run's refusals (the texts are shown exactly so, spaces included).
inline constexpr const char* kNotFromFloppy = "Program not begun at floppy prompt";
inline constexpr const char* kNoDescription = "Unable to open data file INSTALL.DAT";
inline constexpr const char* kNoDisks = "No disks to copy";
inline constexpr const char* kNoLocalDrives = " No local drives detected ";
inline constexpr const char* kAborted = " Installation aborted ";
inline constexpr const char* kNotEnoughSpace = "Not enough disk space on drive ";
inline constexpr const char* kIncomplete = "Installation incomplete: ";

inline constexpr int kExitIncomplete = 1;

// The module start-ups and the main sequence; the exit code (0, or kExitIncomplete).
int RunInstaller(screen::Toolkit& toolkit, dos::Dos& dos);

// The first screen, with the built-in title and footer (set into the session).
void StartScreen(screen::Toolkit& toolkit, InstallSession& session);

// Network menu, hard-drive menu, then CheckSpaceAndInstall.
void ChooseTargetAndInstall(screen::Toolkit& toolkit, dos::Dos& dos, InstallSession& session);

// The network-drive menu; true with TargetDrive set when a drive was chosen, false for Esc.
// NetworkDrives is discarded afterwards.
bool ChooseNetworkDrive(screen::Toolkit& toolkit, InstallSession& session);

// The hard-drive menu, or drive C without a menu when LocalDrives holds fewer than two
// letters; true with TargetDrive set when a drive was taken. LocalDrives is discarded after
// the menu.
bool ChooseLocalDrive(screen::Toolkit& toolkit, InstallSession& session);

// The free-space check, then copying and completion.
void CheckSpaceAndInstall(screen::Toolkit& toolkit, dos::Dos& dos, InstallSession& session);

}  // namespace installer
