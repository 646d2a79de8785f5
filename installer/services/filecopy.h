// One file copied byte for byte from a source path to a target path, with the outcome as a
// small result code. The source is opened for reading only, so a read-only file copies like
// any other. The copy is written under a temporary name in the target's directory and
// renamed over the target only when it is whole, so that a copy that fails (a full disk, a
// stop, a crash) leaves the old target as it was; the target so made has ordinary
// attributes, fresh times and the source's execute bits, so that a copied program still
// runs. The bytes move in blocks of CopyBlockSize through one buffer per call: each block
// is one read and one write (dos::Dos::CopyBlock, which the host layer does in the kernel).
// A target that takes fewer bytes than a block holds (its disk is full) ends the copy with
// CopyShortWrite, and the part written is removed. A read, write or close that fails is not
// a result: it is the run-time error stop (runtime_error.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "installer/dos/dos.h"

namespace installer::services {

// The segment of this unit's run-time error locations (installer/runtime/runtime_error.h).
inline constexpr std::uint16_t kSegmentFileCopy = 0x000B;

enum CopyResult : std::uint8_t {
  CopyDone = 0,        // the whole file was copied
  CopySameName = 1,    // source and target are the same text; nothing was opened
  CopyNoSource = 2,    // the source could not be opened
  CopyNoTarget = 3,    // the target could not be created or replaced; an old one stays
  CopyShortWrite = 4,  // the target took fewer bytes than were read; an old one stays
};

// Large enough that a copy runs at the speed of the disks rather than of the calls.
inline constexpr std::size_t CopyBlockSize = std::size_t{1024} * 1024;

// Told after every block the bytes of the file copied so far.
using CopyProgress = std::function<void(std::uint64_t copied)>;

// Paths go to DOS as they are (drive, directory and name; no search, no wildcards). The
// two are compared as texts, letters with their case.
CopyResult CopyOneFile(dos::Dos& dos, std::string_view source, std::string_view target,
                       const CopyProgress& progress = {});

}  // namespace installer::services
