// Turning what ncurses reads into the toolkit's key codes. ncurses decodes the terminal's
// escape sequences (keypad mode); this unit maps its key codes to PC codes through a fixed
// table, and teaches ncurses the modified keys (Shift, Alt, Ctrl with the cursor block and
// the function keys) that a terminal description may lack, such as Ctrl-F4 under
// TERM=screen, which arrives as ESC [1;5S. Sequences are the xterm forms that xterm, tmux,
// screen and most emulators send: CSI 1;m X for arrows, Home, End and F1..F4, CSI n;m ~ for
// the others, with m = 2 Shift, 3 Alt, 5 Ctrl.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace installer::screen {

struct KeySequence {
  std::string sequence;
  int code;  // the toolkit's key code
};

// The modified keys' sequences, each with the toolkit code it stands for.
const std::vector<KeySequence>& ModifiedKeySequences();

// The toolkit code of an ncurses key code (KEY_UP, KEY_F(4) ...) from the fixed table.
std::optional<int> CursesKeyCode(int curses_key);

// The toolkit code of a character read as text: controls and ASCII as they are, Delete as
// Backspace, anything else as its code page 437 byte when it has one.
std::optional<int> CharacterKeyCode(wchar_t ch);

// The PC code of a character key typed with Alt: 256 + the key's scan code for letters (Alt-D
// 288), 256 + 78h.. for the digit row (Alt-1 376), Alt-minus and Alt-equals; nothing for
// keys the PC gives no Alt code.
std::optional<int> AltCharacterKeyCode(wchar_t ch);

class KeyDecoder {
 public:
  // Sets the current ncurses screen's input up for decoding (keypad mode; Enter as CR, not
  // turned into LF) and learns its modified keys: the sequences the terminal description
  // names (kUP5 ...) and, for the sequences it does not know, definitions of our own with
  // define_key. Call once after newterm.
  void Start();

  // The toolkit code of what wget_wch returned (`function_key`: it returned KEY_CODE_YES);
  // nothing for keys the toolkit has no code for (KEY_RESIZE among them).
  std::optional<int> Decode(bool function_key, wint_t value) const;
  // The same for a key that came at once after an Esc: that key with Alt; nothing for a
  // key without an Alt code there (function keys bring their Alt forms in sequences).
  std::optional<int> DecodeWithAlt(bool function_key, wint_t value) const;

 private:
  std::map<int, int> learned_;  // ncurses key code -> toolkit code
};

}  // namespace installer::screen
