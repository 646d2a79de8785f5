// The data files over POSIX calls.
#include "ferrow/data/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace ferrow {
namespace {

// Opens data files and moves bytes at explicit offsets, so the descriptor's own file position is
// neither used nor moved. A path is judged by the descriptor just opened on it; a refused kind
// becomes an error code whose text comes from this category. System failures travel as errno
// values in the generic category instead, so callers handle both as one std::error_code.
class FileKindCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "file kind"; }
  std::string message(int value) const override {
    switch (static_cast<FileKindError>(value)) {
      case FileKindError::kDirectory:
        return "it is a directory, not a data file";
      case FileKindError::kFifo:
        return "it is a FIFO (named pipe), not a data file";
      case FileKindError::kDevice:
        return "it is a device, not a data file";
      case FileKindError::kSocket:
        return "it is a socket, not a data file";
      case FileKindError::kOther:
        break;
    }
    return "it is not a regular file";
  }
};

std::error_code KindError(mode_t mode) {
  if (S_ISDIR(mode)) return FileKindErrorCode(FileKindError::kDirectory);
  if (S_ISFIFO(mode)) return FileKindErrorCode(FileKindError::kFifo);
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKindErrorCode(FileKindError::kDevice);
  if (S_ISSOCK(mode)) return FileKindErrorCode(FileKindError::kSocket);
  return FileKindErrorCode(FileKindError::kOther);
}

}  // namespace

// Call it before anything else that may overwrite errno.
std::error_code ErrnoError() { return {errno, std::generic_category()}; }

// If 100 bytes are asked for at offset 40 and the first pread gives 60, the next asks for 40 at
// offset 100. On an error, bytes still counts what earlier passes delivered, so check error before
// taking a short count for the end of the file.
ByteRead PreadFully(int fd, std::uint64_t offset, std::span<std::uint8_t> out) {
  ByteRead r;
  while (r.bytes < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + r.bytes, out.size() - r.bytes,
                              static_cast<off_t>(offset + r.bytes));
    if (n < 0) {
      if (errno == EINTR) continue;
      r.error = ErrnoError();
      return r;
    }
    if (n == 0) break;
    r.bytes += static_cast<std::size_t>(n);
  }
  return r;
}

std::error_code FileKindErrorCode(FileKindError kind) {
  // Error codes keep a pointer to their category and compare it by address, so there must be one
  // instance that outlives them.
  static const FileKindCategory kCategory;
  return {static_cast<int>(kind), kCategory};
}

int OpenRegularFile(const std::filesystem::path& path, int flags, std::error_code& ec) {
  // O_NONBLOCK so that opening a FIFO does not wait for a writer; a regular file ignores it.
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    ec = ErrnoError();
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ec = S_ISREG(st.st_mode) ? ErrnoError() : KindError(st.st_mode);
    ::close(fd);
    return -1;
  }
  ec.clear();
  // The caller now owns the descriptor and must close it.
  return fd;
}

std::error_code PwriteFully(int fd, std::uint64_t offset, std::span<const std::uint8_t> in) {
  std::size_t done = 0;
  while (done < in.size()) {
    const ssize_t n =
        ::pwrite(fd, in.data() + done, in.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrnoError();
    }
    // Without this exit, a write that makes no progress would repeat forever.
    if (n == 0) return std::make_error_code(std::errc::io_error);
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace ferrow
