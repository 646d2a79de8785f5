// Where the kiosk puts its parts on a screen: a band with the clock across the top; below it on
// the left the number field, the status lines, the instruction and the Cancel and HELP buttons;
// on the right the keypad (1 2 3 / 4 5 6 / 7 8 9 / Erase 0 OK). Every size is the one chosen for
// an 800 x 480 screen times the screen's scale, so a larger screen shows the same picture
// larger: keys of at least 64 x 64 pixels and status text of at least 28 pixels at 800 x 480.
#pragma once

#include <QRect>
#include <QSize>
#include <array>

namespace ferrow {

// The screen every kiosk size below is given for; a screen's scale is how many times larger it
// is in the direction that fills first.
inline constexpr QSize kKioskBaseScreen{800, 480};
double KioskScale(QSize screen);

// The sizes at 800 x 480, in pixels.
inline constexpr int kKioskKeyPixels = 72;     // a key's side (and a button's height)
inline constexpr int kKioskStatusPixels = 28;  // the status lines' font
inline constexpr int kKioskTouchPixels = 64;   // the least a finger hits reliably

// The keypad's keys, in reading order; the last is the OK key.
inline constexpr int kKeypadKeys = 12;
inline constexpr int kKeypadColumns = 3;

struct KioskLayout {
  double scale = 1;
  QRect clock, date;
  QRect number_label, number;
  std::array<QRect, 3> status;
  QRect hours;  // the employee's hours after a clock-out
  QRect instructions;
  QRect cancel, help;
  std::array<QRect, kKeypadKeys> keys;
  // Font pixel sizes.
  int clock_font = 0, date_font = 0, label_font = 0, number_font = 0, status_font = 0,
      instruction_font = 0, key_font = 0;
  int key = 0;    // a key's side, and the height of the kiosk's buttons
  int touch = 0;  // the least height of anything a finger must hit (64 at 800 x 480)
  int gap = 0;    // between keys, and around the chooser's parts
};

KioskLayout LayOutKioskScreen(QSize screen);

}  // namespace ferrow
