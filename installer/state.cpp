// The frame bars and the message box of the run.
#include "installer/state.h"

#include <string>

#include "installer/runtime/runtime_error.h"
#include "installer/screen/prompt.h"

namespace installer {
namespace {

constexpr int kTitleRow = 1;
constexpr int kFooterRow = 25;
constexpr int kFirstMessageRow = 3;
constexpr const char* kBarPadding = "  ";
constexpr const char* kMessageBoxTitle = "Message Box";
constexpr const char* kExitFooter = " Press ENTER to exit ";

// A message box that cannot be made stops the run as a failed heap request would:
// skipping the message would pass its question over unanswered.
constexpr runtime::CodeLocation kNoRoomForMessageBox{kSegmentState, 0x0010};

void DrawBar(screen::Toolkit& toolkit, int row, std::string_view text) {
  toolkit.CenterText(row, kBarAttr,
                     screen::StoreText(kBarPadding + std::string(text) + kBarPadding));
  toolkit.ColorBlock(1, row, screen::kColumns, row, kBarAttr);
}

}  // namespace

void DrawFrameBars(screen::Toolkit& toolkit, const InstallSession& session) {
  DrawBar(toolkit, kTitleRow, session.InstallDescription.TitleText);
  DrawBar(toolkit, kFooterRow, session.InstallDescription.FooterText);
}

bool AskOk(screen::Toolkit& toolkit, std::string_view text) {
  auto box = toolkit.RunHeap().New<screen::PromptBox>(toolkit, 1);
  if (!box) runtime::RunTimeStop(runtime::kRunTimeHeapOverflow, kNoRoomForMessageBox);
  box->Title = kMessageBoxTitle;
  // A longer text would widen the box past the screen's edges: its end is cut.
  box->Lines[0] = std::string(text.substr(0, screen::kMaxPromptLineWidth));
  screen::ChoiceMenu::SetCapsLock(toolkit, true);
  box->Show();
  const std::int16_t choice = box->Choose();
  screen::ChoiceMenu::SetCapsLock(toolkit, false);
  return choice == 1;
}

void ShowExitMessage(screen::Toolkit& toolkit, std::string_view text) {
  toolkit.BlankBlock(1, kFirstMessageRow, screen::kColumns, screen::kRows);
  toolkit.CenterText(kFooterRow, kBarAttr, kExitFooter);
  AskOk(toolkit, text);
  toolkit.ClearScreen();
  // The run usually ends here: show the blank screen now, not at some later wait.
  toolkit.Flush();
}

}  // namespace installer
