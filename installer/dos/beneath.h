// Opening a host path below a drive's root in one step that cannot leave it. A path that
// was resolved earlier may have changed since: anyone who may write to the drive can swap a
// directory on it for a symbolic link to somewhere else between the lookup and the open.
// So every open, create, make-directory, rename and delete of the host layer goes through
// a descriptor of the root and a relative path that follows no symbolic link on its way:
// openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS where the kernel has it, otherwise
// openat one component at a time with O_NOFOLLOW | O_DIRECTORY. A link met anywhere on the
// way fails the call (ELOOP, or EXDEV / ENOTDIR), as does a ".." component.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace dos {

// How a relative path is walked: by the kernel in one call where it can (falling back to
// components when it says ENOSYS), or always one component at a time.
enum class BeneathWalk { kKernel, kComponents };

// A file descriptor closed with the object.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  int Release();
  void Reset();

 private:
  int fd_ = -1;
};

// Opens `relative` ("APPS/SETUP.EXE"; "" is the root itself) below the directory open as
// `root_fd` with open(2)'s `flags` and `mode`. A symbolic link on the way, the last
// component included, fails the call. -1 with errno set on failure.
int OpenBeneath(int root_fd, std::string_view relative, int flags, mode_t mode = 0,
                BeneathWalk walk = BeneathWalk::kKernel);

// The parent directory of `relative` and its last component: for the *at calls (mkdirat,
// unlinkat, renameat) that act on a name in a directory without following it.
struct BeneathParent {
  UniqueFd dir;
  std::string name;
};
BeneathParent OpenParentBeneath(int root_fd, std::string_view relative,
                                BeneathWalk walk = BeneathWalk::kKernel);

}  // namespace dos
