/*
 * Checks the text-screen layer cell by cell: most tests draw through the toolkit and read
 * characters, attributes and the cursor back from its model. Keys, pauses, tones and the handing
 * over of the screen go to a scripted terminal, which records them and supplies queued keys, so
 * keys have to be pushed before the call that waits for them. Columns run from 1 to 80 and rows
 * from 1 to 25. The tests at the end call free functions and key codes and need no terminal.
 */
#include "installer/screen/toolkit.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "tests/support/scripted_terminal.h"

namespace installer::screen {
namespace {

class ToolkitTest : public testing::Test {
 protected:
  // Every cell of the rectangle has attribute attr.
  bool AllAttr(int x1, int y1, int x2, int y2, int attr) const {
    for (int row = y1; row <= y2; ++row) {
      for (int col = x1; col <= x2; ++col) {
        if (tk.Model().AttrAt(col, row) != attr) return false;
      }
    }
    return true;
  }

  // Declared before tk, because members are built in this order and tk's constructor takes the
  // terminal and its waiter.
  ScriptedTerminal term;
  Toolkit tk{term, term.waiter()};
};

TEST_F(ToolkitTest, PutTextWritesFromItsPlaceCutsAtColumn80AndKeepsAttributesWithZero) {
  // Six dots stand in columns 75 to 80 before each case. ABCDE from column 78 reaches column 80
  // with C and loses D and E, so the row reads ...ABC. Attribute 0 writes the characters but
  // leaves the cell's 40, and a row off the screen reads back as empty text and attribute 0.
  const struct {
    int col, row, attr;
    std::string text;
    std::string columns_75_to_80;
    int attr_at_78;
  } kCases[] = {
      {77, 5, 30, "ab", "..ab..", 30}, {78, 5, 30, "ABCDE", "...ABC", 30},
      {77, 5, 0, "xyz", "..xyz.", 40}, {78, 5, 31, "", "......", 40},
      {77, 26, 30, "ab", "", 0},  // below the screen: nothing
      {77, 0, 30, "ab", "", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text + " at " + std::to_string(c.col) + "," + std::to_string(c.row));
    // Background 2 and foreground 8 give 2 * 16 + 8 = 40. Both must be set before ClearScreen,
    // which fills the cells with the attribute current at that moment.
    tk.SetBackground(2);
    tk.SetForeground(8);
    tk.ClearScreen();
    tk.PutText(75, 5, 0, "......");
    tk.PutText(c.col, c.row, static_cast<std::uint8_t>(c.attr), c.text);
    EXPECT_EQ(tk.Model().Text(75, c.row, 6), c.columns_75_to_80);
    EXPECT_EQ(tk.Model().AttrAt(78, c.row), c.attr_at_78);
    EXPECT_EQ(tk.Model().AttrAt(76, 5), 40);
    EXPECT_EQ(tk.Model().Text(75, 5, 6).find_first_not_of(".abxyzABC"), std::string::npos);
  }
}

TEST_F(ToolkitTest, PutTextLeftOfTheScreenShowsOnlyWhatFallsOnIt) {
  tk.PutText(-1, 2, 30, "abcd");
  EXPECT_EQ(tk.Model().Text(1, 2, 3), "cd ");
}

TEST_F(ToolkitTest, CenterTextStartsAt80MinusLengthDiv2Plus1AndAtLeast1) {
  // Integer division decides the odd lengths: 1 gives 79 / 2 + 1 = 40, the same column as length 2
  // with 78 / 2 + 1. A length of 200 gives (80 - 200) / 2 + 1 = -59 and is raised to 1.
  const struct {
    int length, column;
  } kCases[] = {{1, 40}, {2, 40}, {10, 36}, {30, 26}, {79, 1}, {80, 1}, {81, 1}, {200, 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.length);
    tk.ClearScreen();
    const std::string text(c.length, 'x');
    tk.CenterText(7, 30, text);
    const std::string row = tk.Model().RowText(7);
    EXPECT_EQ(static_cast<int>(row.find('x')) + 1, c.column);
    EXPECT_EQ(static_cast<int>(row.find_last_of('x')) + 1,
              std::min(c.column + c.length - 1, kColumns));
    EXPECT_EQ(tk.Model().AttrAt(c.column, 7), 30);
  }
}

TEST_F(ToolkitTest, ColorBlockRecoloursAndBlankBlockBlanksEachOnlyItsPart) {
  tk.PutText(1, 3, 30, std::string(80, 'a'));
  tk.PutText(1, 4, 30, std::string(80, 'b'));
  tk.ColorBlock(3, 3, 5, 4, 113);
  EXPECT_EQ(tk.Model().RowText(3), std::string(80, 'a'));
  EXPECT_TRUE(AllAttr(3, 3, 5, 4, 113));
  EXPECT_TRUE(AllAttr(1, 3, 2, 4, 30));
  EXPECT_TRUE(AllAttr(6, 3, 80, 4, 30));

  tk.BlankBlock(4, 4, 90, 30);  // clipped at the screen's edges
  EXPECT_EQ(tk.Model().RowText(4), "bbb" + std::string(77, ' '));
  // Blanking replaces characters only: column 4 keeps the 113 from ColorBlock and column 80 the 30
  // from PutText.
  EXPECT_EQ(tk.Model().AttrAt(4, 4), 113);
  EXPECT_EQ(tk.Model().AttrAt(80, 4), 30);
  EXPECT_EQ(tk.Model().RowText(3), std::string(80, 'a'));

  tk.ColorBlock(10, 3, 9, 3, 1);  // right of left edge < left: nothing
  tk.BlankBlock(10, 4, 20, 3);
  EXPECT_TRUE(AllAttr(6, 3, 80, 3, 30));
  EXPECT_EQ(tk.Model().RowText(3), std::string(80, 'a'));
}

TEST_F(ToolkitTest, FrameBoxDrawsTheStyleOnTheEdgeAndSpacesInsideAllInItsAttribute) {
  const struct {
    int style;
    std::string top, middle, bottom;
  } kCases[] = {
      {1, "\xDA\xC4\xC4\xBF", "\xB3  \xB3", "\xC0\xC4\xC4\xD9"},
      {2, "\xC9\xCD\xCD\xBB", "\xBA  \xBA", "\xC8\xCD\xCD\xBC"},
      {0, "    ", "    ", "    "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.style);
    // The z's on the two inner rows show both that the inside is blanked and that columns 4 and 9,
    // just outside the box, stay as they were.
    tk.PutText(1, 10, 7, std::string(80, 'z'));
    tk.PutText(1, 11, 7, std::string(80, 'z'));
    tk.FrameBox(5, 9, 8, 12, 19, c.style);
    EXPECT_EQ(tk.Model().Text(4, 9, 6), " " + c.top + " ");
    EXPECT_EQ(tk.Model().Text(4, 10, 6), "z" + c.middle + "z");
    EXPECT_EQ(tk.Model().Text(4, 11, 6), "z" + c.middle + "z");
    EXPECT_EQ(tk.Model().Text(5, 12, 4), c.bottom);
    EXPECT_TRUE(AllAttr(5, 9, 8, 12, 19));
    EXPECT_EQ(tk.Model().AttrAt(4, 10), 7);
    EXPECT_EQ(tk.Model().AttrAt(9, 10), 7);
  }
  // Box characters show as the Unicode box drawing set.
  tk.FrameBox(1, 1, 3, 3, 19, 1);
  EXPECT_EQ(tk.Model().RowUtf8(1), "┌─┐");
  tk.FrameBox(1, 1, 3, 3, 19, 2);
  EXPECT_EQ(tk.Model().RowUtf8(3), "╚═╝");
}

TEST_F(ToolkitTest, TitledFrameBoxCutsTheTitleToTheBoxAndCentresItOnTheTopBorder) {
  // The room is the box width less 4, and the title starts at x1 + (width - length) / 2. For
  // 23..57 the width is 35, so the 22 characters of the first title start at 23 + 13 / 2 = 29. For
  // 10..13 no room is left and the border stays plain.
  const struct {
    int x1, x2;
    std::string title;
    int first_column;
    std::string shown;
  } kCases[] = {
      // The installer's copy box: 31 characters of title room.
      {23, 57, "Now copying to C:\\APPS", 29, "Now copying to C:\\APPS"},
      {23, 57, "To run, type:", 34, "To run, type:"},
      {23, 57, "Now copying to C:\\A-VERY-LONG-DIRECTORY", 25, "Now copying to C:\\A-VERY-LONG-D"},
      {10, 15, "Hello", 12, "He"},
      {10, 14, "Hello", 12, "H"},
      {10, 13, "Hello", 0, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.title + " in " + std::to_string(c.x1) + ".." + std::to_string(c.x2));
    tk.ClearScreen();
    tk.TitledFrameBox(c.x1, 8, c.x2, 14, 27, 31, 30, 1, c.title);
    const std::string top = tk.Model().Text(c.x1, 8, c.x2 - c.x1 + 1);
    if (c.shown.empty()) {
      EXPECT_EQ(top, "\xDA" + std::string(c.x2 - c.x1 - 1, '\xC4') + "\xBF");
      continue;
    }
    EXPECT_EQ(tk.Model().Text(c.first_column, 8, static_cast<int>(c.shown.size())), c.shown);
    // Two cells are held back at each end, a corner and a piece of line, so the title does not
    // touch a corner: He in 10..15 takes 12 and 13 and leaves the line at 11 and 14.
    EXPECT_EQ(tk.Model().CharAt(c.first_column - 1, 8), c.first_column - 1 == c.x1 ? 0xDA : 0xC4);
    const int after = c.first_column + static_cast<int>(c.shown.size());
    EXPECT_EQ(tk.Model().CharAt(after, 8), after == c.x2 ? 0xBF : 0xC4);
    EXPECT_TRUE(AllAttr(c.first_column, 8, after - 1, 8, 31));
    EXPECT_EQ(tk.Model().AttrAt(c.x1, 8), 27);
    EXPECT_EQ(tk.Model().AttrAt(c.first_column - 1, 8), 27);
    EXPECT_TRUE(AllAttr(c.x1, 9, c.x1, 14, 27));
    EXPECT_TRUE(AllAttr(c.x1 + 1, 9, c.x2 - 1, 13, 30));
    EXPECT_TRUE(AllAttr(c.x1, 14, c.x2, 14, 27));
  }
}

TEST_F(ToolkitTest, CursorShowsAsAnUnderlineOrNotAtAllAndMovesOnlyOnTheScreen) {
  tk.HideCursor();
  EXPECT_EQ(tk.Model().TextCursor().shape, CursorShape::kNone);
  tk.ShowCursor();
  EXPECT_EQ(tk.Model().TextCursor().shape, CursorShape::kUnderline);
  tk.MoveCursor(80, 25);
  EXPECT_EQ(tk.Model().TextCursor(), (Cursor{80, 25, CursorShape::kUnderline}));
  // Neither move is pulled back to the nearest edge; each is ignored as a whole, even though only
  // one of its two numbers is out of range.
  tk.MoveCursor(81, 10);
  tk.MoveCursor(10, 0);
  EXPECT_EQ(tk.Model().TextCursor(), (Cursor{80, 25, CursorShape::kUnderline}));
}

TEST_F(ToolkitTest, ConsoleColoursMakeTheAttributeThatClearScreenFillsWith) {
  // The attribute is background * 16 + foreground, for example 7 * 16 + 14 = 126. Foreground 16
  // and background 8 are one past their ranges and count as 0.
  const struct {
    int foreground, background, attr;
  } kCases[] = {{0, 3, 48}, {15, 1, 31}, {14, 7, 126}, {16, 8, 0}, {7, 0, 7}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.attr);
    tk.MoveCursor(40, 12);
    tk.SetForeground(c.foreground);
    tk.SetBackground(c.background);
    EXPECT_EQ(tk.TextAttr(), c.attr);
    tk.ClearScreen();
    EXPECT_TRUE(AllAttr(1, 1, 80, 25, c.attr));
    for (int row = 1; row <= kRows; ++row) ASSERT_EQ(tk.Model().RowText(row), std::string(80, ' '));
    EXPECT_EQ(tk.Model().TextCursor().column, 1);
    EXPECT_EQ(tk.Model().TextCursor().row, 1);
  }
}

TEST_F(ToolkitTest, SnapshotRestoresEveryCellAndTheCursorPlaceAndShape) {
  tk.SetBackground(3);
  tk.ClearScreen();
  tk.TitledFrameBox(23, 8, 57, 14, 27, 31, 30, 1, "Now copying");
  tk.MoveCursor(12, 20);
  tk.HideCursor();
  const ScreenModel before = tk.Model();

  auto snapshot = ScreenSnapshot::Create(tk);
  ASSERT_NE(snapshot, nullptr);
  snapshot->Save();
  tk.SetBackground(0);
  tk.ClearScreen();
  tk.ShowCursor();
  tk.PutText(1, 1, 79, "changed");
  snapshot->Restore();
  EXPECT_EQ(tk.Model(), before);

  tk.BlankBlock(1, 1, 80, 25);
  snapshot->Restore();  // a snapshot can be restored again
  EXPECT_EQ(tk.Model(), before);
}

TEST_F(ToolkitTest, LastKeyKeepsTheKeyOfTheLastWait) {
  EXPECT_EQ(tk.LastKey(), 0);
  term.PushKeys({kKeyDown, 'x'});
  EXPECT_EQ(tk.WaitForKey(), kKeyDown);
  EXPECT_EQ(tk.LastKey(), kKeyDown);
  EXPECT_EQ(tk.LastKey(), kKeyDown);
  tk.WaitForKey();
  EXPECT_EQ(tk.LastKey(), 'x');
}

TEST_F(ToolkitTest, CapsLockTurnsOnlyTheLettersAToZIntoCapitals) {
  // An 'A' that arrives with Caps Lock on stays 'A' instead of turning small. Codes outside a to z
  // pass unchanged, the extended key Home among them.
  const struct {
    bool caps;
    int key, arrives;
  } kCases[] = {
      {true, 'a', 'A'},           {true, 'z', 'Z'},  {true, 'c', 'C'},   {true, 'A', 'A'},
      {true, '1', '1'},           {true, '{', '{'},  {true, 0x84, 0x84},  // ä stays
      {true, kKeyHome, kKeyHome}, {false, 'a', 'a'}, {false, 'Z', 'Z'},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.key) + (c.caps ? " caps" : ""));
    tk.SetCapsLock(c.caps);
    EXPECT_EQ(tk.CapsLock(), c.caps);
    term.PushKey(c.key);
    EXPECT_EQ(tk.WaitForKey(), c.arrives);
    EXPECT_EQ(tk.LastKey(), c.arrives);
  }
}

TEST_F(ToolkitTest, CtrlF4GoesToTheDiskChangeHookAndTheWaitGoesOn) {
  // The first wait swallows both leading Ctrl-F4 keys, calling the hook for each, and returns with
  // Enter. The last one is left for the wait without a hook, where it arrives as an ordinary key.
  term.PushKeys({kKeyCtrlF4, kKeyCtrlF4, kKeyEnter, kKeyCtrlF4});
  int changes = 0;
  tk.SetDiskChangeHook([&] { ++changes; });
  EXPECT_EQ(tk.WaitForKey(), kKeyEnter);
  EXPECT_EQ(changes, 2);
  tk.SetDiskChangeHook(nullptr);
  EXPECT_EQ(tk.WaitForKey(), kKeyCtrlF4);
  EXPECT_EQ(changes, 2);
}

TEST_F(ToolkitTest, TonesAndPausesReachTheSpeakerAndTheWaiterInOrderWithoutSleeping) {
  tk.StartTone(50);
  tk.Pause(100);
  tk.StopTone();
  tk.Pause(50);
  tk.Pause(0);
  EXPECT_EQ(term.sounds(),
            (std::vector<std::string>{"tone 50", "pause 100", "stop tone", "pause 50"}));
  // A pause of none asks the waiter for nothing.
  EXPECT_EQ(term.waiter().Sleeps(),
            (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(100),
                                                    std::chrono::milliseconds(50)}));
}

TEST_F(ToolkitTest, TheModelIsShownBeforeEveryWaitWhenItChanged) {
  tk.PutText(1, 1, 30, "first");
  term.PushKeys({'a', 'b'});
  // Runs inside the third wait, after the queue has given a and b, and so sees the frame as shown
  // before c is read.
  term.PushAction([](const ScreenModel& shown) { EXPECT_EQ(shown.Text(1, 1, 6), "second"); });
  term.PushKey('c');
  tk.WaitForKey();
  EXPECT_EQ(term.presentations(), 1);
  EXPECT_EQ(term.last_frame().Text(1, 1, 5), "first");
  tk.WaitForKey();  // nothing changed: nothing to show
  EXPECT_EQ(term.presentations(), 1);
  tk.PutText(1, 1, 30, "second");
  tk.WaitForKey();
  EXPECT_EQ(term.presentations(), 2);
  tk.PutText(1, 2, 30, "paused");
  tk.Pause(10);
  EXPECT_EQ(term.last_frame().Text(1, 2, 6), "paused");
}

TEST_F(ToolkitTest, AChildProgramGetsTheScreenAsItIsAndItIsShownAgainAfterwards) {
  tk.SetForeground(0);
  tk.SetBackground(3);
  tk.ClearScreen();
  tk.SuspendScreen();
  EXPECT_TRUE(term.suspended());
  // No key was waited for, so the frame with 3 * 16 + 0 = 48 has to be shown by the suspend
  // itself.
  EXPECT_EQ(term.last_frame().AttrAt(1, 1), 48);
  tk.ResumeScreen();
  EXPECT_FALSE(term.suspended());
  EXPECT_EQ(term.events(), (std::vector<std::string>{"suspend", "resume"}));
}

TEST_F(ToolkitTest, IsColorDisplayIsTheBackendsDisplay) {
  EXPECT_TRUE(tk.IsColorDisplay());
  // Changed after the toolkit was built, so the answer has to come from the terminal at the time
  // of the call.
  term.set_color_display(false);
  EXPECT_FALSE(tk.IsColorDisplay());
}

TEST(TrimText, RemovesTheCharacterWhereTheModeSays) {
  // L trims the left end, R the right, B both and A every occurrence, inner ones too. Modes are
  // case-sensitive, and an unknown one such as l or Q returns the text as it is.
  const struct {
    char mode, ch;
    std::string text, trimmed;
  } kCases[] = {
      {'L', ' ', "  a b  ", "a b  "}, {'R', ' ', "  a b  ", "  a b"}, {'B', ' ', "  a b  ", "a b"},
      {'A', ' ', "  a b  ", "ab"},    {'B', ' ', "    ", ""},         {'L', ' ', "", ""},
      {'R', '0', "1200", "12"},       {'A', '.', "a.b.c", "abc"},     {'B', 'x', "abc", "abc"},
      {'l', ' ', "  a ", "  a "},     {'Q', ' ', " a ", " a "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(1, c.mode) + " '" + c.text + "'");
    EXPECT_EQ(TrimText(c.mode, c.ch, c.text), c.trimmed);
  }
}

TEST(NumberToText, WritesAnySigned32BitValueInDecimal) {
  // INT32_MIN is the hard case: its magnitude 2147483648 does not fit in 32 signed bits, so
  // negating the value before taking its digits would overflow.
  const struct {
    std::int32_t value;
    std::string text;
  } kCases[] = {{0, "0"},
                {2, "2"},
                {-1, "-1"},
                {1457664, "1457664"},
                {INT32_MAX, "2147483647"},
                {INT32_MIN, "-2147483648"}};
  for (const auto& c : kCases) EXPECT_EQ(NumberToText(c.value), c.text);
}

TEST(StoreText, KeepsTheFirst255Characters) {
  EXPECT_EQ(StoreText(std::string(300, 'a')), std::string(255, 'a'));
  EXPECT_EQ(StoreText("short"), "short");
}

TEST(KeyCodes, ExtendedKeysAre256PlusTheBiosScanCode) {
  // Home is 256 + 71 = 327. F1 is 315 and F10 is 324, but F11 goes on at 389, so one base plus the
  // key's number is not enough. On the Home, Up and Del rows Alt adds 80 to the plain code, Shift
  // 100 and Ctrl 120.
  const struct {
    int code, expected;
  } kCases[] = {
      {kKeyHome, 327},
      {kKeyUp, 328},
      {kKeyPgUp, 329},
      {kKeyLeft, 331},
      {kKeyRight, 333},
      {kKeyEnd, 335},
      {kKeyDown, 336},
      {kKeyPgDn, 337},
      {kKeyDel, 339},
      {AltKey(kKeyHome), 407},
      {ShiftKey(kKeyUp), 428},
      {CtrlKey(kKeyDel), 459},
      {FunctionKey(1), 315},
      {FunctionKey(10), 324},
      {FunctionKey(11), 389},
      {FunctionKey(12), 390},
      {ShiftFunctionKey(1), 340},
      {CtrlFunctionKey(1), 350},
      {kKeyCtrlF4, 256 + 0x61},
      {AltFunctionKey(10), 369},
      {CtrlFunctionKey(12), 394},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.code, c.expected);
}

}  // namespace
}  // namespace installer::screen
