// The main sequence over the units below it: drive discovery and the description file
// answer the checks, DriveMenu asks for the target, copying and completion do the work.
// The two drive menus differ only in their list, caption and footer, so one routine runs
// both from a small table of texts.
#include "installer/sequence.h"

#include <cstdint>
#include <string>

#include "installer/completion.h"
#include "installer/copying.h"
#include "installer/description.h"
#include "installer/drives.h"
#include "installer/screen/menu.h"
#include "installer/screen/prompt.h"

namespace installer {
namespace {

using screen::ChoiceMenu;
using screen::DriveMenu;
using screen::Toolkit;

constexpr std::uint8_t kCaptionAttr = 113;    // blue on light grey
constexpr std::uint8_t kMenuFooterAttr = 31;  // white on blue
constexpr std::uint8_t kDefaultAttr = 30;     // yellow on blue

// The texts around one drive menu: two caption lines above it, and its footer (an empty
// first footer line leaves row 24 alone).
struct DriveMenuTexts {
  const char* caption1;
  const char* caption2;
  const char* footer24;
  const char* footer25;
};

constexpr DriveMenuTexts kNetworkMenu{" Select the network drive  ", " you want to install onto: ",
                                      " Press ENTER after you make your selection OR ",
                                      "   press ESCape to install on a local drive   "};
constexpr DriveMenuTexts kLocalMenu{"   Select the hard drive   ",
                                    " you want to install onto: ", nullptr,
                                    " Press ENTER after you make your selection "};

void FullRedraw(Toolkit& toolkit, const InstallSession& session) {
  toolkit.SetForeground(0);
  toolkit.SetBackground(3);
  toolkit.ClearScreen();
  DrawFrameBars(toolkit, session);
  toolkit.HideCursor();
}

// Shows a menu of `drives` with its texts; the chosen letter, or 0 for Esc (and when the
// menu cannot be made for want of memory, as if nothing had been chosen).
char ChooseDrive(Toolkit& toolkit, const DriveList& drives, const DriveMenuTexts& texts) {
  auto menu = toolkit.RunHeap().New<DriveMenu>(toolkit, drives);
  if (!menu) return 0;
  menu->Build();
  menu->SetGeometry(0, 0, 0, 0, 0, 0, 0, 0);
  ChoiceMenu::SetCapsLock(toolkit, true);
  menu->Draw();
  const int top = menu->TopRow();
  toolkit.CenterText(top - 3, kCaptionAttr, texts.caption1);
  toolkit.CenterText(top - 2, kCaptionAttr, texts.caption2);
  toolkit.BlankBlock(1, 25, 80, 25);
  if (texts.footer24 != nullptr) {
    toolkit.ColorBlock(1, 24, 80, 24, kMenuFooterAttr);
    toolkit.ColorBlock(1, 25, 80, 25, kMenuFooterAttr);
    toolkit.CenterText(24, kMenuFooterAttr, texts.footer24);
  }
  toolkit.CenterText(25, kDefaultAttr, texts.footer25);
  const int choice = menu->Choose();
  // The item is "  C  ": the letter is its third character.
  const char letter = choice > 0 ? menu->ItemText(choice)[2] : '\0';
  menu.reset();
  ChoiceMenu::SetCapsLock(toolkit, false);
  toolkit.SetForeground(0);
  return letter;
}

}  // namespace

int RunInstaller(Toolkit& toolkit, dos::Dos& dos) {
  screen::MenuStartUp(toolkit);
  InstallSession session;
  StartScreen(toolkit, session);
  session.LocalDrives = FindLocalDrives(dos);
  if (!CheckSourceDrive(dos, session.LocalDrives, session.SourceDrive, session.FloppyClass)) {
    ShowExitMessage(toolkit, kNotFromFloppy);
  } else if (!ReadDescription(dos, session.SourceDrive, session.InstallDescription)) {
    ShowExitMessage(toolkit, kNoDescription);
  } else {
    const InstallDescription& description = session.InstallDescription;
    session.DiskCount =
        session.FloppyClass == 0 ? description.DiskCount35 : description.DiskCount525;
    if (session.DiskCount == 0) {
      ShowExitMessage(toolkit, kNoDisks);
    } else {
      ChooseTargetAndInstall(toolkit, dos, session);
    }
  }
  return session.incomplete ? kExitIncomplete : 0;
}

void StartScreen(Toolkit& toolkit, InstallSession& session) {
  InstallDescription& description = session.InstallDescription;
  toolkit.SetForeground(0);
  toolkit.SetBackground(3);
  toolkit.ClearScreen();
  description.TitleText = kBuiltInTitle;
  description.FooterText = kBuiltInFooter;
  toolkit.CenterText(1, kBarAttr, description.TitleText);
  toolkit.CenterText(25, kBarAttr, description.FooterText);
  toolkit.ColorBlock(1, 1, 80, 1, kBarAttr);
  toolkit.ColorBlock(1, 25, 80, 25, kBarAttr);
}

void ChooseTargetAndInstall(Toolkit& toolkit, dos::Dos& dos, InstallSession& session) {
  session.NetworkDrives = FindNetworkDrives(dos);
  if (!session.NetworkDrives.empty()) {
    if (ChooseNetworkDrive(toolkit, session)) {
      CheckSpaceAndInstall(toolkit, dos, session);
      return;
    }
    if (session.LocalDrives.empty()) {
      ShowExitMessage(toolkit, kNoLocalDrives);
      return;
    }
  }
  if (ChooseLocalDrive(toolkit, session)) {
    CheckSpaceAndInstall(toolkit, dos, session);
  } else {
    ShowExitMessage(toolkit, kAborted);
  }
}

bool ChooseNetworkDrive(Toolkit& toolkit, InstallSession& session) {
  FullRedraw(toolkit, session);
  const char letter = ChooseDrive(toolkit, session.NetworkDrives, kNetworkMenu);
  session.NetworkDrives.clear();
  if (letter == 0) return false;
  session.TargetDrive = letter;
  return true;
}

bool ChooseLocalDrive(Toolkit& toolkit, InstallSession& session) {
  FullRedraw(toolkit, session);
  if (session.LocalDrives.size() < 2) {
    session.TargetDrive = 'C';
    return true;
  }
  const char letter = ChooseDrive(toolkit, session.LocalDrives, kLocalMenu);
  session.LocalDrives.clear();
  if (letter == 0) return false;
  session.TargetDrive = letter;
  return true;
}

void CheckSpaceAndInstall(Toolkit& toolkit, dos::Dos& dos, InstallSession& session) {
  const InstallDescription& description = session.InstallDescription;
  const std::int32_t free = dos.FreeSpace(session.TargetDrive - 0x40);
  if (free > description.SpaceNeeded) {
    const CopyOutcome copied = CopyAllDisks(toolkit, dos, session);
    if (!screen::TrimText('B', ' ', description.PostInstallProgram).empty()) {
      RunPostInstall(toolkit, dos, session);
    }
    if (!copied.Complete()) {
      // Told before the screen that reads as a finished installation.
      session.incomplete = true;
      FullRedraw(toolkit, session);
      const std::string incomplete = kIncomplete;
      AskOk(toolkit,
            incomplete + MissingText(copied, screen::kMaxPromptLineWidth - incomplete.size()));
    }
    ShowRunInstructions(toolkit, session);
  } else {
    ShowExitMessage(toolkit, kNotEnoughSpace + std::string(1, session.TargetDrive));
  }
}

}  // namespace installer
