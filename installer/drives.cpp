// Drive discovery over the DOS drive queries.
#include "installer/drives.h"

namespace installer {
namespace {

constexpr int kLocalHardDriveFats = 2;
constexpr int kBytesPerKb = 1024;

// Sizes in KB (total bytes div 1024) of the 5.25-inch formats: 360 KB and 1.2 MB.
constexpr std::uint16_t kSize360K = 354;
// Usable space is smaller than the nominal size: 1,213,952 bytes div 1024 is 1185, the half KB
// being dropped.
constexpr std::uint16_t kSize1200K = 1185;

}  // namespace

std::uint8_t CountBlockDrives(dos::Dos& dos) {
  int drive = 1;
  while (drive <= dos::kLastDrive && dos.RemovableMedia(drive) != dos::Media::kFailed) ++drive;
  // `drive` stands on the first number that failed, or one past kLastDrive. If 1 to 3 answer and 4
  // fails the result is 3; if drive 1 fails it is 0.
  return static_cast<std::uint8_t>(drive - 1);
}

dos::Media DriveIsFixed(dos::Dos& dos, int drive) { return dos.RemovableMedia(drive); }

std::optional<int> FatCount(dos::Dos& dos, int drive) {
  dos::Result<int> fats = dos.FatCount(drive);
  if (!fats.Ok()) return std::nullopt;
  return fats.value;
}

dos::Remote DriveIsRemote(dos::Dos& dos, int drive) { return dos.RemoteDrive(drive); }

DriveList FindLocalDrives(dos::Dos& dos) {
  DriveList drives;
  const int count = CountBlockDrives(dos);
  for (int drive = 1; drive <= count; ++drive) {
    // The parameter block is asked for only when the drive is fixed. A refused block gives
    // nullopt, which never equals 2, so such a drive is left out.
    if (DriveIsFixed(dos, drive) == dos::Media::kFixed &&
        FatCount(dos, drive) == kLocalHardDriveFats) {
      drives.push_back(dos::DriveLetter(drive));
    }
  }
  return drives;
}

DriveList FindNetworkDrives(dos::Dos& dos) {
  DriveList drives;
  // Goes through every letter instead of stopping at CountBlockDrives, so a network drive beyond a
  // gap in the letters is still found.
  for (int drive = 1; drive <= dos::kLastDrive; ++drive) {
    if (DriveIsRemote(dos, drive) == dos::Remote::kRemote)
      drives.push_back(dos::DriveLetter(drive));
  }
  return drives;
}

std::uint8_t FloppySizeClass(dos::Dos& dos, int drive) {
  // The size in KB is the low 16 bits of the quotient, as DOS programs keep it.
  const auto kb = static_cast<std::uint16_t>(dos.DiskSize(drive) / kBytesPerKb);
  return kb == kSize360K || kb == kSize1200K ? kFloppyClass525 : kFloppyClass35;
}

bool CheckSourceDrive(dos::Dos& dos, const DriveList& local_drives, char& source_drive,
                      std::uint8_t& floppy_class) {
  const char letter = dos::DriveLetter(dos.CurrentDrive());
  // FindLocalDrives builds its list with the same dos::DriveLetter, so a plain character search
  // matches.
  if (local_drives.find(letter) != DriveList::npos) return false;
  source_drive = letter;
  floppy_class = FloppySizeClass(dos, dos::kCurrentDrive);
  return true;
}

}  // namespace installer
