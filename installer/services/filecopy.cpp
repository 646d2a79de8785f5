// The copy loop: read a block, write what was read, stop at the end of the source or at
// the first write that took less. Both files are closed before the result is given.
#include "installer/services/filecopy.h"

#include <memory>
#include <span>

#include "installer/dos/runtime_error.h"

namespace installer::services {
namespace {

constexpr dos::CodeLocation kReadFailed{dos::kSegmentFileCopy, 0x0010};
constexpr dos::CodeLocation kWriteFailed{dos::kSegmentFileCopy, 0x0020};
constexpr dos::CodeLocation kCloseSourceFailed{dos::kSegmentFileCopy, 0x0030};
constexpr dos::CodeLocation kCloseTargetFailed{dos::kSegmentFileCopy, 0x0040};

void CloseOrStop(dos::Dos& dos, int handle, dos::CodeLocation where) {
  if (int error = dos.Close(handle)) dos::RunTimeStop(error, where);
}

// Copies until the source ends or the target takes less than it was given; true when
// every byte read was written.
bool CopyBlocks(dos::Dos& dos, int source, int target) {
  // Not zero-filled: every byte written was read first (and the host may not use it).
  auto buf = std::make_unique_for_overwrite<std::uint8_t[]>(CopyBlockSize);
  std::span<std::uint8_t> block(buf.get(), CopyBlockSize);
  for (;;) {
    const dos::BlockCopy copied = dos.CopyBlock(source, target, block);
    if (copied.read_error) dos::RunTimeStop(copied.read_error, kReadFailed);
    if (copied.write_error) dos::RunTimeStop(copied.write_error, kWriteFailed);
    // The end of the source. No empty write follows: the target, made anew, already
    // ends where its last block did.
    if (copied.read == 0) return true;
    if (copied.written != copied.read) return false;
  }
}

}  // namespace

CopyResult CopyOneFile(dos::Dos& dos, std::string_view source, std::string_view target) {
  if (source == target) return CopySameName;
  dos::Result<int> from = dos.Open(source, dos::OpenMode::kRead);
  if (!from.ok()) return CopyNoSource;
  dos::Result<int> to = dos.Create(target, dos.ExecuteBits(from.value));
  if (!to.ok()) {
    CloseOrStop(dos, from.value, kCloseSourceFailed);
    return CopyNoTarget;
  }
  bool whole = CopyBlocks(dos, from.value, to.value);
  CloseOrStop(dos, from.value, kCloseSourceFailed);
  CloseOrStop(dos, to.value, kCloseTargetFailed);
  return whole ? CopyDone : CopyShortWrite;
}

}  // namespace installer::services
