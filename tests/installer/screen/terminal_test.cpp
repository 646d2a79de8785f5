#include "installer/screen/terminal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "installer/screen/key_codes.h"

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
  model.TextCursor() = Cursor{3, 21, CursorShape::kNone};

  model.At(4, 1) = Cell{'b', 112};  // black on light grey: the bar on a monochrome display
  const struct {
    TerminalColors colors;
    std::string yellow_on_blue, light_cyan_on_blue, blinking_light_red_on_blue, bar, plain;
    std::string black_on_cyan;
  } kCases[] = {
      {TerminalColors::k16, "\x1b[0;93;44mT", "\x1b[0;96;44m┌", "\x1b[0;5;91;44mx",
       "\x1b[0;30;47mb", "\x1b[0;37;40m ", "\x1b[0;30;46m "},
      {TerminalColors::k8, "\x1b[0;1;33;44mT", "\x1b[0;1;36;44m┌", "\x1b[0;1;5;31;44mx",
       "\x1b[0;30;47mb", "\x1b[0;37;40m ", "\x1b[0;30;46m "},
      // Without colours only the bar is in reverse video; bright foregrounds are bold.
      {TerminalColors::kNone, "\x1b[0;1mT", "\x1b[0;1m┌", "\x1b[0;1;5mx", "\x1b[0;7mb", "\x1b[0m ",
       "\x1b[0m "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.colors));
    const std::string ansi = FrameAsAnsi(model, c.colors);
    EXPECT_TRUE(ansi.starts_with("\x1b[0m\x1b[H\x1b[2J" + c.yellow_on_blue + c.light_cyan_on_blue +
                                 c.blinking_light_red_on_blue + c.bar + c.plain))
        << ansi.substr(0, 80);
    EXPECT_NE(ansi.find("\r\n" + c.black_on_cyan), std::string::npos);
    EXPECT_TRUE(ansi.ends_with("\x1b[0m\x1b[21;3H"));
    std::size_t lines = 0;
    for (std::size_t at = ansi.find("\r\n"); at != std::string::npos;
         at = ansi.find("\r\n", at + 1)) {
      ++lines;
    }
    EXPECT_EQ(lines, 24u);  // no newline after row 25, so a 25-row terminal does not scroll
  }
}

TEST(Terminal, WithoutColoursOnlyBlackOnLightGreyIsReverseVideo) {
  const struct {
    std::uint8_t attr;
    bool reverse, bold;
  } kCases[] = {
      {112, true, false},    // the menus' bar on a monochrome display
      {0xF0, true, false},   // the same, blinking
      {7, false, false},     // the other items there
      {23, false, false},    // items as drawn: light grey on blue
      {113, false, false},   // the message box
      {0x30, false, false},  // the screen's black on cyan
      {31, false, true},     // bright white on blue
      {0x78, true, true},    // dark grey on light grey: reverse and bright, as on the adapter
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(int{c.attr});
    const MonoLook look = MonoLookOf(c.attr);
    EXPECT_EQ(look.reverse, c.reverse);
    EXPECT_EQ(look.bold, c.bold);
  }
}

TEST(Terminal, AfterTheLastFrameTheCursorIsAsLeftAndOnTheLineBelowTheFrame) {
  ScreenModel model;
  model.TextCursor() = Cursor{3, 21, CursorShape::kNone};
  EXPECT_EQ(AfterLastFrame(model, "<show>", "<hide>"), "<hide>\x1b[25;1H\r\n");
  model.TextCursor().shape = CursorShape::kUnderline;
  EXPECT_EQ(AfterLastFrame(model, "<show>", "<hide>"), "<show>\x1b[25;1H\r\n");
}

// The terminal reading keys from a pipe under xterm's description, at 80 x 25.
class TerminalOnPipe {
 public:
  TerminalOnPipe() {
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    if (pipe(fds_) != 0) return;
    in_ = fdopen(fds_[0], "r");
    out_ = std::fopen("/dev/null", "w");
    terminal_.emplace(Terminal::Options{in_, out_, "xterm"});
  }
  ~TerminalOnPipe() {
    terminal_.reset();
    if (in_ != nullptr) std::fclose(in_);
    if (out_ != nullptr) std::fclose(out_);
    if (fds_[1] >= 0) close(fds_[1]);
    unsetenv("LINES");
    unsetenv("COLUMNS");
  }
  void Type(const std::string& bytes) {
    ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  Terminal& terminal() { return *terminal_; }

 private:
  int fds_[2] = {-1, -1};
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
  std::optional<Terminal> terminal_;
};

TEST(Terminal, AnEscFollowedAtOnceByAKeyIsThatKeyWithAlt) {
  TerminalOnPipe pipe_terminal;
  const struct {
    std::string typed;
    int code;
  } kCases[] = {
      {"\x1b"
       "d",
       kKeyExtended + 0x20},  // Alt-D
      {"\x1b"
       "Q",
       kKeyExtended + 0x10},  // Alt-Q
      {"\x1b"
       "1",
       kKeyExtended + 0x78},  // Alt-1
      {"\x1b!q", 'q'},        // a key the PC gives no Alt code is passed over
      {"\x1b", kKeyEsc},      // alone: Esc
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed.substr(1));
    pipe_terminal.Type(c.typed);
    EXPECT_EQ(pipe_terminal.terminal().ReadKey(), c.code);
  }
}

TEST(Terminal, AnEscBeforeAKeyOfASequenceIsAnEscAndThatKey) {
  // No terminal sends Alt with a cursor key as an Esc before the key's own sequence: keys
  // typed ahead (Esc, then Down) arrive so, and both are meant.
  TerminalOnPipe pipe_terminal;
  // (xterm's cursor keys; the letters after them keep a lost key from blocking the test.)
  pipe_terminal.Type("\x1bOB\x1b\x1bOB\x1b\x1bOAxyz");
  EXPECT_EQ(pipe_terminal.terminal().ReadKey(), kKeyDown);
  EXPECT_EQ(pipe_terminal.terminal().ReadKey(), kKeyEsc);
  EXPECT_EQ(pipe_terminal.terminal().ReadKey(), kKeyDown);
  EXPECT_EQ(pipe_terminal.terminal().ReadKey(), kKeyEsc);
  EXPECT_EQ(pipe_terminal.terminal().ReadKey(), kKeyUp);
  EXPECT_EQ(pipe_terminal.terminal().ReadKey(), 'x');
}

}  // namespace
}  // namespace installer::screen
