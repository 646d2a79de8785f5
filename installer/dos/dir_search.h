// The directory search of the host layer: DOS wildcards matched against host names, and
// the DOS attributes of host files. A pattern and a name are each split at their last
// dot into a name part and an extension; '?' matches one character or the end of its
// part, '*' the rest of its part (what follows it in that part is ignored), other
// characters match without case. So "*.*" matches every name, "*" only names without an
// extension. A file's attributes come from its user.DOSATTRIB extended attribute when it
// has one (the attribute byte as hexadecimal text, "0x21"); otherwise a name beginning
// with '.' is hidden and a file without its owner's write permission is read-only.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/dos/dos.h"

namespace dos {

inline constexpr const char* kDosAttribXattr = "user.DOSATTRIB";

bool MatchesDosPattern(std::string_view name, std::string_view pattern);

// DOS's rule: an entry with the hidden, system or directory bit is found only when the
// search attribute has that bit too; volume labels are never found here.
bool AttributesSelected(std::uint8_t entry_attr, std::uint8_t search_attr);

// The attribute byte of a user.DOSATTRIB value ("0x21", "0X1", with or without a trailing
// NUL), or nullopt when it is not such a text.
std::optional<std::uint8_t> ParseDosAttrib(std::string_view value);

// The DOS attributes of the host file at `host_path` (its name in the directory is
// `name`, its stat `st`).
std::uint8_t HostAttributes(const std::string& host_path, std::string_view name,
                            const struct stat& st);
// The same of a file open as `fd` (not an O_PATH descriptor).
std::uint8_t OpenFileAttributes(int fd, std::string_view name, const struct stat& st);

// The entries of the host directory `dir` (a real path below `real_root`, open for
// reading as `dir_fd`) that match the pattern and the search attribute, in name order, or
// the DOS error of a directory that cannot be read. Entries that lead outside the root
// and entries that are neither files nor directories are never found. A name holding a
// '\' is found, so that its copy can be reported, though no DOS path can name it.
Result<std::vector<DirEntry>> SearchHostDirectory(int dir_fd, const std::string& dir,
                                                  std::string_view pattern,
                                                  std::uint8_t search_attr,
                                                  const std::string& real_root);

}  // namespace dos
