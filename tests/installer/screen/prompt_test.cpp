/*
 * Tests the message box with its Ok and Cancel buttons, and the drive menu, both of which are used
 * through the same Choose and ItemText calls as other menus. A PromptBox gets its title and lines
 * first and then draws everything in Show, while a DriveMenu is built, placed and drawn step by
 * step. The tests look for frame characters, texts and attributes at worked-out positions, then
 * feed keys and compare the choice. They also pin down what remains on the screen once a box is
 * destroyed, which matters to whatever is drawn next.
 */
#include "installer/screen/prompt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/scripted_terminal.h"

namespace installer::screen {
namespace {

class PromptTest : public testing::Test {
 protected:
  PromptTest() {
    tk.SetForeground(0);
    tk.SetBackground(3);
    tk.ClearScreen();
    MenuStartUp(tk);
  }

  std::unique_ptr<PromptBox> Shown(std::string title, std::vector<std::string> lines,
                                   int buttons = 1) {
    auto box = tk.RunHeap().New<PromptBox>(tk, buttons);
    box->Title = std::move(title);
    // Title and Lines must be filled before Show, which sizes the box from them. LineCount is not
    // set here, yet the first test expects it to match the number of lines.
    for (std::size_t i = 0; i < lines.size(); ++i) box->Lines[i] = lines[i];
    box->Show();
    return box;
  }

  // The columns of row `row` holding `ch`, 1-based.
  std::vector<int> ColumnsOf(int row, std::uint8_t ch) const {
    std::vector<int> out;
    for (int col = 1; col <= kColumns; ++col) {
      if (tk.Model().CharAt(col, row) == ch) out.push_back(col);
    }
    return out;
  }

  ScriptedTerminal term;
  Toolkit tk{term, term.waiter()};
};

// These are the double-line frame characters of the outer box. The buttons have a single-line
// frame, so a match on these codes cannot come from them.
constexpr std::uint8_t kTopLeft = 0xC9, kTopRight = 0xBB, kBottomLeft = 0xC8;
constexpr std::uint8_t kBottomRight = 0xBC, kDoubleHorizontal = 0xCD;

TEST_F(PromptTest, TheBoxEndsOnRow16AndGrowsUpwardWithItsLines) {
  const std::string kThirty(30, 'm');
  // The bottom row is fixed at 16 and the last line is on row 10, so each further line moves the
  // top up by one: top is 9 minus the line count. The longest text, title included, sets the
  // width: 30 characters give left (80 - 30) / 2 - 2 = 23 and right 23 + 30 + 5 = 58. A single
  // line is centred on its own, while several start at left + 3.
  const struct {
    const char* what;
    std::string title;
    std::vector<std::string> lines;
    int left, top, right;
    std::vector<std::pair<int, int>> line_starts;  // (column, row) of each line
  } kCases[] = {
      {"one line of 30: centred", "Message Box", {kThirty}, 23, 8, 58, {{26, 10}}},
      {"two lines: from three right of the border",
       "Message Box",
       {"first line", "second"},
       32,
       7,
       48,
       {{35, 9}, {35, 10}}},
      {"five lines",
       "T",
       {"a1", "b22", "c333", "d4444", "e55555"},
       35,
       4,
       46,
       {{38, 6}, {38, 7}, {38, 8}, {38, 9}, {38, 10}}},
      {"a title longer than every line sets the width",
       std::string(40, 't'),
       {"short"},
       18,
       8,
       63,
       {{38, 10}}},
      {"no lines", "Message Box", {}, 32, 9, 48, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // A destroyed box stays on the screen except for its buttons. Without clearing, the first box,
    // columns 23 to 58, would still colour column 31 when the second case expects 0x30 there.
    tk.ClearScreen();
    auto box = Shown(c.title, c.lines);
    EXPECT_EQ(box->LineCount, c.lines.size());
    EXPECT_EQ(tk.Model().CharAt(c.left, 16), kBottomLeft);
    EXPECT_EQ(tk.Model().CharAt(c.right, 16), kBottomRight);
    EXPECT_EQ(tk.Model().CharAt(c.left, c.top), kTopLeft);
    EXPECT_EQ(tk.Model().CharAt(c.right, c.top), kTopRight);
    EXPECT_EQ(tk.Model().AttrAt(c.left, c.top), 113);
    EXPECT_EQ(tk.Model().AttrAt(c.left + 1, 15), 113);  // the inside is filled
    EXPECT_EQ(tk.Model().AttrAt(c.left - 1, 15), 0x30);
    EXPECT_EQ(tk.Model().CharAt(c.left, c.top - 1), ' ');
    // The title is centred on the screen, on the top border, red on grey.
    const int title_col = (80 - static_cast<int>(c.title.size())) / 2 + 1;
    EXPECT_EQ(tk.Model().Text(title_col, c.top, static_cast<int>(c.title.size())), c.title);
    EXPECT_EQ(tk.Model().AttrAt(title_col, c.top), 116);
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      const auto [col, row] = c.line_starts[i];
      const int length = static_cast<int>(c.lines[i].size());
      EXPECT_EQ(tk.Model().Text(col, row, length), c.lines[i]) << i;
      EXPECT_EQ(tk.Model().CharAt(col - 1, row), ' ') << i;
      EXPECT_EQ(tk.Model().AttrAt(col, row), 113) << i;
    }
    // The Ok button: a menu on rows 12 to 14, columns 36 to 45, the bar on it.
    EXPECT_EQ(tk.Model().Text(36, 13, 10), "\xB3   Ok   \xB3");
    // The button's row still has the outer border at its end, so the menu was drawn inside the box
    // without damaging it.
    EXPECT_EQ(tk.Model().CharAt(c.right, 13), 0xBA);
    EXPECT_EQ(tk.Model().AttrAt(37, 13), 113);
    // This is the top of the button menu, which stays at 12 however far up the box itself reaches.
    EXPECT_EQ(box->TopRow(), 12);
  }
}

TEST_F(PromptTest, AnEmptyTitleLeavesTheTopBorderWhole) {
  // The returned box is dropped at once and its destructor runs here, but that blanks only the
  // buttons, so the border can still be examined.
  Shown("", {"Insert disk 2"});
  // The text has 13 characters, so left is 31 and right is 49, and the border between the corners
  // must fill all 17 columns from 32 to 48.
  const int kLeft = (80 - 13) / 2 - 2, kRight = kLeft + 13 + 5;
  const std::vector<int> border = ColumnsOf(8, kDoubleHorizontal);
  EXPECT_EQ(border.size(), static_cast<std::size_t>(kRight - kLeft - 1));
  EXPECT_EQ(border.front(), kLeft + 1);
  EXPECT_EQ(border.back(), kRight - 1);
}

TEST_F(PromptTest, OneButtonGivesOneForEnterAndZeroForEscAndOBeeps) {
  const struct {
    std::initializer_list<int> keys;
    int chosen;
    bool beeps;
  } kCases[] = {
      {{kKeyEnter}, 1, false},
      {{kKeyEsc}, 0, false},
      {{'o', kKeyEnter}, 1, true},  // Caps Lock on: O, which only the highlighted Ok has
      {{kKeyDown, kKeyUp, kKeyEnter}, 1, false},
  };
  for (const auto& c : kCases) {
    auto box = Shown("Message Box", {"Something happened"});
    ChoiceMenu::SetCapsLock(tk, true);
    term.ClearEvents();
    term.PushKeys(c.keys);
    EXPECT_EQ(box->Choose(), c.chosen);
    EXPECT_EQ(term.sounds().empty(), !c.beeps);
    EXPECT_EQ(tk.Model().AttrAt(37, 13), 113);
    ChoiceMenu::SetCapsLock(tk, false);
  }
}

TEST_F(PromptTest, TwoButtonsOfferOkAndCancel) {
  auto box = Shown("Question", {"Go on?"}, 2);
  EXPECT_EQ(box->ItemText(1), "   Ok   ");
  EXPECT_EQ(box->ItemText(2), " Cancel ");
  EXPECT_EQ(box->HotLetters, "OC");
  EXPECT_EQ(tk.Model().Text(37, 14, 8), " Cancel ");
  term.PushKeys({'C', kKeyEnter});
  EXPECT_EQ(box->Choose(), 2);
  // The previous choice left the bar on Cancel, so Down wraps to Ok and Enter gives 1.
  term.PushKeys({kKeyDown, kKeyEnter});
  EXPECT_EQ(box->Choose(), 1);
}

TEST_F(PromptTest, TheDestructorBlanksOnlyTheButtonsTheBoxStays) {
  auto box = Shown("Message Box", {std::string(30, 'm')});
  const ScreenModel before = tk.Model();
  box.reset();
  EXPECT_EQ(tk.Model().Text(36, 13, 10), std::string(10, ' '));
  EXPECT_EQ(tk.Model().Text(36, 12, 10), std::string(10, ' '));
  EXPECT_EQ(tk.Model().AttrAt(36, 12), 19);  // the button frame's colours remain
  EXPECT_EQ(tk.Model().RowText(10), before.RowText(10));
  EXPECT_EQ(tk.Model().RowText(8), before.RowText(8));
  EXPECT_EQ(tk.Model().RowText(16), before.RowText(16));
  EXPECT_EQ(tk.Model().CharAt(35, 13), ' ');
  // Column 23 is the left border of a box with a 30-character line, on a row that the button menu
  // also occupied; it has to survive.
  EXPECT_EQ(tk.Model().CharAt(23, 13), 0xBA);
}

TEST_F(PromptTest, NoMemoryGivesNoBox) {
  tk.RunHeap().FailAfter(0);
  EXPECT_EQ(tk.RunHeap().New<PromptBox>(tk, 1), nullptr);
  EXPECT_EQ(tk.RunHeap().New<DriveMenu>(tk, "CDE"), nullptr);
}

TEST_F(PromptTest, ADriveMenuOfCDEOffersThreeFiveCharacterItems) {
  auto menu = tk.RunHeap().New<DriveMenu>(tk, "CDE");
  menu->Build();
  menu->SetGeometry(0, 0, 0, 0, 0, 0, 0, 0);
  menu->Draw();
  EXPECT_EQ(menu->Letters, "CDE");
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    const std::string item = std::string("  ") + "CDE"[i - 1] + "  ";
    EXPECT_EQ(menu->ItemText(i), item);
    // The centred menu has its corner at column 38, row 11, so item i starts at column 39 on row
    // 11 + i.
    EXPECT_EQ(tk.Model().Text(39, 11 + i, 5), item);
  }
  EXPECT_EQ(menu->HotLetters, "CDE");
  term.PushKeys({'E', kKeyEnter});
  const int choice = menu->Choose();
  EXPECT_EQ(choice, 3);
  // Choose returns a position, not a drive. The letter is the third character of the item's text,
  // after two spaces.
  EXPECT_EQ(menu->ItemText(choice)[2], 'E');
}

TEST_F(PromptTest, ADriveMenuOfNineLettersOffersEight) {
  const std::string kNine = "DEFGHIJKL";
  auto menu = tk.RunHeap().New<DriveMenu>(tk, kNine);
  menu->Build();
  menu->SetGeometry(0, 0, 0, 0, 0, 0, 0, 0);
  menu->Draw();
  // The list is cut to eight letters, so L gets no item and its key only beeps below.
  EXPECT_EQ(menu->Letters, "DEFGHIJK");
  EXPECT_EQ(menu->ItemCount, 8);
  EXPECT_EQ(menu->ItemText(8), "  K  ");
  term.ClearEvents();
  term.PushKeys({'L', kKeyEnd, kKeyEnter});
  EXPECT_EQ(menu->Choose(), 8);
  EXPECT_FALSE(term.sounds().empty());  // L is not offered
}

}  // namespace
}  // namespace installer::screen
