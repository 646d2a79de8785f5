// Copying the distribution disks into the target directory. CopyAllDisks draws the copy
// box, makes the target directory when it is missing, copies disk 1 (it is in the source
// drive already) and then prompts for each further disk, which Enter copies and Esc skips.
// A disk's copy is every ordinary or read-only file of its root directory, in the order the
// directory search returns them, each named on row 11 of the box while it is copied; there
// is no list of files and no check of which disk is in the drive.
//
// A file that cannot be copied is reported ("Unable to copy NAME"; an old file of that name
// in the target directory is kept), and so is a disk whose directory cannot be read ("Unable to
// read disk #2 in drive A"); after either message copying goes on with what follows. A target
// directory that cannot be made, and a read or write error inside a copy, end the run with the
// run-time error stop.
#pragma once

#include <cstdint>
#include <string>

#include "installer/dos/dos.h"
#include "installer/screen/toolkit.h"
#include "installer/state.h"

namespace installer {

// The copy box: columns 23 to 57, rows 8 to 14; the name of the file being copied on row 11.
inline constexpr int kCopyBoxLeft = 23;
inline constexpr int kCopyBoxTop = 8;
inline constexpr int kCopyBoxRight = 57;
inline constexpr int kCopyBoxBottom = 14;
inline constexpr std::uint8_t kCopyBoxBorderAttr = 27;    // light cyan on blue
inline constexpr std::uint8_t kCopyBoxTitleAttr = 31;     // white on blue
inline constexpr std::uint8_t kCopyBoxInteriorAttr = 30;  // yellow on blue

// Draws the copy box (or the final screen's box of the same place and colours) titled `title`.
void DrawCopyBox(screen::Toolkit& toolkit, const std::string& title);

// "C:\APPS": the target directory on the target drive.
std::string TargetDirectoryPath(const InstallSession& session);

void CopyAllDisks(screen::Toolkit& toolkit, dos::Dos& dos, const InstallSession& session);

// Copies the disk now in the source drive; `disk` is its number, for the messages.
void CopyDisk(screen::Toolkit& toolkit, dos::Dos& dos, const InstallSession& session, int disk);

}  // namespace installer
