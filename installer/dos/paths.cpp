// DOS path reduction and the one-component-at-a-time host lookup below a drive's root.
#include "installer/dos/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>

namespace dos {
namespace {

// Takes a DOS path to a host path in two stages. ParseDosPath works on the text alone and yields a
// drive and plain components; ResolveFrom then walks these on the disk, checking at each step that
// the real path is still below the root. FindHostName matches each component to a host name, with
// HostNameCache sparing repeated directory reads. The cache trusts a listing while the directory's
// times stand still, so the program's own changes have to be reported through Added, Removed and
// Renamed. ResolveBelowRealRoot starts the walk at the root, ResolveBeside in the directory of an
// earlier result.
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Works without the locale: 'a' (97) becomes 'A' (65), and bytes outside a to z, such as those of
// a UTF-8 letter, stay as they are.
char UpperAsciiChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// An empty result stands for any failure, a dangling link included, so callers must test for it
// before use.
std::string RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
  return real ? std::string(real.get()) : std::string();
}

std::string Child(const std::string& dir, std::string_view name) {
  std::string out = dir;
  // A root of "/" already ends in a slash: "/" and "etc" give "/etc", not "//etc", which would no
  // longer compare as a real path.
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

// The host name in `dir` that the DOS component names: the exact name when it exists,
// else the first name in byte order that differs only in the case of its letters.
// `exact` tells whether the name is the component itself, whose lstat is then in `st`;
// `dir_stat`, when known, is the stat of `dir` taken on the way to it. With `kept_only`
// and a cache, the kept names alone answer.
std::optional<std::string> FindHostName(const std::string& dir, const std::string& component,
                                        HostNameCache* cache, const struct stat* dir_stat,
                                        bool kept_only, struct stat& st, bool& exact) {
  // lstat, not stat, so that a link counts as present even when its target is missing, and the
  // caller can judge it. When the lookup is skipped, `st` stays unfilled and `exact` false.
  exact = !(kept_only && cache) && lstat(Child(dir, component).c_str(), &st) == 0;
  if (exact) return component;
  if (cache) return cache->FindIgnoringCase(dir, component, dir_stat);
  std::optional<std::string> best;
  for (const std::string& name : ListHostNames(dir)) {
    if (!SameNameIgnoringCase(name, component)) continue;
    // Taking the least name makes the answer independent of the order readdir gives: for "FILE",
    // "File" wins over "fILE".
    if (!best || name < *best) best = name;
  }
  return best;
}

}  // namespace

// A directory that cannot be opened or read gives the same empty list as one with no names; use
// ListOpenDirectory where the difference matters.
std::vector<std::string> ListHostNames(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {};
  Result<std::vector<std::string>> names = ListOpenDirectory(fd);
  close(fd);
  return std::move(names.value);
}

Result<std::vector<std::string>> ListOpenDirectory(int dir_fd) {
  // fdopendir takes the descriptor over: give it a copy with its own position.
  const int own = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = own < 0 ? nullptr : fdopendir(own);
  if (!d) {
    // Saved before close, which may overwrite it. A failed fdopendir has not taken the descriptor,
    // so it is closed here.
    const int err = errno;
    if (own >= 0) close(own);
    return {err, {}};
  }
  std::vector<std::string> names;
  for (;;) {
    // readdir returns null both at the end and on an error; only errno tells them apart, so it is
    // cleared before each call.
    errno = 0;
    const dirent* e = readdir(d);
    if (!e) break;
    std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const int err = errno;
  closedir(d);
  // A listing that broke off halfway is dropped whole, so no caller takes a part of the names for
  // all of them.
  if (err != 0) return {err, {}};
  return {0, std::move(names)};
}

// Runs of separators count as one: "\APPS\\DATA/" gives APPS and DATA, and a path of separators
// alone gives nothing.
std::vector<std::string> SplitDosComponents(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && IsSeparator(path[i])) ++i;
    std::size_t start = i;
    while (i < path.size() && !IsSeparator(path[i])) ++i;
    if (i > start) parts.emplace_back(path.substr(start, i - start));
  }
  return parts;
}

Result<DosPath> ParseDosPath(std::string_view path, int current_drive,
                             const CurrentDirFn& current_dir) {
  // Host calls take C strings and would stop at the NUL, reaching another file than the one named.
  if (path.find('\0') != std::string_view::npos) return {kErrorPathNotFound, {}};
  DosPath out;
  out.drive = current_drive;
  if (path.size() >= 2 && path[1] == ':') {
    char letter = UpperAsciiChar(path[0]);
    if (letter < 'A' || letter > 'Z') return {kErrorInvalidDrive, {}};
    out.drive = letter - 'A' + 1;
    path.remove_prefix(2);
  }
  std::vector<std::string> parts;
  // "C:X" with current directory APPS on C gives APPS and X, while "C:\X" gives X alone. A bare
  // "C:" means that drive's current directory.
  if (path.empty() || !IsSeparator(path[0])) parts = SplitDosComponents(current_dir(out.drive));
  for (std::string& part : SplitDosComponents(path)) parts.push_back(std::move(part));
  for (std::string& part : parts) {
    if (part == ".") continue;
    if (part == "..") {
      // ".." also removes parts that came from the current directory, and at the root it does
      // nothing. This happens on the text, before any link is followed, so ".." undoes the name as
      // written and not a link's target.
      if (!out.components.empty()) out.components.pop_back();
      continue;
    }
    out.components.push_back(std::move(part));
  }
  return {kErrorNone, std::move(out)};
}

std::string JoinDosComponents(std::span<const std::string> components) {
  std::string out;
  for (const std::string& c : components) {
    if (!out.empty()) out += '\\';
    out += c;
  }
  return out;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAsciiChar(a[i]) != UpperAsciiChar(b[i])) return false;
  }
  return true;
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperAsciiChar(c);
  return out;
}

std::string RealRoot(std::string_view root) {
  std::string real = RealPath(std::string(root));
  struct stat st;
  // A root that exists but is not a directory is treated like a missing one.
  if (real.empty() || stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return real;
}

bool IsBelowRoot(std::string_view path, std::string_view root) {
  if (!path.starts_with(root)) return false;
  if (path.size() == root.size()) return true;
  // The next character must end a component: "/mnt/cd" starts with "/mnt/c" but is not below it.
  // The root "/" ends in its own separator, so any absolute path is below it.
  return root == "/" || path[root.size()] == '/';
}

bool HostNameCache::Unchanged(const struct stat& was, const struct stat& now) {
  // Device and inode catch a directory replaced by another under the same path. The change time is
  // compared too because a program can set the modification time back.
  return was.st_dev == now.st_dev && was.st_ino == now.st_ino &&
         was.st_mtim.tv_sec == now.st_mtim.tv_sec && was.st_mtim.tv_nsec == now.st_mtim.tv_nsec &&
         was.st_ctim.tv_sec == now.st_ctim.tv_sec && was.st_ctim.tv_nsec == now.st_ctim.tv_nsec;
}

std::optional<std::string> HostNameCache::FindIgnoringCase(const std::string& dir,
                                                           std::string_view component,
                                                           const struct stat* dir_stat) {
  struct stat now;
  if (dir_stat) {
    now = *dir_stat;
  } else if (stat(dir.c_str(), &now) != 0) {
    // The directory is gone or out of reach, so its names must not answer for a later one at this
    // path.
    listings_.erase(dir);
    return std::nullopt;
  }
  auto it = listings_.find(dir);
  if (it == listings_.end() || !Unchanged(it->second.st, now)) {
    // Times first, names second: a change while the names are read shows next time.
    Listing& listing = listings_[dir];
    listing.st = now;
    listing.names.clear();
    for (std::string& name : ListHostNames(dir)) {
      std::string upper = UpperAscii(name);
      listing.names.emplace(std::move(upper), std::move(name));
    }
    it = listings_.find(dir);
  }
  const std::string upper = UpperAscii(component);
  // The empty string sorts before any name, so this lands on the least name with this upper-case
  // form, if there is one. For "readme" with "README" and "ReadMe" kept, it finds "README".
  auto found = it->second.names.lower_bound({upper, std::string()});
  if (found == it->second.names.end() || found->first != upper) return std::nullopt;
  return found->second;
}

// Without the new times, the program's own change would look like somebody else's and the next
// lookup would read the whole directory again. When nothing is kept there is nothing to update,
// and the next lookup reads the names anyway.
HostNameCache::Names* HostNameCache::Retimed(const std::string& dir, const struct stat* now) {
  auto it = listings_.find(dir);
  if (it == listings_.end()) return nullptr;
  struct stat taken;
  if (!now && stat(dir.c_str(), &taken) != 0) {
    listings_.erase(it);
    return nullptr;
  }
  it->second.st = now ? *now : taken;
  return &it->second.names;
}

void HostNameCache::Added(const std::string& dir, const std::string& name) {
  if (Names* names = Retimed(dir)) names->emplace(UpperAscii(name), name);
}

void HostNameCache::Removed(const std::string& dir, const std::string& name) {
  if (Names* names = Retimed(dir)) names->erase({UpperAscii(name), name});
}

void HostNameCache::Renamed(const std::string& dir, const std::string& from, const std::string& to,
                            const struct stat* dir_now) {
  if (Names* names = Retimed(dir, dir_now)) {
    // Erasing before adding also holds for a change of case only: "file" and "FILE" share the
    // upper-case form but are separate entries.
    names->erase({UpperAscii(from), from});
    names->emplace(UpperAscii(to), to);
  }
}

Result<HostPath> ResolveBelowRoot(std::string_view root, std::span<const std::string> components,
                                  HostNameCache* cache) {
  std::string real_root = RealRoot(root);
  if (real_root.empty()) return {kErrorDriveNotReady, {}};
  return ResolveBelowRealRoot(real_root, components, cache);
}

namespace {

// The walk of `components` from `dir`, a real directory at or below `real_root` whose stat
// is `dir_stat` when one was taken on the way to it (not for the root).
// Never a name that climbs or stays: ParseDosPath has removed them, but the lookup must hold
// for any components it is given.
bool IsLookupName(const std::string& component) {
  return !component.empty() && component != "." && component != ".." &&
         component.find('/') == std::string::npos && component.find('\\') == std::string::npos &&
         component.find('\0') == std::string::npos;
}

// The real path of `name` found in `dir` (empty when it cannot be resolved), and whether it is
// no link (then `st` is its lstat, unless `exact` found it with `st` filled already).
std::string RealChild(const std::string& dir, const std::string& name, bool exact, struct stat& st,
                      bool& plain) {
  std::string child = Child(dir, name);
  // Below a real directory, a name that is not a link is a real path itself.
  plain = (exact || lstat(child.c_str(), &st) == 0) && !S_ISLNK(st.st_mode);
  return plain ? child : RealPath(child);
}

// Whether `real` is a directory; `st` is its lstat already when it is `plain` (no link), and
// becomes its stat otherwise.
bool IsDirectory(const std::string& real, bool plain, struct stat& st) {
  return (plain || stat(real.c_str(), &st) == 0) && S_ISDIR(st.st_mode);
}

Result<HostPath> ResolveFrom(const std::string& real_root, std::string dir,
                             std::optional<struct stat> dir_stat,
                             std::span<const std::string> components, HostNameCache* cache,
                             LastName last_name) {
  for (std::size_t i = 0; i < components.size(); ++i) {
    const std::string& component = components[i];
    bool last = i + 1 == components.size();
    if (!IsLookupName(component)) return {last ? kErrorFileNotFound : kErrorPathNotFound, {}};
    struct stat st;
    bool exact = false;
    const bool kept_only = last && last_name == LastName::kKeptNamesOnly;
    std::optional<std::string> name =
        FindHostName(dir, component, cache, dir_stat ? &*dir_stat : nullptr, kept_only, st, exact);
    if (!name) {
      if (last) return {kErrorNone, {Child(dir, component), false, dir, dir_stat}};
      return {kErrorPathNotFound, {}};
    }
    bool plain = false;
    std::string real = RealChild(dir, *name, exact, st, plain);
    if (real.empty() || !IsBelowRoot(real, real_root)) {
      return {last ? kErrorAccessDenied : kErrorPathNotFound, {}};
    }
    if (last) return {kErrorNone, {std::move(real), true, dir, dir_stat}};
    if (!IsDirectory(real, plain, st)) return {kErrorPathNotFound, {}};
    dir_stat = st;
    dir = std::move(real);
  }
  return {kErrorNone, {dir, true, dir, std::nullopt}};  // the root itself
}

}  // namespace

Result<HostPath> ResolveBelowRealRoot(const std::string& real_root,
                                      std::span<const std::string> components, HostNameCache* cache,
                                      LastName last_name) {
  return ResolveFrom(real_root, real_root, std::nullopt, components, cache, last_name);
}

Result<HostPath> ResolveBeside(const std::string& real_root, const HostPath& sibling,
                               const std::string& component, HostNameCache* cache,
                               LastName last_name) {
  // With a single component the first round is also the last, so only the final name is looked up.
  return ResolveFrom(real_root, sibling.parent, sibling.parent_stat, std::span(&component, 1),
                     cache, last_name);
}

}  // namespace dos
