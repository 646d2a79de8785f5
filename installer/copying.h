// Copying the distribution disks into the target directory. CopyAllDisks draws the copy
// box, makes the target directory when it is missing, copies disk 1 (it is in the source
// drive already) and then prompts for each further disk, which Enter copies and Esc skips.
// A disk's copy is every ordinary or read-only file of its root directory, in the order the
// directory search returns them, each named on row 11 of the box while it is copied, with a
// bar on row 13 of the bytes copied of the disk's files. The screen is shown as the copy
// goes (a new disk at once, then at most a few times a second), not only when it waits.
//
// Each disk is told apart by its identity: at the prompt for disk N, a disk already copied
// in this run (disk K) gives "This is disk #K, please insert disk #N" and the question
// again. A file that cannot be copied is reported ("Unable to copy NAME"; an old file of
// that name in the target directory is kept), as is a second file of the same DOS name on a
// disk (names that differ only in case) and a host name that no DOS path can name; a disk
// whose directory cannot be read gives "Unable to read disk #2 in drive A". After either
// message copying goes on with what follows, and the outcome says what was left out. A
// target directory that cannot be made, and a read or write error inside a copy, end the
// run with the run-time error stop. After the last disk the target drive is flushed once
// (when a file was copied), so that the files are on the disk before the run says they are
// installed; a failed flush is in the outcome.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "installer/dos/dos.h"
#include "installer/screen/toolkit.h"
#include "installer/state.h"

namespace installer {

// The segment of this unit's run-time error locations (installer/runtime/runtime_error.h).
inline constexpr std::uint16_t kSegmentCopying = 0x0006;

// The copy box: columns 23 to 57, rows 8 to 14; the name of the file being copied on row 11,
// the bar on row 13, both in the box's interior colours.
inline constexpr int kCopyBoxLeft = 23;
inline constexpr int kCopyBoxTop = 8;
inline constexpr int kCopyBoxRight = 57;
inline constexpr int kCopyBoxBottom = 14;
inline constexpr std::uint8_t kCopyBoxBorderAttr = 27;    // light cyan on blue
inline constexpr std::uint8_t kCopyBoxTitleAttr = 31;     // white on blue
inline constexpr std::uint8_t kCopyBoxInteriorAttr = 30;  // yellow on blue
inline constexpr int kFileNameRow = 11;
inline constexpr int kCopyBarRow = 13;
inline constexpr int kCopyBarLeft = kCopyBoxLeft + 2;
inline constexpr int kCopyBarRight = kCopyBoxRight - 2;
inline constexpr std::uint8_t kCopyBarDone = 0xDB;  // █
inline constexpr std::uint8_t kCopyBarToDo = 0xB0;  // ░
// How often, at most, the screen is shown while one file is copied.
inline constexpr std::chrono::milliseconds kCopyPresentInterval{250};

// What the copying left out, and the files it copied.
struct CopyOutcome {
  std::vector<int> skipped_disks;     // Esc at their prompt
  std::vector<int> unreadable_disks;  // their directory could not be read
  std::uint32_t files_not_copied = 0;
  // The target drive when the flush of what was copied to it failed: the files may not
  // survive a power cut.
  char unsaved_drive = '\0';
  std::uint32_t files_copied = 0;

  bool Complete() const {
    return skipped_disks.empty() && unreadable_disks.empty() && files_not_copied == 0 &&
           unsaved_drive == '\0';
  }
};

// "drive C not saved, disk #2 skipped, 3 files not copied": what an incomplete copy left
// out, the drive first, as the loss that touches every file. When the disks'
// numbers make it longer than `width`, the disks are counted instead ("8 disks skipped"),
// so that what follows them is not cut off.
std::string MissingText(const CopyOutcome& outcome,
                        std::size_t width = std::numeric_limits<std::size_t>::max());

// Draws the copy box (or the final screen's box of the same place and colours) titled `title`.
void DrawCopyBox(screen::Toolkit& toolkit, const std::string& title);

// "C:\APPS": the target directory on the target drive.
std::string TargetDirectoryPath(const InstallSession& session);

CopyOutcome CopyAllDisks(screen::Toolkit& toolkit, dos::Dos& dos, const InstallSession& session);

// Copies the disk now in the source drive; `disk` is its number, for the messages. What it
// leaves out goes into `outcome`.
void CopyDisk(screen::Toolkit& toolkit, dos::Dos& dos, const InstallSession& session, int disk,
              CopyOutcome& outcome);

}  // namespace installer
