// The installer's key codes, as the keyboard operations report them: a character key gives
// its own code (Enter 13, Esc 27, space 32); an extended key gives 256 + its PC BIOS scan
// code. The cursor block (Home to Del, 327 to 339) grows by 80 with Alt, by 100 with Shift
// and by 120 with Ctrl. Function keys keep the BIOS scan codes of their plain, Shift, Ctrl
// and Alt forms. Mouse buttons would give 513 and up; a terminal sends none.
#pragma once

namespace installer::screen {

inline constexpr int kKeyExtended = 256;

inline constexpr int kKeyBackspace = 8;
inline constexpr int kKeyTab = 9;
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyEsc = 27;
inline constexpr int kKeySpace = 32;

inline constexpr int kKeyShiftTab = kKeyExtended + 0x0F;

inline constexpr int kKeyHome = kKeyExtended + 0x47;  // 327
inline constexpr int kKeyUp = kKeyExtended + 0x48;
inline constexpr int kKeyPgUp = kKeyExtended + 0x49;
inline constexpr int kKeyLeft = kKeyExtended + 0x4B;
inline constexpr int kKeyCenter = kKeyExtended + 0x4C;  // keypad 5
inline constexpr int kKeyRight = kKeyExtended + 0x4D;
inline constexpr int kKeyEnd = kKeyExtended + 0x4F;
inline constexpr int kKeyDown = kKeyExtended + 0x50;
inline constexpr int kKeyPgDn = kKeyExtended + 0x51;
inline constexpr int kKeyIns = kKeyExtended + 0x52;
inline constexpr int kKeyDel = kKeyExtended + 0x53;  // 339

// The cursor block's modified forms.
inline constexpr int kAltOffset = 80;
inline constexpr int kShiftOffset = 100;
inline constexpr int kCtrlOffset = 120;

constexpr bool IsCursorBlockKey(int code) { return code >= kKeyHome && code <= kKeyDel; }
constexpr int AltKey(int cursor_key) { return cursor_key + kAltOffset; }
constexpr int ShiftKey(int cursor_key) { return cursor_key + kShiftOffset; }
constexpr int CtrlKey(int cursor_key) { return cursor_key + kCtrlOffset; }

// Function keys F1 to F12 (n from 1) and their Shift, Ctrl and Alt forms.
constexpr int FunctionKey(int n) { return kKeyExtended + (n <= 10 ? 0x3A + n : 0x85 + n - 11); }
constexpr int ShiftFunctionKey(int n) {
  return kKeyExtended + (n <= 10 ? 0x53 + n : 0x87 + n - 11);
}
constexpr int CtrlFunctionKey(int n) { return kKeyExtended + (n <= 10 ? 0x5D + n : 0x89 + n - 11); }
constexpr int AltFunctionKey(int n) { return kKeyExtended + (n <= 10 ? 0x67 + n : 0x8B + n - 11); }

// Ctrl-F4 inserts the next disk of every floppy drive that has several (the drive table).
inline constexpr int kKeyCtrlF4 = CtrlFunctionKey(4);

inline constexpr int kKeyMouseFirst = 513;

}  // namespace installer::screen
