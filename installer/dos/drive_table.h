// The drive table of the host layer: which host directories stand for the drive letters,
// and what kind of drive each is. It is read from the file named by INSTALLER_DRIVES, a
// drive a line ("A: floppy-1.44M /srv/dist/disk1 /srv/dist/disk2", "C: fixed /var/lib/apps
// fats=2", "D: fixed /data free=1000000", "F: remote /mnt/share"; '#' starts a comment
// line), or built from the host's mounts (host_mounts.h). A drive with several roots is a floppy
// drive with that many disks; a root that does not exist is a drive with no disk in it. Roots are
// absolute host paths; a space, tab, CR, LF, backslash or '#' in one is written as a three-digit
// octal escape (\040), as in the host's mount table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

enum class DriveKind {
  kFloppy360K,
  kFloppy720K,
  kFloppy1200K,
  kFloppy1440K,
  kFloppy2880K,
  kFixed,
  kRemote,
};

// The kind's name in the table ("floppy-1.44M", "fixed"...).
std::string_view DriveKindName(DriveKind kind);
std::optional<DriveKind> DriveKindFromName(std::string_view name);
bool IsFloppy(DriveKind kind);
// The total size DOS reports for a floppy format; nullopt for other kinds.
std::optional<std::int32_t> FloppySize(DriveKind kind);

inline constexpr int kDefaultFats = 2;
inline constexpr std::int32_t kMaxDosBytes = 2147483647;

struct DriveEntry {
  DriveKind kind = DriveKind::kFixed;
  std::vector<std::string> roots;    // one per disk; at least one
  std::size_t inserted = 0;          // the disk in the drive now
  int fats = kDefaultFats;           // FAT copies reported by the parameter block
  std::optional<std::int32_t> free;  // free space to report instead of the real one

  const std::string& Root() const { return roots[inserted]; }
};

// Drives by number - 1 (A at 0 ... Z at 25).
struct DriveTable {
  std::array<std::optional<DriveEntry>, 26> drives;

  // The drive with that number (1 = A), if the table has it.
  const DriveEntry* Find(int drive) const;
  DriveEntry* Find(int drive);
  bool Empty() const;
};

struct DriveTableError {
  int line = 0;  // 1-based; 0 when the error is not about one line
  std::string message;
};

struct ParsedDriveTable {
  std::optional<DriveTable> table;  // set when the text was good
  DriveTableError error;
};

// Parses the text of a drive table file. An empty table is an error.
ParsedDriveTable ParseDriveTable(std::string_view text);

// The table as a file that ParseDriveTable reads back; each multi-disk drive lists the
// inserted disk first, so that a reader sees the drive as it is now.
std::string FormatDriveTable(const DriveTable& table);

// The table the host layer uses: the file named by INSTALLER_DRIVES when `drives_file`
// is set (errors name the file and the line), else the host's mounts.
ParsedDriveTable LoadDriveTable(const char* drives_file);

}  // namespace dos
