// The copy loop: read a block, write what was read, stop at the end of the source or at
// the first write that took less. Both files are closed before the result is given, and the
// temporary copy is either renamed over the target or removed.
#include "installer/services/filecopy.h"

#include <cstdio>
#include <memory>
#include <span>

#include "installer/runtime/runtime_error.h"

namespace installer::services {
namespace {

constexpr runtime::CodeLocation kReadFailed{kSegmentFileCopy, 0x0010};
constexpr runtime::CodeLocation kWriteFailed{kSegmentFileCopy, 0x0020};
constexpr runtime::CodeLocation kCloseSourceFailed{kSegmentFileCopy, 0x0030};
constexpr runtime::CodeLocation kCloseTargetFailed{kSegmentFileCopy, 0x0040};

// "~INST000.TMP" to "~INST999.TMP": DOS names, so that any DOS disk can hold them.
constexpr int kTemporaryNames = 1000;

void CloseOrStop(dos::Dos& dos, int handle, runtime::CodeLocation where) {
  if (int error = dos.Close(handle)) runtime::RunTimeStop(error, where);
}

// The temporary copy, removed unless it was given the target's name; also when a stop
// ends the run in the middle of the copy.
class TemporaryCopy {
 public:
  TemporaryCopy(dos::Dos& dos, std::string path) : dos_(dos), path_(std::move(path)) {}
  ~TemporaryCopy() {
    if (!renamed_) dos_.Delete(path_);
  }
  TemporaryCopy(const TemporaryCopy&) = delete;
  TemporaryCopy& operator=(const TemporaryCopy&) = delete;

  bool RenameTo(std::string_view target) {
    renamed_ = dos_.Rename(path_, target) == dos::kErrorNone;
    return renamed_;
  }

 private:
  dos::Dos& dos_;
  std::string path_;
  bool renamed_ = false;
};

// Copies until the source ends or the target takes less than it was given; true when
// every byte read was written.
bool CopyBlocks(dos::Dos& dos, int source, int target, const CopyProgress& progress) {
  // Not zero-filled: every byte written was read first (and the host may not use it).
  auto buf = std::make_unique_for_overwrite<std::uint8_t[]>(CopyBlockSize);
  std::span<std::uint8_t> block(buf.get(), CopyBlockSize);
  std::uint64_t copied = 0;
  for (;;) {
    const dos::BlockCopy done = dos.CopyBlock(source, target, block);
    if (done.read_error) runtime::RunTimeStop(done.read_error, kReadFailed);
    if (done.write_error) runtime::RunTimeStop(done.write_error, kWriteFailed);
    // The end of the source. No empty write follows: the target, made anew, already
    // ends where its last block did.
    if (done.read == 0) return true;
    if (done.written != done.read) return false;
    copied += done.written;
    if (progress) progress(copied);
    // A read gives fewer bytes than asked only at the end of the file.
    if (done.read < block.size()) return true;
  }
}

// Makes a new file beside `target` ("C:\\APPS\\~INST000.TMP", or the next name that no file
// has) for the copy to be written under; its path goes to `path`.
dos::Result<int> CreateBeside(dos::Dos& dos, std::string_view target, unsigned execute_bits,
                              std::string& path) {
  const std::size_t cut = target.find_last_of("\\/:");
  const std::string dir(target.substr(0, cut == std::string_view::npos ? 0 : cut + 1));
  dos::Result<int> made{dos::kErrorFileExists, 0};
  for (int n = 0; n < kTemporaryNames && made.error == dos::kErrorFileExists; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "~INST%03d.TMP", n);
    path = dir + name;
    made = dos.CreateNew(path, execute_bits);
  }
  return made;
}

}  // namespace

CopyResult CopyOneFile(dos::Dos& dos, std::string_view source, std::string_view target,
                       const CopyProgress& progress) {
  if (source == target) return CopySameName;
  dos::Result<int> from = dos.Open(source, dos::OpenMode::kRead);
  if (!from.Ok()) return CopyNoSource;
  std::string temporary;
  dos::Result<int> to = CreateBeside(dos, target, dos.ExecuteBits(from.value), temporary);
  if (!to.Ok()) {
    CloseOrStop(dos, from.value, kCloseSourceFailed);
    return CopyNoTarget;
  }
  TemporaryCopy copy(dos, temporary);
  const bool whole = CopyBlocks(dos, from.value, to.value, progress);
  CloseOrStop(dos, from.value, kCloseSourceFailed);
  CloseOrStop(dos, to.value, kCloseTargetFailed);
  if (!whole) return CopyShortWrite;
  return copy.RenameTo(target) ? CopyDone : CopyNoTarget;
}

}  // namespace installer::services
