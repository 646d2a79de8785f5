// The key tables: ncurses key codes, characters and modified-key sequences to PC codes.
#include "installer/screen/terminal_keys.h"

#include <curses.h>

#include <array>

#include "common/cp437.h"
#include "installer/screen/key_codes.h"

namespace installer::screen {
namespace {

// Keys we define ourselves get ncurses key codes from here up, far above the codes ncurses
// gives the extended capabilities of a terminal description.
constexpr int kFirstOwnKeyCode = 0x4000;
constexpr int kDelete = 127;

struct CursesKey {
  int curses_key, code;
};

constexpr std::array kCursesKeys{
    CursesKey{KEY_HOME, kKeyHome},
    CursesKey{KEY_UP, kKeyUp},
    CursesKey{KEY_PPAGE, kKeyPgUp},
    CursesKey{KEY_LEFT, kKeyLeft},
    CursesKey{KEY_B2, kKeyCenter},
    CursesKey{KEY_RIGHT, kKeyRight},
    CursesKey{KEY_END, kKeyEnd},
    CursesKey{KEY_DOWN, kKeyDown},
    CursesKey{KEY_NPAGE, kKeyPgDn},
    CursesKey{KEY_IC, kKeyIns},
    CursesKey{KEY_DC, kKeyDel},
    CursesKey{KEY_A1, kKeyHome},
    CursesKey{KEY_A3, kKeyPgUp},
    CursesKey{KEY_C1, kKeyEnd},
    CursesKey{KEY_C3, kKeyPgDn},
    CursesKey{KEY_ENTER, kKeyEnter},
    CursesKey{KEY_BACKSPACE, kKeyBackspace},
    CursesKey{KEY_BTAB, kKeyShiftTab},
    CursesKey{KEY_SHOME, ShiftKey(kKeyHome)},
    CursesKey{KEY_SR, ShiftKey(kKeyUp)},
    CursesKey{KEY_SPREVIOUS, ShiftKey(kKeyPgUp)},
    CursesKey{KEY_SLEFT, ShiftKey(kKeyLeft)},
    CursesKey{KEY_SRIGHT, ShiftKey(kKeyRight)},
    CursesKey{KEY_SEND, ShiftKey(kKeyEnd)},
    CursesKey{KEY_SF, ShiftKey(kKeyDown)},
    CursesKey{KEY_SNEXT, ShiftKey(kKeyPgDn)},
    CursesKey{KEY_SIC, ShiftKey(kKeyIns)},
    CursesKey{KEY_SDC, ShiftKey(kKeyDel)},
};

struct Modifier {
  int parameter;       // xterm's modifier parameter
  const char* suffix;  // terminfo's suffix for the extended key names
  int (*cursor_key)(int);
  int (*function_key)(int);
};

constexpr std::array kModifiers{
    Modifier{2, "2", ShiftKey, ShiftFunctionKey},
    Modifier{3, "3", AltKey, AltFunctionKey},
    Modifier{5, "5", CtrlKey, CtrlFunctionKey},
};

// The cursor block: its xterm final character or tilde number, and its terminfo name.
struct BlockKey {
  char final;  // 0: a tilde key
  int number;
  const char* name;
  int code;
};

constexpr std::array kBlockKeys{
    BlockKey{'A', 1, "kUP", kKeyUp},     BlockKey{'B', 1, "kDN", kKeyDown},
    BlockKey{'C', 1, "kRIT", kKeyRight}, BlockKey{'D', 1, "kLFT", kKeyLeft},
    BlockKey{'H', 1, "kHOM", kKeyHome},  BlockKey{'F', 1, "kEND", kKeyEnd},
    BlockKey{'~', 2, "kIC", kKeyIns},    BlockKey{'~', 3, "kDC", kKeyDel},
    BlockKey{'~', 5, "kPRV", kKeyPgUp},  BlockKey{'~', 6, "kNXT", kKeyPgDn},
};

// F1..F12 as xterm sends them with a modifier: CSI 1;m P..S, then CSI n;m ~.
struct FunctionKeySequence {
  char final;
  int number;
};
constexpr std::array<FunctionKeySequence, 12> kFunctionKeys{{{'P', 1},
                                                             {'Q', 1},
                                                             {'R', 1},
                                                             {'S', 1},
                                                             {'~', 15},
                                                             {'~', 17},
                                                             {'~', 18},
                                                             {'~', 19},
                                                             {'~', 20},
                                                             {'~', 21},
                                                             {'~', 23},
                                                             {'~', 24}}};

// The letters by the PC's scan codes: the three rows of the keyboard from 10h, 1Eh, 2Ch.
struct LetterRow {
  const char* letters;
  int first_scan_code;
};
constexpr std::array kLetterRows{LetterRow{"QWERTYUIOP", 0x10}, LetterRow{"ASDFGHJKL", 0x1E},
                                 LetterRow{"ZXCVBNM", 0x2C}};
// Alt with the digit row, minus and equals: 78h to 83h.
constexpr const char* kAltDigitRow = "1234567890-=";
constexpr int kAltDigitRowFirst = 0x78;

std::string XtermSequence(int number, int modifier, char final) {
  return "\x1b[" + std::to_string(number) + ";" + std::to_string(modifier) + final;
}

std::vector<KeySequence> MakeModifiedKeySequences() {
  std::vector<KeySequence> out;
  for (const Modifier& m : kModifiers) {
    for (const BlockKey& k : kBlockKeys) {
      out.push_back({XtermSequence(k.number, m.parameter, k.final), m.cursor_key(k.code)});
    }
    for (int n = 1; n <= 12; ++n) {
      const FunctionKeySequence& f = kFunctionKeys[n - 1];
      out.push_back({XtermSequence(f.number, m.parameter, f.final), m.function_key(n)});
    }
  }
  return out;
}

}  // namespace

const std::vector<KeySequence>& ModifiedKeySequences() {
  static const std::vector<KeySequence> kSequences = MakeModifiedKeySequences();
  return kSequences;
}

std::optional<int> CursesKeyCode(int curses_key) {
  for (const CursesKey& k : kCursesKeys) {
    if (k.curses_key == curses_key) return k.code;
  }
  if (curses_key >= KEY_F(1) && curses_key <= KEY_F(12)) {
    return FunctionKey(curses_key - KEY_F0);
  }
  return std::nullopt;
}

std::optional<int> CharacterKeyCode(wchar_t ch) {
  if (ch == kDelete) return kKeyBackspace;
  if (ch == 0) return kKeyExtended + 3;  // Ctrl-@, as the PC keyboard gives it
  if (ch > 0 && ch < 128) return static_cast<int>(ch);
  if (auto byte = cp437::FromUnicode(static_cast<char32_t>(ch))) return *byte;
  return std::nullopt;
}

std::optional<int> AltCharacterKeyCode(wchar_t ch) {
  if (ch >= 'a' && ch <= 'z') ch = ch - 'a' + 'A';
  for (const LetterRow& row : kLetterRows) {
    for (int i = 0; row.letters[i] != '\0'; ++i) {
      if (row.letters[i] == ch) return kKeyExtended + row.first_scan_code + i;
    }
  }
  for (int i = 0; kAltDigitRow[i] != '\0'; ++i) {
    if (kAltDigitRow[i] == ch) return kKeyExtended + kAltDigitRowFirst + i;
  }
  return std::nullopt;
}

void KeyDecoder::Start() {
  keypad(stdscr, TRUE);
  nonl();
  // What the terminal description itself names (kUP5, kDC3 ...).
  for (const Modifier& m : kModifiers) {
    for (const BlockKey& k : kBlockKeys) {
      const std::string name = std::string(k.name) + m.suffix;
      const char* sequence = tigetstr(name.c_str());
      // tigetstr answers (char*)-1 for a name that is not a string capability.
      // NOLINTNEXTLINE(performance-no-int-to-ptr)
      if (sequence == nullptr || sequence == reinterpret_cast<char*>(-1)) continue;
      const int curses_key = key_defined(sequence);
      if (curses_key > 0) learned_.emplace(curses_key, m.cursor_key(k.code));
    }
  }
  // The xterm forms: known ones are mapped, unknown ones defined.
  int next = kFirstOwnKeyCode;
  for (const KeySequence& k : ModifiedKeySequences()) {
    const int curses_key = key_defined(k.sequence.c_str());
    if (curses_key > 0) {
      learned_.emplace(curses_key, k.code);
    } else if (curses_key == 0 && define_key(k.sequence.c_str(), next) == OK) {
      learned_.emplace(next++, k.code);
    }
  }
}

std::optional<int> KeyDecoder::Decode(bool function_key, wint_t value) const {
  if (!function_key) return CharacterKeyCode(static_cast<wchar_t>(value));
  const int curses_key = static_cast<int>(value);
  if (auto it = learned_.find(curses_key); it != learned_.end()) return it->second;
  return CursesKeyCode(curses_key);
}

std::optional<int> KeyDecoder::DecodeWithAlt(bool function_key, wint_t value) const {
  // Terminals send Alt with the cursor block and the function keys as sequences of their
  // own (learned in Start); after an Esc only characters are Alt codes.
  if (function_key) return std::nullopt;
  return AltCharacterKeyCode(static_cast<wchar_t>(value));
}

}  // namespace installer::screen
