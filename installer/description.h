// The installation description, INSTALL.DAT in the root of the first distribution disk:
// eight lines that say what one product's installation looks like (the bar texts, the
// disk counts per floppy size, the free space needed, the target directory, the start
// command, an optional post-install program). ReadDescription reads it once, through the
// DOS services, into an InstallDescription whose title and footer already hold the
// built-in texts of the start screen. A line ends at CR (an LF alone is an ordinary
// byte); the file ends at its physical end or at its first Ctrl-Z. Texts keep at most
// 255 bytes as they stand; numbers skip every byte up to 20h, then take one word (of
// which 32 characters count): decimal or "$" hexadecimal, with an optional sign. A
// malformed number, or a failed open, read or close, ends the installer with the
// run-time error stop.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "installer/dos/dos.h"

namespace installer {

// The segment of this unit's run-time error locations (installer/runtime/runtime_error.h).
inline constexpr std::uint16_t kSegmentDescription = 0x0002;

// The texts the title and footer bars show until the description file replaces them.
inline constexpr std::string_view kBuiltInTitle = " Kolbent Installation Program ";
inline constexpr std::string_view kBuiltInFooter = "  Press ESCape to exit  ";

// The description's file name, looked for in the root of the source drive.
inline constexpr std::string_view kDescriptionFileName = "INSTALL.DAT";

// The eight settings, in the order of their lines (the footer line comes first).
struct InstallDescription {
  std::string FooterText{kBuiltInFooter};
  std::string TitleText{kBuiltInTitle};
  std::uint8_t DiskCount35 = 0;    // disks of a 3.5-inch source (720 KB, 1.44 MB)
  std::uint8_t DiskCount525 = 0;   // disks of a 5.25-inch source (360 KB, 1.2 MB)
  std::int32_t SpaceNeeded = 0;    // free bytes the target drive must exceed
  std::string TargetDir;           // below the target drive's root
  std::string StartCommand;        // shown on the final screen
  std::string PostInstallProgram;  // blank: none

  bool operator==(const InstallDescription&) const = default;
};

// Reads source_drive:\INSTALL.DAT into `description`. False, with nothing changed, when
// the search (attribute 20h: an ordinary or read-only file, never a hidden or system one)
// finds no such file. Settings whose lines the file does not reach keep their values.
// Throws runtime::RunTimeError (the run-time error stop) with the DOS error of a failed open,
// read or close, or 106 for a malformed number.
bool ReadDescription(dos::Dos& dos, char source_drive, InstallDescription& description);

}  // namespace installer
