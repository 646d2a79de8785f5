#include "tests/support/scripted_terminal.h"

#include <gtest/gtest.h>

namespace installer::screen {
namespace {

TEST(ScriptedTerminal, GivesTheScriptInOrderRunsActionsAndThrowsWhenItRunsOut) {
  ScriptedTerminal term;
  term.PushText("Ab");
  int actions = 0;
  term.PushAction([&](const ScreenModel&) { ++actions; });
  term.PushKeys({13, 27});
  // Two characters, one action and two keys: an action counts as an entry here, though keys_read
  // leaves it out. It runs inside the ReadKey that fetches the key after it.
  EXPECT_EQ(term.remaining(), 5u);
  EXPECT_EQ(term.ReadKey(), 'A');
  EXPECT_EQ(term.ReadKey(), 'b');
  EXPECT_EQ(actions, 0);
  EXPECT_EQ(term.ReadKey(), 13);
  EXPECT_EQ(actions, 1);
  EXPECT_EQ(term.ReadKey(), 27);
  EXPECT_EQ(term.keys_read(), 4);
  EXPECT_THROW(term.ReadKey(), ScriptExhausted);
  EXPECT_EQ(term.events(), (std::vector<std::string>{"key 65", "key 98", "key 13", "key 27"}));
}

TEST(ScriptedTerminal, KeepsTheLastFrameAndTheMachineItIsToldOf) {
  ScriptedTerminal term;
  EXPECT_TRUE(term.IsColorDisplay());
  term.set_color_display(false);
  EXPECT_FALSE(term.IsColorDisplay());
  term.set_size({100, 40});
  EXPECT_EQ(term.Size(), (TerminalSize{100, 40}));
  ScreenModel model;
  model.At(2, 2).ch = 'q';
  term.Present(model);
  EXPECT_EQ(term.presentations(), 1);
  EXPECT_EQ(term.last_frame().CharAt(2, 2), 'q');
}

}  // namespace
}  // namespace installer::screen
