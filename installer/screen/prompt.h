// The two menus the installer uses. A PromptBox is a centred message box (a title on its
// top border and up to five lines) with a small menu of buttons inside it: "   Ok   " and,
// with two buttons, " Cancel ". A DriveMenu offers one item per drive letter, "  C  ",
// so that the letter is the item's third character and its hot letter. Both only supply
// their items; placement, drawing and keys are the menu's.
//
//   auto box = tk.RunHeap().New<PromptBox>(tk, 1);
//   if (!box) ...;
//   box->Title = "Message Box";
//   box->Lines[0] = "Insert disk 2";
//   box->Show();
//   const std::int16_t choice = box->Choose();  // 1 Ok, 2 Cancel, 0 Esc
//   box.reset();  // blanks the buttons; the box stays on the screen
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "installer/screen/menu.h"

namespace installer::screen {

// The segment of this unit's run-time error locations (installer/runtime/runtime_error.h).
inline constexpr std::uint16_t kSegmentPrompt = 0x000A;

inline constexpr int kMaxPromptLines = 5;
// The longest title or line whose box still fits between columns 1 and 80.
inline constexpr std::size_t kMaxPromptLineWidth = 74;
inline constexpr std::size_t kMaxDriveLetters = 8;

// The box's colours: blue on light grey, the title red on light grey.
inline constexpr std::uint8_t kPromptBoxAttr = 113;
inline constexpr std::uint8_t kPromptTitleAttr = 116;

class PromptBox : public ChoiceMenu {
 public:
  // button_count: 1 (Ok) or 2 (Ok, Cancel).
  PromptBox(Toolkit& toolkit, int button_count);

  void AddItems() override;
  void MakeItemText() override;

  // Build, DrawBox, automatic placement, Draw: the box and its buttons with the bar on Ok.
  void Show();
  // The box, its title and its lines; counts the lines into LineCount.
  void DrawBox();

  std::uint8_t ButtonCount;
  // Non-empty message lines, counted by DrawBox.
  std::uint8_t LineCount = 0;
  std::string OkLabel = "   Ok   ";
  std::string CancelLabel = " Cancel ";
  // Empty: no title.
  std::string Title;
  // Lines[0] is the first line. The lines shown are the first LineCount, so a message
  // fills them from the first without gaps.
  std::array<std::string, kMaxPromptLines> Lines{};
};

class DriveMenu : public ChoiceMenu {
 public:
  // Offers the first kMaxDriveLetters letters of `list`.
  DriveMenu(Toolkit& toolkit, std::string_view list);

  void AddItems() override;
  void MakeItemText() override;

  std::string Letters;
};

}  // namespace installer::screen
