// DOS paths and their host counterparts. A DOS path ("A:\INSTALL.DAT", "APPS\..\X",
// "C:/APPS") is first reduced to its drive and the components below the drive's root:
// '/' reads as '\', "." stays, ".." goes up but never above the root, a path without a
// leading '\' starts at the drive's current directory. The components are then looked
// up on the host below the drive's root one at a time, letters compared without case (an
// exact match first); a host name holding a '\' can never be named. Symbolic links are
// followed only while they stay below the root: whatever a path holds, its host path is
// the root or a name below it.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "installer/dos/dos.h"

namespace dos {

struct DosPath {
  int drive = 0;                        // 1 = A
  std::vector<std::string> components;  // below the root; empty for the root itself
};

// A drive's current directory in 47h form ("" or "APPS\DATA").
using CurrentDirFn = std::function<std::string(int drive)>;

// Splits a path at '\' and '/' (empty parts dropped).
std::vector<std::string> SplitDosComponents(std::string_view path);

// The drive and components of `path`. Error 15 for a drive part that is not a letter,
// 3 for a path holding a NUL byte.
Result<DosPath> ParseDosPath(std::string_view path, int current_drive,
                             const CurrentDirFn& current_dir);

// DOS form of the components ("APPS\DATA").
std::string JoinDosComponents(std::span<const std::string> components);

// ASCII letters compared without case, other bytes as they are.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);
std::string UpperAscii(std::string_view text);

struct HostPath {
  std::string path;     // with symbolic links resolved, or the parent's plus the new name
  bool exists = false;  // false: only the last component is missing
  // The real directory the last component was looked up in (the root for the root itself),
  // and its stat when the walk took one on its way there.
  std::string parent;
  std::optional<struct stat> parent_stat;
};

// How the last component of a path is looked up.
enum class LastName {
  kLookedUp,  // by its exact name first, then among the directory's names
  // Among the kept names only (with a HostNameCache): for a name about to be made by a
  // call that refuses a name in its way by itself (O_EXCL, RENAME_NOREPLACE), where an
  // exact lookup first would only ask the disk the same question twice.
  kKeptNamesOnly,
};

// The names of host directories as last read, kept while a directory stays as it was (the
// same inode, modification and change times), so that looking up a name that is not there
// (the target of every new copy) does not read the whole directory each time. A name this
// program has just made is added to its directory's names; a change by anybody else shows
// in the directory's times, and its names are read afresh. The names are kept by their
// upper-case form, so that a lookup does not go through every name of a large directory.
class HostNameCache {
 public:
  // The first name in byte order in `dir` that is `component` but for the case of its
  // letters. `dir_stat`, when given, is the directory's stat as taken a moment ago on the
  // way to it, which spares taking another.
  std::optional<std::string> FindIgnoringCase(const std::string& dir, std::string_view component,
                                              const struct stat* dir_stat = nullptr);
  // This program has just made `name` in `dir` (a change by anybody else in the moment
  // since its names were last looked at is not seen).
  void Added(const std::string& dir, const std::string& name);
  // This program has just removed `name` from `dir`.
  void Removed(const std::string& dir, const std::string& name);
  // This program has just renamed `from` to `to` within `dir`; `dir_now`, when given, is
  // the stat of `dir` taken since, which spares taking another.
  void Renamed(const std::string& dir, const std::string& from, const std::string& to,
               const struct stat* dir_now = nullptr);

 private:
  // (upper-case form, name): the names of one upper-case form together, least first.
  using Names = std::set<std::pair<std::string, std::string>>;
  struct Listing {
    struct stat st {};
    Names names;
  };
  static bool Unchanged(const struct stat& was, const struct stat& now);
  // The kept names of `dir` with its times taken anew after a change of this program's
  // (`now` when given); null when none are kept (or the directory is gone).
  Names* Retimed(const std::string& dir, const struct stat* now = nullptr);

  std::map<std::string, Listing> listings_;
};

// The host path of components below `root`. Every component but the last must be an
// existing directory (else error 3); the last may be missing. Error 5 when a component
// would lead outside the root (a link out of it, or a dangling link); 152 when the root
// itself does not exist (no disk in the drive). With a cache, the names of directories
// that must be searched for a name in another case come from it.
Result<HostPath> ResolveBelowRoot(std::string_view root, std::span<const std::string> components,
                                  HostNameCache* cache = nullptr);
// The same below a root given as its real path (RealRoot), which must exist.
Result<HostPath> ResolveBelowRealRoot(const std::string& real_root,
                                      std::span<const std::string> components,
                                      HostNameCache* cache = nullptr,
                                      LastName last_name = LastName::kLookedUp);
// The host path of `component` in the directory that `sibling` (a path resolved below
// `real_root` a moment ago) has its last component in, without walking there again.
Result<HostPath> ResolveBeside(const std::string& real_root, const HostPath& sibling,
                               const std::string& component, HostNameCache* cache = nullptr,
                               LastName last_name = LastName::kLookedUp);

// The names in a host directory, without "." and ".." (empty when it cannot be read).
std::vector<std::string> ListHostNames(const std::string& dir);
// The names in the directory open for reading as `dir_fd` (which stays open), or the
// errno of a listing that failed.
Result<std::vector<std::string>> ListOpenDirectory(int dir_fd);

// The real path of a root directory, or empty when it does not exist.
std::string RealRoot(std::string_view root);

// True when `path` is `root` or a path below it (both real paths).
bool IsBelowRoot(std::string_view path, std::string_view root);

}  // namespace dos
