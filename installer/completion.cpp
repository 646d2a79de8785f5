// The post-install program runs through the launcher with the interpreter (COMSPEC, or the
// host layer's own) and no progress display; only whether it could be started is looked at,
// never its exit code. The final screen reuses the copy box's place and colours.
#include "installer/completion.h"

#include "installer/copying.h"
#include "installer/services/launcher.h"

namespace installer {
namespace {

constexpr std::uint8_t kTextAttr = 30;  // yellow on blue
constexpr const char* kFooter = " Press ENTER after typing each command  ";

}  // namespace

std::string PostInstallCommandLine(const InstallSession& session) {
  const InstallDescription& description = session.InstallDescription;
  return screen::StoreText(std::string(1, session.SourceDrive) + ":\\" +
                           description.PostInstallProgram + " " + session.TargetDrive + " " +
                           description.TargetDir + " " + session.SourceDrive);
}

void RunPostInstall(screen::Toolkit& toolkit, dos::Dos& dos, const InstallSession& session) {
  toolkit.ClearScreen();
  const int result =
      services::RunCommand(dos, PostInstallCommandLine(session), true, services::NoProgress);
  if (result != 0) {
    ShowExitMessage(toolkit, "Unable to run " + session.InstallDescription.PostInstallProgram);
  }
}

void ShowRunInstructions(screen::Toolkit& toolkit, const InstallSession& session) {
  const InstallDescription& description = session.InstallDescription;
  toolkit.SetForeground(0);
  toolkit.SetBackground(3);
  toolkit.ClearScreen();
  toolkit.CenterText(1, kBarAttr, description.TitleText);
  toolkit.ColorBlock(1, 1, 80, 1, kBarAttr);
  DrawCopyBox(toolkit, "To run, type:");
  toolkit.CenterText(10, kTextAttr, std::string(1, session.TargetDrive) + ":");
  toolkit.CenterText(11, kTextAttr, screen::StoreText("CD\\" + description.TargetDir));
  toolkit.CenterText(12, kTextAttr, description.StartCommand);
  toolkit.BlankBlock(1, 25, 80, 25);
  toolkit.CenterText(25, kTextAttr, kFooter);
  toolkit.ColorBlock(1, 25, 80, 25, kTextAttr);
  toolkit.ShowCursor();
}

}  // namespace installer
