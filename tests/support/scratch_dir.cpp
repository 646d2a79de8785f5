/*
 * Makes a uniquely named temporary directory, fills it with files and directories, and deletes the
 * tree in the destructor. Setup and writing throw on failure, while the destructor passes over
 * errors. The read functions do not report a file that cannot be opened: it reads as empty.
 */
#include "tests/support/scratch_dir.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

namespace ferrow {

ScratchDir::ScratchDir(std::string_view prefix) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp replaces the six X's in place, so the string must be writable and afterwards holds the
  // real name.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  namespace fs = std::filesystem;
  // Two codes, so that a failed permission change does not end the walk.
  std::error_code walk, ignored;
  for (auto it = fs::recursive_directory_iterator(path_, walk);
       !walk && it != fs::recursive_directory_iterator(); it.increment(walk)) {
    // Not through a link: the permissions would be its target's, perhaps outside the tree.
    if (it->is_symlink(ignored)) continue;
    // The iterator enters a directory only on the next increment, so one left with mode 0 can be
    // opened by then and emptied below.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

std::filesystem::path ScratchDir::Dir(const std::filesystem::path& relative) const {
  const auto dir = path_ / relative;
  std::filesystem::create_directories(dir);
  return dir;
}

std::filesystem::path ScratchDir::File(const std::filesystem::path& relative,
                                       std::string_view contents, mode_t mode) const {
  const auto file = path_ / relative;
  std::filesystem::create_directories(file.parent_path());
  WriteText(file, contents);
  // Set after the write, since a mode such as 0444 would otherwise block it; chmod also ignores
  // the umask.
  if (chmod(file.c_str(), mode) != 0) {
    throw std::system_error(errno, std::generic_category(), "chmod " + file.string());
  }
  return file;
}

Bytes ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  // Tested after close, which flushes, so a late write error shows as well as a failed open. The
  // stream gives no cause, hence the general EIO.
  if (!out) throw std::system_error(EIO, std::generic_category(), "write " + path.string());
}

void WriteBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  WriteText(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

}  // namespace ferrow
