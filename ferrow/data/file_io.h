// Opening, reading and writing the data files over POSIX calls, shared by the employee
// file and the zone-name file. Reads and writes loop over short transfers and EINTR.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>

namespace ferrow {

// An open file descriptor, closed when it goes out of scope.
class ScopedFd {
 public:
  explicit ScopedFd(int fd) : fd_(fd) {}
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  ~ScopedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Get() const { return fd_; }

 private:
  int fd_;
};

// Why a path that is not a regular file cannot be opened as a data file: its kind.
enum class FileKindError { kDirectory = 1, kFifo, kDevice, kSocket, kOther };
std::error_code FileKindErrorCode(FileKindError kind);

// Opens an existing regular file (flags as for open(2), O_CLOEXEC added); anything else is
// refused with a FileKindError, and a FIFO without waiting for a writer. -1 with `ec` set on
// failure.
int OpenRegularFile(const std::filesystem::path& path, int flags, std::error_code& ec);

// Writes all of `bytes` at `offset` of the file, going on after short writes and EINTR; a
// write that takes no byte is an I/O error.
std::error_code PwriteFully(int fd, std::uint64_t offset, std::span<const std::uint8_t> bytes);

struct ByteRead {
  std::size_t bytes = 0;  // fewer than asked for means the file ends there
  std::error_code error;
};

// The error in errno.
std::error_code ErrnoError();

// Reads up to out.size() bytes at `offset`; fewer only at the end of the file or on an error.
ByteRead PreadFully(int fd, std::uint64_t offset, std::span<std::uint8_t> out);

}  // namespace ferrow
