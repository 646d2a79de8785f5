// The installer's run state and the two things every step shares: the frame of a title bar
// (row 1) and a footer bar (row 25), and the one-button message box through which every
// message and question reaches the user.
//
// One InstallSession lives for the whole run; the steps fill it in the order they run:
// the description's eight settings (its title and footer first set by the start screen),
// the drive lists and the source drive, the disk count and, last, the target drive.
//
// Screen conventions: every full redraw starts from a blank black-on-cyan screen
// (SetForeground(0), SetBackground(3), ClearScreen); the bars are yellow on blue (30).
#pragma once

#include <cstdint>
#include <string_view>

#include "installer/description.h"
#include "installer/drives.h"
#include "installer/screen/toolkit.h"

namespace installer {

// The segment of this unit's run-time error locations (installer/runtime/runtime_error.h).
inline constexpr std::uint16_t kSegmentState = 0x0004;

// Yellow on blue: the title and footer bars.
inline constexpr std::uint8_t kBarAttr = 30;

struct InstallSession {
  ::installer::InstallDescription InstallDescription;
  DriveList LocalDrives;
  DriveList NetworkDrives;
  // Drive letters; 0 until their step sets them.
  char SourceDrive = 0;
  // 0 for a 3.5-inch source floppy, 1 for a 5.25-inch one.
  std::uint8_t FloppyClass = 0;
  std::uint8_t DiskCount = 0;
  char TargetDrive = 0;
  // Files or disks were left out of the copy: the run ends with exit code 1.
  bool incomplete = false;
};

// Redraws the title and footer bars from the description's TitleText and FooterText, each
// with two spaces either side (the padded text cut to 255 characters).
void DrawFrameBars(screen::Toolkit& toolkit, const InstallSession& session);

// Shows `text` (its first 74 characters, so that the box fits on the screen) in a message
// box with one Ok button and waits for Enter (true) or Esc (false). Only the button is removed
// afterwards: the box stays until the caller clears or restores the screen.
bool AskOk(screen::Toolkit& toolkit, std::string_view text);

// Clears rows 3 to 25, shows `text` over the footer " Press ENTER to exit ", waits for
// Enter or Esc and clears the screen.
void ShowExitMessage(screen::Toolkit& toolkit, std::string_view text);

}  // namespace installer
