// A private directory for one test (or one benchmark run), made fresh under the system's temp
// directory and removed with everything in it when the object ends; and whole-file reads and
// writes for the files a test plants there and checks afterwards.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ferrow {

using Bytes = std::vector<std::uint8_t>;

class ScratchDir {
 public:
  // Makes `TMPDIR/PREFIX-XXXXXX` (mkdtemp, so no other process or test shares it); throws
  // std::system_error when it cannot.
  explicit ScratchDir(std::string_view prefix = "ferrow-test");
  // Removes the tree, first giving the owner back every permission a test took away, so that
  // read-only directories do not stop the clean-up.
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Makes the directory `relative` (and its parents); its path.
  std::filesystem::path Dir(const std::filesystem::path& relative) const;
  // Writes `contents` to the file `relative` (making its parents) with the given mode; its path.
  std::filesystem::path File(const std::filesystem::path& relative, std::string_view contents = "",
                             mode_t mode = 0644) const;

 private:
  std::filesystem::path path_;
};

// The whole file as bytes or as text; empty when it cannot be read.
Bytes ReadBytes(const std::filesystem::path& path);
std::string ReadText(const std::filesystem::path& path);

// Replace the file's contents; throw std::system_error when the write fails.
void WriteBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
void WriteText(const std::filesystem::path& path, std::string_view text);

}  // namespace ferrow
