/*
 * Tests a ChoiceMenu from building and placing through drawing and choosing to its destruction, on
 * a scripted terminal whose keys are queued beforehand. ListMenu turns a list of strings into
 * items, and the fixture prepares the screen and holds the terminal, the toolkit and the last bar
 * position seen. A menu goes through Build, SetGeometry and Draw in that order, because its place
 * depends on the item count and width that Build finds. The checks then read what Choose returns,
 * the cells of the screen model and the logged sounds. The last test covers two plain text helpers
 * that need no terminal.
 */
#include "installer/screen/menu.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/scripted_terminal.h"

namespace installer::screen {
namespace {

// A menu of given texts.
class ListMenu : public ChoiceMenu {
 public:
  ListMenu(Toolkit& toolkit, std::vector<std::string> texts)
      : ChoiceMenu(toolkit), texts_(std::move(texts)) {}

  // Asks for one item per text, but AddItem may refuse some, so ItemCount can end below the number
  // of texts: 45 texts give 40 items.
  void AddItems() override {
    for (std::size_t i = 0; i < texts_.size(); ++i) AddItem();
  }
  // ItemCount still holds the number of items accepted so far, which makes it the zero-based index
  // of the text wanted now.
  void MakeItemText() override { NewItem = texts_[ItemCount]; }

 private:
  std::vector<std::string> texts_;
};

const std::vector<std::string> kDrives = {"  C  ", "  D  ", "  E  "};

class MenuTest : public testing::Test {
 protected:
  MenuTest() {
    // The colours are set before ClearScreen because it fills the cells with them. Background 3
    // and foreground 0 give attribute 3 * 16 + 0 = 0x30, by which later checks recognise untouched
    // cells.
    tk.SetForeground(0);
    tk.SetBackground(3);
    tk.ClearScreen();
    MenuStartUp(tk);
  }

  // A built, centred and drawn menu.
  std::unique_ptr<ListMenu> Shown(std::vector<std::string> texts) {
    auto menu = tk.RunHeap().New<ListMenu>(tk, std::move(texts));
    menu->Build();
    // Zeros ask for a centred menu with as many rows as there are items, up to 20, in the default
    // colours.
    menu->SetGeometry(0, 0, 0, 0, 0, 0, 0, 0);
    menu->Draw();
    return menu;
  }

  // The number of the item whose row carries the bar, 0 when none or several do.
  int BarItem(const ChoiceMenu& menu) const {
    int found = 0;
    for (int n = 1; n <= menu.VisibleRows; ++n) {
      const int row = menu.Top + n;
      // Item n is on row Top + n because the frame takes row Top, and Left + 1 is the first column
      // inside it. The match is on the default colour bar, so this finds nothing on a monochrome
      // display or in a menu given another bar colour.
      const bool bar = tk.Model().AttrAt(menu.Left + 1, row) == kDefaultBarColor;
      // Two highlighted rows give 0 instead of the first one, so a bar that a move failed to erase
      // makes the test fail.
      if (bar && found != 0) return 0;
      if (bar) found = n;
    }
    return found;
  }

  // The keys, then Enter: what Choose returns, with the bar as Enter found it.
  int ChooseAfter(ChoiceMenu& menu, std::initializer_list<int> keys) {
    term.PushKeys(keys);
    // The action runs when Choose asks for the key after it, so the earlier keys are already
    // handled and Enter is not yet delivered. That is the only moment to see the bar exactly as
    // Enter finds it.
    term.PushAction([&, this](const ScreenModel&) { bar_at_enter = BarItem(menu); });
    term.PushKey(kKeyEnter);
    return menu.Choose();
  }

  // One beep is a tone, a pause of 100, the end of the tone and a pause of 50; the refusal signal
  // is that sequence twice.
  const std::vector<std::string> kBeep = {"tone 50", "pause 100", "stop tone", "pause 50",
                                          "tone 50", "pause 100", "stop tone", "pause 50"};

  // Declared before the toolkit, which takes it in its initialiser; members are constructed in
  // declaration order.
  ScriptedTerminal term;
  Toolkit tk{term, term.waiter()};
  // BarItem never returns -1, so this start value tells an action that did not run from a menu
  // without a single bar.
  int bar_at_enter = -1;
};

TEST_F(MenuTest, StartUpAsksForNullHeapResultsAndHidesTheCursor) {
  EXPECT_TRUE(tk.RunHeap().NullResults());
  EXPECT_EQ(tk.Model().TextCursor().shape, CursorShape::kNone);
  // No further allocation may succeed, so New has to answer with null, the behaviour MenuStartUp
  // asked for.
  tk.RunHeap().FailAfter(0);
  EXPECT_EQ(tk.RunHeap().New<ListMenu>(tk, kDrives), nullptr);
}

TEST_F(MenuTest, SetGeometryPlacesTheMenuByItsRulesAndTheWorkedValues) {
  const std::vector<std::string> kTwentyFive = [] {
    std::vector<std::string> texts(25, "item");
    texts[24] = std::string(30, 'z');  // only an item beyond the shown 20 is this wide
    return texts;
  }();
  // Right is Left + width + 1 and Bottom is Top + rows + 1, the extra one being the frame. Three
  // drives of width 5 span columns 38 to 44 and rows 11 to 15. A given top is kept while top +
  // rows stays below 23: with three rows, 19 is kept and 20 is replaced by the centred 11.
  const struct {
    const char* what;
    std::vector<std::string> items;
    int x, y, rows;
    int left, top, right, bottom, visible, width;
  } kCases[] = {
      {"three drives", kDrives, 0, 0, 0, 38, 11, 44, 15, 3, 5},
      {"the Ok button", {"   Ok   "}, 0, 0, 0, 36, 12, 45, 14, 1, 8},
      {"two hard drives: rows 12 to 15", {"  C  ", "  D  "}, 0, 0, 0, 38, 12, 44, 15, 2, 5},
      {"Ok and Cancel", {"   Ok   ", " Cancel "}, 0, 0, 0, 36, 12, 45, 15, 2, 8},
      {"25 items show 20, width of all 25", kTwentyFive, 0, 0, 0, 25, 3, 56, 24, 20, 30},
      {"given place", kDrives, 5, 4, 0, 5, 4, 11, 8, 3, 5},
      {"a given top that reaches row 23 is centred", kDrives, 5, 20, 0, 5, 11, 11, 15, 3, 5},
      {"the last top kept", kDrives, 5, 19, 0, 5, 19, 11, 23, 3, 5},
      {"fewer rows asked", kDrives, 0, 0, 2, 38, 12, 44, 15, 2, 5},
      {"more rows asked than items", kDrives, 0, 0, 9, 38, 11, 44, 15, 3, 5},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    auto menu = tk.RunHeap().New<ListMenu>(tk, c.items);
    menu->Build();
    menu->SetGeometry(static_cast<std::uint8_t>(c.x), static_cast<std::uint8_t>(c.y),
                      static_cast<std::uint8_t>(c.rows), 0, 0, 0, 0, 0);
    EXPECT_EQ(menu->Left, c.left);
    EXPECT_EQ(menu->Top, c.top);
    EXPECT_EQ(menu->TopRow(), c.top);
    EXPECT_EQ(menu->Right, c.right);
    EXPECT_EQ(menu->Bottom, c.bottom);
    EXPECT_EQ(menu->VisibleRows, c.visible);
    EXPECT_EQ(menu->ItemWidth, c.width);
    EXPECT_EQ(menu->ItemCount, c.items.size());
    EXPECT_EQ(menu->CurrentRow, c.top);
  }
}

TEST_F(MenuTest, SetGeometryTakesTheDefaultColoursOrTheFiveGiven) {
  auto menu = tk.RunHeap().New<ListMenu>(tk, kDrives);
  menu->Build();
  // The bar colour, here 0, decides for all five: the 1, 2, 3 and 4 after it are ignored and the
  // defaults are taken. In the second call the 79 makes all five count.
  menu->SetGeometry(0, 0, 0, 0, 1, 2, 3, 4);
  EXPECT_EQ(std::vector<int>(
                {menu->BarColor, menu->BarMono, menu->TextColor, menu->TextMono, menu->FrameColor}),
            std::vector<int>({113, 112, 23, 7, 19}));
  menu->SetGeometry(0, 0, 0, 79, 1, 2, 3, 4);
  EXPECT_EQ(std::vector<int>(
                {menu->BarColor, menu->BarMono, menu->TextColor, menu->TextMono, menu->FrameColor}),
            std::vector<int>({79, 1, 2, 3, 4}));
}

TEST_F(MenuTest, DrawShowsFrameItemsInAttribute23AndTheBarOnTheFirstItem) {
  auto menu = Shown(kDrives);
  EXPECT_EQ(tk.Model().RowUtf8(11), std::string(37, ' ') + "┌─────┐");
  EXPECT_EQ(tk.Model().RowUtf8(12), std::string(37, ' ') + "│  C  │");
  EXPECT_EQ(tk.Model().RowUtf8(14), std::string(37, ' ') + "│  E  │");
  EXPECT_EQ(tk.Model().RowUtf8(15), std::string(37, ' ') + "└─────┘");
  EXPECT_EQ(tk.Model().AttrAt(38, 11), 19);
  EXPECT_EQ(tk.Model().AttrAt(44, 13), 19);
  // The five item columns lie between the borders at 38 and 44. The bar covers them on the first
  // item's row, while the next row keeps the plain item attribute.
  for (int col = 39; col <= 43; ++col) {
    EXPECT_EQ(tk.Model().AttrAt(col, 12), 113);
    EXPECT_EQ(tk.Model().AttrAt(col, 13), 23);
  }
  EXPECT_EQ(tk.Model().AttrAt(37, 12), 0x30);  // outside the frame: untouched
  EXPECT_EQ(menu->CurrentRow, 12);
  EXPECT_EQ(menu->HotLetters, "CDE");
}

TEST_F(MenuTest, OnAMonochromeDisplayTheBarAndTheRowsTakeTheMonoAttributes) {
  // Set before the menu is drawn, since the bar already gets its monochrome attribute in Draw.
  term.set_color_display(false);
  auto menu = Shown(kDrives);
  EXPECT_EQ(tk.Model().AttrAt(39, 12), 112);
  EXPECT_EQ(tk.Model().AttrAt(39, 13), 23);  // items are written in 23 on any display
  term.PushKeys({kKeyDown, kKeyEnter});
  EXPECT_EQ(menu->Choose(), 2);
  // Leaving a row repaints it in the monochrome text attribute 7, so the first row does not return
  // to the 23 in which Draw wrote the items.
  EXPECT_EQ(tk.Model().AttrAt(39, 12), 7);
  EXPECT_EQ(tk.Model().AttrAt(43, 13), 112);
}

TEST_F(MenuTest, CursorKeysMoveAndWrapAndTheOtherKeysLeaveTheBar) {
  const int kAltHome = AltKey(kKeyHome), kCtrlEnd = CtrlKey(kKeyEnd);
  // The cases for keys that should do nothing begin with Down. From the middle item, a key wrongly
  // taken for Home, End or a move would end on 1 or 3 instead of 2.
  const struct {
    const char* what;
    std::initializer_list<int> keys;
    int chosen;
  } kCases[] = {
      {"nothing", {}, 1},
      {"down", {kKeyDown}, 2},
      {"down on the last wraps to the first", {kKeyDown, kKeyDown, kKeyDown}, 1},
      {"up on the first wraps to the last", {kKeyUp}, 3},
      {"up after wrapping", {kKeyUp, kKeyUp}, 2},
      {"end", {kKeyEnd}, 3},
      {"home", {kKeyDown, kKeyHome}, 1},
      {"PgUp, PgDn, Left, Right, space",
       {kKeyDown, kKeyPgUp, kKeyPgDn, kKeyLeft, kKeyRight, kKeySpace},
       2},
      {"other keys: Tab, F1, Alt-Home, Ctrl-End, mouse, punctuation",
       {kKeyDown, kKeyTab, FunctionKey(1), kAltHome, kCtrlEnd, kKeyMouseFirst, '-', 200},
       2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    auto menu = Shown(kDrives);
    // Drops what drawing logged, so that the sound check below sees only what Choose does.
    term.ClearEvents();
    EXPECT_EQ(ChooseAfter(*menu, c.keys), c.chosen);
    EXPECT_EQ(bar_at_enter, c.chosen);
    EXPECT_TRUE(term.sounds().empty());
    // The moves put the text cursor at the menu's left column on the bar's row.
    if (c.keys.size() > 0) {
      EXPECT_EQ(tk.Model().TextCursor().row, menu->Top + c.chosen);
      EXPECT_EQ(tk.Model().TextCursor().column, menu->Left);
    }
  }
}

TEST_F(MenuTest, EscReturnsZeroWhereverTheBarIs) {
  for (const auto& keys : {std::initializer_list<int>{}, {kKeyEnd}, {kKeyDown}}) {
    auto menu = Shown(kDrives);
    term.PushKeys(keys);
    term.PushKey(kKeyEsc);
    EXPECT_EQ(menu->Choose(), 0);
  }
}

TEST_F(MenuTest, ChooseAgainStartsWhereTheBarWas) {
  auto menu = Shown(kDrives);
  term.PushKeys({kKeyDown, kKeyDown, kKeyEsc});
  EXPECT_EQ(menu->Choose(), 0);
  // Esc returned 0 but left the bar on item 3, so a bare Enter now picks 3.
  term.PushKey(kKeyEnter);
  EXPECT_EQ(menu->Choose(), 3);
}

TEST_F(MenuTest, HotLettersCycleThroughTheItemsThatShareThem) {
  // The search starts after the highlighted item and wraps. From Apple the first A finds Apricot,
  // item 3, and the second A comes round to Apple, item 1.
  const struct {
    std::initializer_list<int> keys;
    int chosen;
  } kCases[] = {
      {{'A'}, 3}, {{'A', 'A'}, 1}, {{'B'}, 2}, {{'B', 'A'}, 3}, {{kKeyEnd, 'A'}, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.chosen);
    auto menu = Shown({"Apple", " Banana", "  Apricot"});
    EXPECT_EQ(menu->HotLetters, "ABA");
    term.ClearEvents();
    // Taken after drawing, because the comparison below is about the keys alone; End is left out
    // there since it is a move and does place the cursor.
    const Cursor before = tk.Model().TextCursor();
    EXPECT_EQ(ChooseAfter(*menu, c.keys), c.chosen);
    EXPECT_EQ(bar_at_enter, c.chosen);
    EXPECT_TRUE(term.sounds().empty());
    // A jump does not move the text cursor.
    if (c.keys.begin()[0] != kKeyEnd) {
      EXPECT_EQ(tk.Model().TextCursor(), before);
    }
  }
}

TEST_F(MenuTest, ALetterOnlyTheHighlightedItemHasBeepsTwiceAndChangesNothing) {
  auto menu = Shown({"  C  ", "  D  "});
  term.ClearEvents();
  // C is the bar's own item and no other item has it, so the search finds nothing to jump to and
  // the menu signals a refusal.
  EXPECT_EQ(ChooseAfter(*menu, {'C'}), 1);
  EXPECT_EQ(bar_at_enter, 1);
  EXPECT_EQ(term.sounds(), kBeep);
}

TEST_F(MenuTest, LettersAndDigitsOfNoItemBeepAndCaseCounts) {
  const struct {
    bool caps_lock;
    int key;
    int chosen;
    bool beeps;
  } kCases[] = {
      {false, 'e', 1, true},  // upper-case items, lower-case key
      {true, 'e', 3, false},  // Caps Lock makes it E
      {false, 'E', 3, false}, {false, 'X', 1, true}, {false, '7', 1, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(1, static_cast<char>(c.key)) + (c.caps_lock ? " caps" : ""));
    auto menu = Shown(kDrives);
    // Caps Lock is toolkit state, not menu state, and outlives the menu of this round; it is
    // switched off again at the end of the loop body.
    ChoiceMenu::SetCapsLock(tk, c.caps_lock);
    term.ClearEvents();
    EXPECT_EQ(ChooseAfter(*menu, {c.key}), c.chosen);
    EXPECT_EQ(term.sounds(), c.beeps ? kBeep : std::vector<std::string>{});
    ChoiceMenu::SetCapsLock(tk, false);
    EXPECT_FALSE(tk.CapsLock());
  }
}

TEST_F(MenuTest, DigitsAreHotLettersToo) {
  auto menu = Shown({"1 One", "2 Two"});
  EXPECT_EQ(ChooseAfter(*menu, {'2'}), 2);
}

TEST_F(MenuTest, AnItemIsShownUpToItsSemicolonAndItsHotLetterComesFromTheFullText) {
  auto menu = Shown({"Quit", "  Setup;more text", ";Hidden"});
  // The width is that of the longest full text, "  Setup;more text" with 17 characters, although
  // only its first 7 are shown and 10 blanks follow.
  EXPECT_EQ(menu->ItemWidth, 17);
  // The third item shows nothing, yet its hot letter is the semicolon itself, the first non-space
  // of its full text.
  EXPECT_EQ(menu->HotLetters, "QS;");
  const int row = menu->Top + 2;
  EXPECT_EQ(tk.Model().Text(menu->Left + 1, row, 17), "  Setup          ");
  EXPECT_EQ(tk.Model().Text(menu->Left + 1, row + 1, 17), std::string(17, ' '));
  EXPECT_EQ(menu->ItemText(2), "  Setup;more text");
  // The bar spans the whole width even where the text stops.
  EXPECT_EQ(ChooseAfter(*menu, {'S'}), 2);
  EXPECT_EQ(tk.Model().AttrAt(menu->Left + 17, row), 113);
}

TEST_F(MenuTest, TwentyFiveItemsShowTwentyAndOnlyTheShownHaveHotLetters) {
  std::vector<std::string> texts;
  for (int i = 0; i < 25; ++i) texts.push_back(std::string(1, static_cast<char>('A' + i)));
  auto menu = Shown(texts);
  EXPECT_EQ(menu->ItemCount, 25);
  EXPECT_EQ(menu->VisibleRows, 20);
  EXPECT_EQ(menu->HotLetters, "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(tk.Model().CharAt(menu->Left + 1, menu->Top + 20), 'T');
  EXPECT_EQ(tk.Model().CharAt(menu->Left + 1, menu->Top + 21), 0xC4);  // the bottom border
  term.ClearEvents();
  // Y is the text of item 25, which exists but is not shown, so it is refused like an unknown
  // letter and the bar stays on 1.
  EXPECT_EQ(ChooseAfter(*menu, {'Y'}), 1);
  EXPECT_EQ(term.sounds(), kBeep);
  // Up from the first item wraps to the last shown one, 20, not to item 25.
  EXPECT_EQ(ChooseAfter(*menu, {kKeyUp}), 20);
  EXPECT_EQ(menu->ItemText(25), "Y");
}

TEST_F(MenuTest, TheDestructorBlanksTheRectangleFrameIncludedKeepingItsColours) {
  auto menu = Shown(kDrives);
  // The caption lies two rows above the frame and shows that cells outside the rectangle keep
  // their characters.
  tk.CenterText(menu->Top - 2, 113, " caption ");
  const ScreenModel before = tk.Model();
  // Copied now because the menu is gone after the reset, which runs the destructor under test.
  const int left = menu->Left, top = menu->Top, right = menu->Right, bottom = menu->Bottom;
  menu.reset();
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      const bool inside = col >= left && col <= right && row >= top && row <= bottom;
      const Cell& now = tk.Model().At(col, row);
      ASSERT_EQ(now.attr, before.At(col, row).attr) << col << "," << row;
      ASSERT_EQ(now.ch, inside ? ' ' : before.At(col, row).ch) << col << "," << row;
    }
  }
  // Nine characters centred in 80 columns start after (80 - 9) / 2 = 35 blanks; RowUtf8 drops the
  // trailing one.
  EXPECT_EQ(tk.Model().RowUtf8(top - 2), std::string(35, ' ') + " caption");
}

TEST_F(MenuTest, AddItemStopsAtFortyItemsAndAddsNothingWithoutMemory) {
  auto full = tk.RunHeap().New<ListMenu>(tk, std::vector<std::string>(45, "x"));
  full->Build();
  EXPECT_EQ(full->ItemCount, kMaxMenuItems);
  EXPECT_EQ(full->ItemText(40), "x");
  EXPECT_EQ(full->ItemText(41), "");

  auto menu = tk.RunHeap().New<ListMenu>(tk, std::vector<std::string>{"one", "second", "third"});
  // Called after the menu itself was allocated, so the one allocation still granted goes to the
  // first item and the other two are refused.
  tk.RunHeap().FailAfter(1);
  menu->Build();
  EXPECT_EQ(menu->ItemCount, 1);
  EXPECT_EQ(menu->ItemText(1), "one");
  EXPECT_EQ(menu->ItemWidth, 3);  // the refused item does not count
}

TEST_F(MenuTest, AMenuWhoseItemsWereAllRefusedChoosesNothing) {
  auto menu = tk.RunHeap().New<ListMenu>(tk, kDrives);
  tk.RunHeap().FailAfter(0);
  menu->Build();
  menu->SetGeometry(0, 0, 0, 0, 0, 0, 0, 0);
  menu->Draw();
  EXPECT_EQ(menu->ItemCount, 0);
  // Without items even Enter yields 0, the same value as Esc, so a caller needs only one check for
  // "nothing chosen".
  EXPECT_EQ(ChooseAfter(*menu, {kKeyDown, 'C'}), 0);
  EXPECT_EQ(menu->ItemText(1), "");
}

TEST_F(MenuTest, AMenuDestroyedBeforeItWasPlacedTouchesNoCell) {
  const ScreenModel before = tk.Model();
  // The menu has no rectangle yet, so its destructor must not blank anything.
  tk.RunHeap().New<ListMenu>(tk, kDrives).reset();
  EXPECT_EQ(tk.Model(), before);
}

TEST(MenuText, TextBeforeAndFirstNonSpace) {
  // TextBefore cuts at the first match and returns the whole text when there is none.
  // FirstNonSpace counts from 1; a text of spaces only gives its length, here 3, and an empty one
  // gives 0.
  const struct {
    std::string s;
    char c;
    std::string before;
    int first_non_space;
  } kCases[] = {
      {"  Setup;more", ';', "  Setup", 3},
      {"abc", ';', "abc", 1},
      {";abc", ';', "", 1},
      {"a;b;c", ';', "a", 1},
      {"   ", ';', "   ", 3},
      {"", ';', "", 0},
      {"  C  ", 'C', "  ", 3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.s);
    EXPECT_EQ(TextBefore(c.s, c.c), c.before);
    EXPECT_EQ(FirstNonSpace(c.s), c.first_non_space);
  }
}

}  // namespace
}  // namespace installer::screen
