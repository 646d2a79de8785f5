// Drive discovery: which drives are local hard drives (fixed, with a file system of two
// FAT copies, among the consecutive drives from A that answer the removable-media query)
// and which are network drives (every letter whose remote query says so), whether the
// current drive may serve as the source of the distribution disks, and whether the
// source floppy is a 3.5-inch or a 5.25-inch one. Everything is asked of the DOS
// services; no query shows a message. The results are values for the run state to keep
// (its LocalDrives, NetworkDrives, SourceDrive and FloppyClass).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "installer/dos/dos.h"

namespace installer {

// The segment of this unit's run-time error locations (installer/runtime/runtime_error.h).
inline constexpr std::uint16_t kSegmentDrives = 0x0003;

// Upper-case drive letters in drive order, one per drive; empty when none qualifies. A
// drive is in the list when its letter occurs in the text.
using DriveList = std::string;

// The floppy size classes; the disk count of the description file follows the class.
inline constexpr std::uint8_t kFloppyClass35 = 0;   // 720 KB, 1.44 MB (and 2.88 MB)
inline constexpr std::uint8_t kFloppyClass525 = 1;  // 360 KB, 1.2 MB

// The number of consecutive drives from A that answer the removable-media query: the
// first one that fails ends the count, and no drive after it is looked at.
std::uint8_t CountBlockDrives(dos::Dos& dos);

// The removable-media query (0 removable, 1 fixed, 2 failed).
dos::Media DriveIsFixed(dos::Dos& dos, int drive);

// The number of FAT copies from the drive parameter block; nullopt when DOS refuses the
// block.
std::optional<int> FatCount(dos::Dos& dos, int drive);

// The remote query (0 local, 1 remote, 2 failed).
dos::Remote DriveIsRemote(dos::Dos& dos, int drive);

// The local hard drives: among the first CountBlockDrives drives, the fixed ones whose
// parameter block says exactly two FAT copies.
DriveList FindLocalDrives(dos::Dos& dos);

// The network drives: every drive from A to Z whose remote query says remote; drives
// that fail the query are skipped.
DriveList FindNetworkDrives(dos::Dos& dos);

// The class of a floppy from its total size (drive 0: the current drive): 1 for 354 or
// 1185 KB, 0 for every other size (713, 1423 and 2847 KB are the 3.5-inch formats).
std::uint8_t FloppySizeClass(dos::Dos& dos, int drive);

// True when the current drive may serve as source: it is not one of `local_drives`.
// Then `source_drive` becomes its letter and `floppy_class` its FloppySizeClass; when
// refused both stay as they were.
bool CheckSourceDrive(dos::Dos& dos, const DriveList& local_drives, char& source_drive,
                      std::uint8_t& floppy_class);

}  // namespace installer
