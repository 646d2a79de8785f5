// Wildcard matching, attribute rules and the host directory listing behind find first.
#include "installer/dos/dir_search.h"

#include <fcntl.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <memory>

#include "installer/dos/paths.h"

namespace dos {
namespace {

// Builds a sorted list of DOS entries from an open host directory. A name meets the pattern first,
// then a stat, a root check if it is a link, the attribute lookup and the attribute filter, so a
// name that cannot match costs no system call of its own. Lookups by path and by descriptor share
// one routine that decides between stored and derived attributes. Nothing is kept between calls.
constexpr std::uint8_t kSelectiveBits = kAttrHidden | kAttrSystem | kAttrDirectory;
// The bits a user.DOSATTRIB value may set; the directory and label bits follow the host.
constexpr std::uint8_t kStoredBits = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;

// "A.TAR.GZ" gives "A.TAR" and "GZ", ".profile" an empty name part and "profile"; "README." and
// "README" give the same two parts. The views point into the caller's text.
std::pair<std::string_view, std::string_view> SplitAtLastDot(std::string_view s) {
  std::size_t dot = s.rfind('.');
  if (dot == std::string_view::npos) return {s, {}};
  return {s.substr(0, dot), s.substr(dot + 1)};
}

// No backtracking is needed because '*' ends the comparison at once. An empty pattern part matches
// only an empty name part.
bool MatchesPart(std::string_view name, std::string_view pattern) {
  std::size_t i = 0;
  for (; i < pattern.size(); ++i) {
    char p = pattern[i];
    if (p == '*') return true;
    if (i >= name.size()) {
      if (p != '?') return false;
      continue;
    }
    if (p != '?' && !SameNameIgnoringCase(name.substr(i, 1), pattern.substr(i, 1))) return false;
  }
  return i >= name.size();
}

}  // namespace

bool MatchesDosPattern(std::string_view name, std::string_view pattern) {
  auto [name_base, name_ext] = SplitAtLastDot(name);
  auto [pattern_base, pattern_ext] = SplitAtLastDot(pattern);
  return MatchesPart(name_base, pattern_base) && MatchesPart(name_ext, pattern_ext);
}

bool AttributesSelected(std::uint8_t entry_attr, std::uint8_t search_attr) {
  if (entry_attr & kAttrVolumeLabel) return false;
  // Leaves the selective bits the search did not ask for. A hidden directory (0x12) searched with
  // 0x10 leaves 0x02 and is refused; read-only and archive bits never matter.
  return (entry_attr & kSelectiveBits & ~search_attr) == 0;
}

std::optional<std::uint8_t> ParseDosAttrib(std::string_view value) {
  while (!value.empty() && value.back() == '\0') value.remove_suffix(1);
  if (value.size() < 3 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) {
    return std::nullopt;
  }
  unsigned result = 0;
  for (char c : value.substr(2)) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    result = result * 16 + static_cast<unsigned>(digit);
    // Checked after each digit, so the value stays small enough that the next multiplication
    // cannot overflow, however long the text is.
    if (result > 0xFFFF) return std::nullopt;
  }
  // Higher bits are accepted but dropped: "0x121" gives 0x21.
  return static_cast<std::uint8_t>(result & 0xFF);
}

namespace {

// The attributes from a user.DOSATTRIB value read into `value` (`n` bytes, or -1), or
// from the host's name and permissions.
std::uint8_t AttributesFrom(const char* value, ssize_t n, std::string_view name,
                            const struct stat& st) {
  std::uint8_t attr = 0;
  std::optional<std::uint8_t> stored;
  // A missing attribute, a failed read and unparsable text all leave `stored` empty. A stored
  // "0x0" does count, and switches off the dot and permission rules below.
  if (n > 0) stored = ParseDosAttrib(std::string_view(value, static_cast<std::size_t>(n)));
  if (stored) {
    attr = *stored & kStoredBits;
  } else {
    if (!name.empty() && name[0] == '.') attr |= kAttrHidden;
    if (S_ISREG(st.st_mode)) {
      attr |= kAttrArchive;
      if (!(st.st_mode & S_IWUSR)) attr |= kAttrReadOnly;
    }
  }
  if (S_ISDIR(st.st_mode)) attr |= kAttrDirectory;
  return attr;
}

// A longer value makes the read fail with ERANGE, so the file is treated as having no stored
// attributes.
constexpr std::size_t kAttribValueSize = 64;

// The DOS error of a directory that cannot be opened or read.
int ListingError(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return kErrorPathNotFound;
    case EMFILE:
    case ENFILE:
      return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
      return kErrorAccessDenied;
    default:
      return kErrorReadFault;
  }
}

}  // namespace

std::uint8_t HostAttributes(const std::string& host_path, std::string_view name,
                            const struct stat& st) {
  char value[kAttribValueSize];
  const ssize_t n = getxattr(host_path.c_str(), kDosAttribXattr, value, sizeof value);
  return AttributesFrom(value, n, name, st);
}

std::uint8_t OpenFileAttributes(int fd, std::string_view name, const struct stat& st) {
  char value[kAttribValueSize];
  // On an O_PATH descriptor this fails with EBADF, and the name and permission rules would
  // silently take over.
  const ssize_t n = fgetxattr(fd, kDosAttribXattr, value, sizeof value);
  return AttributesFrom(value, n, name, st);
}

Result<std::vector<DirEntry>> SearchHostDirectory(int dir_fd, const std::string& dir,
                                                  std::string_view pattern,
                                                  std::uint8_t search_attr,
                                                  const std::string& real_root) {
  Result<std::vector<std::string>> names = ListOpenDirectory(dir_fd);
  if (!names.Ok()) return {ListingError(names.error), {}};
  std::vector<DirEntry> found;
  for (const std::string& name : names.value) {
    if (!MatchesDosPattern(name, pattern)) continue;
    std::string path = dir == "/" ? "/" + name : dir + "/" + name;
    // The entry itself first: only a link needs a second look, at what it points to.
    struct stat st;
    // An entry that vanished since the listing is skipped; it does not fail the search.
    if (fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      // From here `st` describes the link's target, so type, size and permissions are the target's
      // while the name stays the link's. A dangling link fails here and is dropped.
      if (fstatat(dir_fd, name.c_str(), &st, 0) != 0) continue;
      std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
      if (!real || !IsBelowRoot(real.get(), real_root)) continue;
    }
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
    std::uint8_t attr = HostAttributes(path, name, st);
    if (!AttributesSelected(attr, search_attr)) continue;
    // The DOS size field has 32 bits, so a file of 5 GiB is listed as 4294967295 bytes rather than
    // wrapping to 1 GiB.
    auto size = static_cast<std::uint64_t>(st.st_size);
    found.push_back({name, attr,
                     static_cast<std::uint32_t>(std::min<std::uint64_t>(
                         size, std::numeric_limits<std::uint32_t>::max()))});
  }
  // The exact name breaks ties between names differing only in case, so "SETUP" comes before
  // "Setup" whatever order the host lists them in.
  std::sort(found.begin(), found.end(), [](const DirEntry& a, const DirEntry& b) {
    std::string ua = UpperAscii(a.name), ub = UpperAscii(b.name);
    return ua != ub ? ua < ub : a.name < b.name;
  });
  return {kErrorNone, std::move(found)};
}

}  // namespace dos
