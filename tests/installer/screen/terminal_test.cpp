#include "installer/screen/terminal.h"

#include <gtest/gtest.h>

#include <string>

namespace installer::screen {
namespace {

TEST(Terminal, SizeMessageNamesBothSizes) {
  EXPECT_EQ(SizeMessage({79, 24}), "needs 80 x 25, this terminal is 79 x 24");
  EXPECT_EQ(SizeMessage({120, 10}), "needs 80 x 25, this terminal is 120 x 10");
}

TEST(Terminal, PcColoursMapToCursesColours) {
  const int kExpected[] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int pc = 0; pc < 8; ++pc) {
    SCOPED_TRACE(pc);
    EXPECT_EQ(CursesColor(pc), kExpected[pc]);
    EXPECT_EQ(CursesColor(pc + 8), kExpected[pc]);
  }
}

TEST(Terminal, TheLastFrameIsWrittenAsAnsiWithItsColoursAndTheCursorPlace) {
  ScreenModel model;
  model.At(1, 1) = Cell{'T', 30};    // yellow on blue
  model.At(2, 1) = Cell{0xDA, 27};   // ┌ light cyan on blue
  model.At(3, 1) = Cell{'x', 0x9C};  // blinking light red on blue
  model.At(1, 2) = Cell{0, 48};      // a NUL shows as a space
  model.cursor() = Cursor{3, 21, CursorShape::kNone};

  const struct {
    bool colors16;
    std::string yellow_on_blue, light_cyan_on_blue, blinking_light_red_on_blue;
  } kCases[] = {
      {true, "\x1b[0;93;44mT", "\x1b[0;96;44m┌", "\x1b[0;5;91;44mx"},
      {false, "\x1b[0;1;33;44mT", "\x1b[0;1;36;44m┌", "\x1b[0;1;5;31;44mx"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.colors16);
    const std::string ansi = FrameAsAnsi(model, c.colors16);
    EXPECT_TRUE(ansi.starts_with("\x1b[0m\x1b[H\x1b[2J" + c.yellow_on_blue + c.light_cyan_on_blue +
                                 c.blinking_light_red_on_blue + "\x1b[0;37;40m "));
    EXPECT_NE(ansi.find("\r\n\x1b[0;30;46m \x1b[0;37;40m "), std::string::npos);
    EXPECT_TRUE(ansi.ends_with("\x1b[0m\x1b[21;3H"));
    std::size_t lines = 0;
    for (std::size_t at = ansi.find("\r\n"); at != std::string::npos;
         at = ansi.find("\r\n", at + 1)) {
      ++lines;
    }
    EXPECT_EQ(lines, 24u);  // no newline after row 25, so a 25-row terminal does not scroll
  }
}

}  // namespace
}  // namespace installer::screen
