/*
 * Draws the installer's frame bars and message boxes on a scripted terminal and compares the
 * resulting screen cells, answers, sounds and Caps Lock state with what is expected. Tests that
 * answer a dialog queue its keys before the call, since the call waits for them itself; an action
 * queued ahead of the keys looks at the state during that wait. Terminal, toolkit and session are
 * shared within a test, so loops over cases clear the screen or the recorded events first. Screen
 * positions count from 1, column before row.
 */
#include "installer/state.h"

#include <gtest/gtest.h>

#include <string>

#include "installer/runtime/runtime_error.h"
#include "installer/screen/menu.h"
#include "tests/support/scripted_terminal.h"

namespace installer {
namespace {

using screen::kKeyEnter;
using screen::kKeyEsc;
using screen::ScreenModel;

class StateTest : public testing::Test {
 protected:
  StateTest() {
    screen::MenuStartUp(tk);
    // Black on cyan, attribute 30h: background 3 in the high digit and foreground 0 in the low
    // one. The blank row checks rely on it.
    tk.SetForeground(0);
    tk.SetBackground(3);
    tk.ClearScreen();
  }

  // Every cell of the rows holds a space in attribute attr.
  bool BlankRows(const ScreenModel& model, int first, int last, int attr) const {
    for (int row = first; row <= last; ++row) {
      for (int col = 1; col <= screen::kColumns; ++col) {
        if (model.CharAt(col, row) != ' ' || model.AttrAt(col, row) != attr) return false;
      }
    }
    return true;
  }

  screen::ScriptedTerminal term;
  // Built from the terminal, so it has to be declared after it: members are initialised in the
  // order of their declaration.
  screen::Toolkit tk{term, term.waiter()};
  InstallSession session;
};

TEST_F(StateTest, FrameBarsArePaddedCentredAndColouredAcrossTheirRows) {
  // Changing letters instead of one repeated character, so a text that starts one place too early
  // or too late is noticed.
  const std::string k255 = [] {
    std::string text;
    for (int i = 0; i < 255; ++i) text += static_cast<char>('a' + i % 26);
    return text;
  }();
  // The built-in title has 28 visible characters after 26 blanks, which leaves 26 on the right of
  // the 80 columns. In the long case two spaces and 78 characters fill the row, and the rest is
  // cut.
  const struct {
    const char* what;
    std::string text;
    std::string row;  // the bar's row, trailing spaces removed
  } kCases[] = {
      {"built-in title", std::string(kBuiltInTitle),
       std::string(23, ' ') + "   Kolbent Installation Program"},
      {"empty", "", ""},
      {"255 characters: two spaces and the first 253, from column 1", k255,
       "  " + k255.substr(0, 78)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    tk.ClearScreen();
    session.InstallDescription.TitleText = c.text;
    session.InstallDescription.FooterText = c.text;
    DrawFrameBars(tk, session);
    EXPECT_EQ(tk.Model().RowUtf8(1), c.row);
    EXPECT_EQ(tk.Model().RowUtf8(25), c.row);
    for (int col = 1; col <= screen::kColumns; ++col) {
      // An assertion, so a wrong bar stops at its first bad cell instead of reporting up to 160 of
      // them.
      ASSERT_EQ(tk.Model().AttrAt(col, 1), kBarAttr);
      ASSERT_EQ(tk.Model().AttrAt(col, 25), kBarAttr);
    }
    EXPECT_TRUE(BlankRows(tk.Model(), 2, 24, 0x30));
  }
}

TEST_F(StateTest, AskOkIsTrueForEnterFalseForEscAndOOnlyBeeps) {
  const struct {
    std::initializer_list<int> keys;
    bool answer;
    bool beeps;
  } kCases[] = {
      {{kKeyEnter}, true, false},
      {{kKeyEsc}, false, false},
      {{'o', 'O', kKeyEnter}, true, true},
      {{'o', kKeyEsc}, false, true},
  };
  for (const auto& c : kCases) {
    term.ClearEvents();
    bool caps_lock_while_waiting = false;
    // Caps Lock has to be sampled during the wait, because AskOk has switched it off again when it
    // returns.
    term.PushAction([&](const ScreenModel&) { caps_lock_while_waiting = tk.CapsLock(); });
    term.PushKeys(c.keys);
    EXPECT_EQ(AskOk(tk, "Please insert disk #2 into drive A"), c.answer);
    EXPECT_TRUE(caps_lock_while_waiting);
    EXPECT_FALSE(tk.CapsLock());
    EXPECT_EQ(term.sounds().empty(), !c.beeps);
  }
}

// The box is 40 columns wide from column 21, so 34 characters start at 21 + 3 = 24, and the 11 of
// the heading at 21 + 14 = 35. The box itself is still on the screen after the answer; the
// button's two rows are blank again.
TEST_F(StateTest, AskOkLeavesTheBoxWithoutItsButton) {
  const std::string kText = "Please insert disk #2 into drive A";  // 34 characters
  term.PushKey(kKeyEnter);
  ASSERT_TRUE(AskOk(tk, kText));
  EXPECT_EQ(tk.Model().Text(35, 8, 11), "Message Box");
  EXPECT_EQ(tk.Model().AttrAt(35, 8), 116);
  EXPECT_EQ(tk.Model().Text(24, 10, 34), kText);
  EXPECT_EQ(tk.Model().CharAt(21, 16), 0xC8);  // the box: columns 21 to 60, rows 8 to 16
  EXPECT_EQ(tk.Model().CharAt(60, 8), 0xBB);
  EXPECT_EQ(tk.Model().Text(36, 12, 10), std::string(10, ' '));
  EXPECT_EQ(tk.Model().Text(36, 13, 10), std::string(10, ' '));
}

TEST_F(StateTest, AskOkWithoutRoomForTheBoxStopsWithRunTimeError203) {
  // Makes the very first request for heap memory fail, so the box can't be opened.
  tk.RunHeap().FailAfter(0);
  try {
    AskOk(tk, "Unable to run SETUP");
    // Reached when AskOk returns normally, which would mean an answer was given to a question
    // nobody saw.
    FAIL() << "the message was skipped";
  } catch (const runtime::RunTimeError& error) {
    EXPECT_EQ(error.code, 203);
    EXPECT_EQ(error.where.segment, kSegmentState);
  }
}

TEST_F(StateTest, ShowExitMessageKeepsRowsOneAndTwoUntilItsClearAndEndsBlankBlackOnCyan) {
  for (const int key : {kKeyEnter, kKeyEsc}) {
    SCOPED_TRACE(key);
    tk.ClearScreen();
    DrawFrameBars(tk, InstallSession{});  // the built-in title and footer
    tk.PutText(3, 2, 31, "row two");
    tk.PutText(3, 12, 31, "a menu that was here");
    // Two snapshots are needed: this one to compare the kept rows with, and one taken during the
    // wait, since the message is gone once the call returns.
    const ScreenModel before = tk.Model();

    ScreenModel waiting;
    term.PushAction([&](const ScreenModel& shown) { waiting = shown; });
    term.PushKey(key);
    ShowExitMessage(tk, "No disks to copy");

    EXPECT_EQ(waiting.RowText(1), before.RowText(1));
    EXPECT_EQ(waiting.RowText(2), before.RowText(2));
    EXPECT_EQ(waiting.AttrAt(3, 2), 31);
    EXPECT_EQ(waiting.RowUtf8(25), std::string(29, ' ') + " Press ENTER to exit");
    EXPECT_EQ(waiting.AttrAt(30, 25), kBarAttr);
    // Sixteen characters from column 33 to 48 leave 32 free on either side.
    EXPECT_EQ(waiting.Text(33, 10, 16), "No disks to copy");
    EXPECT_EQ(waiting.RowUtf8(12).find("menu"), std::string::npos);
    EXPECT_TRUE(BlankRows(waiting, 3, 6, 0x30));

    EXPECT_TRUE(BlankRows(tk.Model(), 1, 25, 0x30));
    EXPECT_EQ(tk.Model().TextCursor().shape, screen::CursorShape::kNone);
    // The final clearing was also sent to the terminal and not just made in the model.
    EXPECT_EQ(term.last_frame(), tk.Model());
    EXPECT_FALSE(tk.CapsLock());
  }
}

}  // namespace
}  // namespace installer
