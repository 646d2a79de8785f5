// openat2 where the kernel has it; otherwise one openat per component, none following a
// link. The fallback opens every directory on the way with O_PATH, which needs no read
// permission, as the kernel's own walk would not.
#include "installer/dos/beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace dos {
namespace {

constexpr int kDirectoryStep = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

int OpenWithKernel(int root_fd, const std::string& relative, int flags, mode_t mode) {
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags);
  // The kernel refuses a mode without O_CREAT or O_TMPFILE.
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) how.mode = mode;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
  const char* path = relative.empty() ? "." : relative.c_str();
  for (;;) {
    const long fd = syscall(SYS_openat2, root_fd, path, &how, sizeof how);
    if (fd >= 0 || errno != EINTR) return static_cast<int>(fd);
  }
}

int OpenByComponents(int root_fd, std::string_view relative, int flags, mode_t mode) {
  UniqueFd dir(fcntl(root_fd, F_DUPFD_CLOEXEC, 0));
  if (!dir.Valid()) return -1;
  std::size_t start = 0;
  for (;;) {
    while (start < relative.size() && relative[start] == '/') ++start;
    const std::size_t slash = relative.find('/', start);
    const bool last = slash == std::string_view::npos;
    const std::string component(
        relative.substr(start, last ? std::string_view::npos : slash - start));
    if (component == "..") {
      errno = EXDEV;  // as RESOLVE_BENEATH refuses it
      return -1;
    }
    if (last) {
      return openat(dir.Get(), component.empty() ? "." : component.c_str(), flags | O_NOFOLLOW,
                    mode);
    }
    UniqueFd next(openat(dir.Get(), component.c_str(), kDirectoryStep));
    if (!next.Valid()) return -1;
    dir = std::move(next);
    start = slash + 1;
  }
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    Reset();
    fd_ = other.Release();
  }
  return *this;
}

int UniqueFd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void UniqueFd::Reset() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

int OpenBeneath(int root_fd, std::string_view relative, int flags, mode_t mode, BeneathWalk walk) {
  flags |= O_CLOEXEC;
  if (walk == BeneathWalk::kKernel) {
    const int fd = OpenWithKernel(root_fd, std::string(relative), flags, mode);
    if (fd >= 0 || errno != ENOSYS) return fd;
  }
  return OpenByComponents(root_fd, relative, flags, mode);
}

BeneathParent OpenParentBeneath(int root_fd, std::string_view relative, BeneathWalk walk) {
  const std::size_t slash = relative.rfind('/');
  const std::string_view parent =
      slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash);
  BeneathParent out;
  out.name = std::string(slash == std::string_view::npos ? relative : relative.substr(slash + 1));
  // A name in the root itself: the root is its parent, and needs no walk.
  out.dir = UniqueFd(parent.empty() ? fcntl(root_fd, F_DUPFD_CLOEXEC, 0)
                                    : OpenBeneath(root_fd, parent, O_PATH | O_DIRECTORY, 0, walk));
  return out;
}

}  // namespace dos
