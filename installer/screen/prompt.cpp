// Items of the prompt box and the drive menu, and the drawing of the box around the
// buttons. The box always ends on row 16 and its lines on row 10, so that the button menu,
// centred on rows 12 to 14 (one button) or 12 to 15 (two), lies inside it.
#include "installer/screen/prompt.h"

#include <algorithm>

namespace installer::screen {
namespace {

constexpr int kBoxBottomRow = 16;
// The top border is kBoxTopBase - LineCount, so the last line is on row kBoxTopBase + 1.
constexpr int kBoxTopBase = 9;
// Width beyond the longest text: border, two spaces of margin, and the rounding.
constexpr int kBoxExtraWidth = 5;
// Left-aligned lines start this far right of the left border.
constexpr int kLineIndent = 3;

}  // namespace

PromptBox::PromptBox(Toolkit& toolkit, int button_count)
    : ChoiceMenu(toolkit), ButtonCount(static_cast<std::uint8_t>(button_count)) {}

void PromptBox::AddItems() {
  for (int i = 0; i < ButtonCount; ++i) AddItem();
}

void PromptBox::MakeItemText() { NewItem = ItemCount == 0 ? OkLabel : CancelLabel; }

void PromptBox::Show() {
  Build();
  DrawBox();
  SetGeometry(0, 0, 0, 0, 0, 0, 0, 0);
  Draw();
}

void PromptBox::DrawBox() {
  const std::string title = StoreText(Title);
  int width = static_cast<int>(title.size());
  for (const std::string& line : Lines) {
    if (line.empty()) continue;
    ++LineCount;
    width = std::max(width, static_cast<int>(StoreText(line).size()));
  }
  const int x = (kColumns - width) / 2 - 2;
  const int y = kBoxTopBase - LineCount;

  Tools().FrameBox(x, y, x + width + kBoxExtraWidth, kBoxBottomRow, kPromptBoxAttr, kDoubleLineBox);
  if (!title.empty()) Tools().CenterText(y, kPromptTitleAttr, title);
  if (LineCount == 1) {
    Tools().CenterText(y + 2, kPromptBoxAttr, Lines[0]);
  } else {
    for (int i = 1; i <= std::min<int>(LineCount, kMaxPromptLines); ++i) {
      Tools().PutText(x + kLineIndent, y + 1 + i, kPromptBoxAttr, Lines[i - 1]);
    }
  }
}

DriveMenu::DriveMenu(Toolkit& toolkit, std::string_view list)
    : ChoiceMenu(toolkit), Letters(list.substr(0, std::min(list.size(), kMaxDriveLetters))) {}

void DriveMenu::AddItems() {
  for (std::size_t i = 0; i < Letters.size(); ++i) AddItem();
}

void DriveMenu::MakeItemText() { NewItem = std::string("  ") + Letters[ItemCount] + "  "; }

}  // namespace installer::screen
