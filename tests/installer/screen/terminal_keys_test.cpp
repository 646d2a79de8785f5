/*
 * Checks how curses keys, characters and escape sequences become the PC key codes that the menus
 * use. The first tests call the mapping functions directly with table values. The last one sends
 * real bytes through a pipe into ncurses and passes what it reads to a KeyDecoder, once for each
 * of three terminal types, so that the tables and the terminal descriptions are tested together.
 */
#include "installer/screen/terminal_keys.h"

#include <curses.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "installer/screen/key_codes.h"

namespace installer::screen {
namespace {

TEST(TerminalKeys, CursesKeysMapToPcCodes) {
  // The codes are not one even run: F10 is 324 but F12 is 390. The keypad corners KEY_A1 and
  // KEY_C3 share the codes of Home and PgDn.
  const struct {
    int curses_key, code;
  } kCases[] = {
      {KEY_HOME, 327},  {KEY_UP, 328},      {KEY_PPAGE, 329}, {KEY_LEFT, 331},  {KEY_RIGHT, 333},
      {KEY_END, 335},   {KEY_DOWN, 336},    {KEY_NPAGE, 337}, {KEY_IC, 338},    {KEY_DC, 339},
      {KEY_ENTER, 13},  {KEY_BACKSPACE, 8}, {KEY_F(1), 315},  {KEY_F(10), 324}, {KEY_F(12), 390},
      {KEY_SLEFT, 431}, {KEY_SR, 428},      {KEY_SNEXT, 437}, {KEY_A1, 327},    {KEY_C3, 337},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.curses_key);
    EXPECT_EQ(CursesKeyCode(c.curses_key), c.code);
  }
  // These are events rather than keys, so they have no code and the caller has to cope with an
  // empty result.
  EXPECT_EQ(CursesKeyCode(KEY_RESIZE), std::nullopt);
  EXPECT_EQ(CursesKeyCode(KEY_MOUSE), std::nullopt);
}

TEST(TerminalKeys, CharactersArriveAsTheirCodePage437Codes) {
  // DEL, 0x7F, counts as Backspace, 8. The euro sign is not in code page 437 and so gives no code.
  const struct {
    wchar_t ch;
    std::optional<int> code;
  } kCases[] = {
      {L'a', 'a'}, {L'Z', 'Z'},  {L'\r', 13}, {L'\x1b', 27}, {L' ', 32},   {L'\t', 9},
      {0x7F, 8},   {L'\x03', 3}, {0, 259},    {L'ä', 0x84},  {L'ß', 0xE1}, {L'€', std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.ch));
    EXPECT_EQ(CharacterKeyCode(c.ch), c.code);
  }
}

TEST(TerminalKeys, ModifiedKeySequencesCoverTheCursorBlockAndFunctionKeys) {
  // The digit after the semicolon is the modifier, 2 for Shift, 3 for Alt and 5 for Ctrl; the rest
  // names the key. Thus 1;5A is Ctrl with Up.
  const struct {
    std::string sequence;
    int code;
  } kCases[] = {
      {"\x1b[1;5S", kKeyCtrlF4},           {"\x1b[1;5A", CtrlKey(kKeyUp)},
      {"\x1b[1;3H", AltKey(kKeyHome)},     {"\x1b[1;2F", ShiftKey(kKeyEnd)},
      {"\x1b[5;5~", CtrlKey(kKeyPgUp)},    {"\x1b[3;3~", AltKey(kKeyDel)},
      {"\x1b[1;2P", ShiftFunctionKey(1)},  {"\x1b[15;3~", AltFunctionKey(5)},
      {"\x1b[24;5~", CtrlFunctionKey(12)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.sequence.substr(1));
    // A sequence missing from the table leaves 0, which matches none of the expected codes.
    int found = 0;
    for (const KeySequence& k : ModifiedKeySequences()) {
      if (k.sequence == c.sequence) found = k.code;
    }
    EXPECT_EQ(found, c.code);
  }
}

TEST(TerminalKeys, AltWithALetterOrDigitHasThePcsCode) {
  // The numbers follow the key's place on the keyboard, not the alphabet: a is 0x1E and d, two
  // keys to its right, is 0x20.
  const struct {
    wchar_t ch;
    int code;
  } kCases[] = {
      {L'q', kKeyExtended + 0x10}, {L'P', kKeyExtended + 0x19}, {L'a', kKeyExtended + 0x1E},
      {L'd', kKeyExtended + 0x20}, {L'L', kKeyExtended + 0x26}, {L'z', kKeyExtended + 0x2C},
      {L'm', kKeyExtended + 0x32}, {L'1', kKeyExtended + 0x78}, {L'0', kKeyExtended + 0x81},
      {L'=', kKeyExtended + 0x83},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(static_cast<char>(c.ch));
    EXPECT_EQ(AltCharacterKeyCode(c.ch), c.code);
  }
  for (wchar_t ch : {L'!', L' ', L'\x1b', L'\xE4'}) EXPECT_FALSE(AltCharacterKeyCode(ch));
}

// ncurses reading from a pipe under a given terminal type, as it reads a terminal.
class CursesOnPipe {
 public:
  explicit CursesOnPipe(const char* term) {
    // Without a UTF-8 locale, ncurses would not join the two bytes of ä into one character. It has
    // to be set before the screen is created.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    // ncurses waits this many milliseconds after an Esc for the rest of a sequence, so a lone Esc
    // is reported quickly.
    set_escdelay(10);
    if (pipe(fds_) != 0) return;
    in_ = fdopen(fds_[0], "r");
    out_ = std::fopen("/dev/null", "w");
    screen_ = newterm(term, out_, in_);
    if (screen_ == nullptr) return;
    set_term(screen_);
    decoder_.Start();
  }
  ~CursesOnPipe() {
    // The screen still uses both streams, so it is ended before they are closed. Closing in_ also
    // closes the read end of the pipe, which leaves only the write end to close by hand.
    if (screen_ != nullptr) {
      endwin();
      delscreen(screen_);
    }
    if (in_ != nullptr) std::fclose(in_);
    if (out_ != nullptr) std::fclose(out_);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  bool ok() const { return screen_ != nullptr; }

  // Types `bytes` and returns the code of the first key they make.
  std::optional<int> Type(const std::string& bytes) {
    if (write(fds_[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      return std::nullopt;
    }
    wint_t value = 0;
    // The status says whether value is a curses key code or a character; the number alone cannot,
    // as the two ranges overlap.
    const int status = wget_wch(stdscr, &value);
    if (status == ERR) return std::nullopt;
    return decoder_.Decode(status == KEY_CODE_YES, value);
  }

 private:
  int fds_[2] = {-1, -1};
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
  SCREEN* screen_ = nullptr;
  KeyDecoder decoder_;
};

std::string Capability(const char* name) {
  const char* value = tigetstr(name);
  // tigetstr returns null for an absent capability and -1 for a name that is not a string
  // capability; both become an empty string. It reads the current terminal, so a screen must exist
  // first.
  return value == nullptr || value == reinterpret_cast<const char*>(-1) ? "" : value;
}

TEST(KeyDecoder, DecodesWhatTheTerminalTypesSendIncludingCtrlF4UnderScreen) {
  for (const char* term : {"screen", "xterm", "tmux-256color"}) {
    SCOPED_TRACE(term);
    CursesOnPipe curses(term);
    ASSERT_TRUE(curses.ok());
    const struct {
      std::string bytes;
      int code;
    } kCases[] = {
        {Capability("kcuu1"), kKeyUp},
        {Capability("khome"), kKeyHome},
        {Capability("knp"), kKeyPgDn},
        {Capability("kf1"), FunctionKey(1)},
        {Capability("kf4"), FunctionKey(4)},
        {"\x1b[1;5S", kKeyCtrlF4},
        {"\x1b[1;5A", CtrlKey(kKeyUp)},
        {"\x1b[1;2B", ShiftKey(kKeyDown)},
        {"\x1b[6;3~", AltKey(kKeyPgDn)},
        {"\x1b[24;5~", CtrlFunctionKey(12)},
        {"\r", kKeyEnter},
        {"\x7f", kKeyBackspace},
        {"q", 'q'},
        {"\xC3\xA4", 0x84},  // ä
        {"\x1b", kKeyEsc},   // alone: Esc after the short delay
    };
    for (const auto& c : kCases) {
      SCOPED_TRACE(c.bytes.size() > 1 ? c.bytes.substr(1) : c.bytes);
      // With no bytes written, the read in Type would wait forever, because the pipe's write end
      // stays open.
      ASSERT_FALSE(c.bytes.empty());
      EXPECT_EQ(curses.Type(c.bytes), c.code);
    }
  }
}

}  // namespace
}  // namespace installer::screen
