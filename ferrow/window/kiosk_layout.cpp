// All lengths are written for 800 x 480 and multiplied by the scale once, in Px.
#include "ferrow/window/kiosk_layout.h"

#include <algorithm>
#include <cmath>

namespace ferrow {
namespace {

constexpr int kBandPixels = 104;  // the clock's band across the top
constexpr double kClockShareOfBand = 0.62;
constexpr int kMarginPixels = 14;
constexpr int kGapPixels = 8;
constexpr int kLabelPixels = 20;
constexpr int kNumberPixels = 34;
constexpr int kLineSpacing = 130;  // a text line's height, in percent of its font's size
constexpr int kInstructionPixels = 17;

}  // namespace

double KioskScale(QSize screen) {
  return std::min(screen.width() / static_cast<double>(kKioskBaseScreen.width()),
                  screen.height() / static_cast<double>(kKioskBaseScreen.height()));
}

KioskLayout LayOutKioskScreen(QSize screen) {
  KioskLayout k;
  k.scale = KioskScale(screen);
  const auto px = [&](int pixels) { return static_cast<int>(std::lround(pixels * k.scale)); };
  const auto line = [&](int font) { return font * kLineSpacing / 100; };
  const int margin = px(kMarginPixels);
  const int gap = px(kGapPixels);
  k.key = px(kKioskKeyPixels);
  k.touch = px(kKioskTouchPixels);
  k.gap = gap;
  k.clock_font = px(kBandPixels * 62 / 100 * 85 / 100);
  k.date_font = px(kBandPixels * 22 / 100 * 8 / 10);
  k.label_font = px(kLabelPixels);
  k.number_font = px(kNumberPixels);
  k.status_font = px(kKioskStatusPixels);
  k.instruction_font = px(kInstructionPixels);
  k.key_font = px(kKioskStatusPixels);

  const int band = px(kBandPixels);
  const int clock_height = static_cast<int>(band * kClockShareOfBand);
  k.clock = QRect(0, 0, screen.width(), clock_height);
  k.date = QRect(0, clock_height, screen.width(), band - clock_height);

  // The keypad at the right, as high up as the band allows.
  const int pad_width = kKeypadColumns * k.key + (kKeypadColumns - 1) * gap;
  const int pad_left = screen.width() - margin - pad_width;
  const int top = band + margin;
  for (int i = 0; i < kKeypadKeys; ++i) {
    const int row = i / kKeypadColumns;
    const int column = i % kKeypadColumns;
    k.keys[static_cast<std::size_t>(i)] =
        QRect(pad_left + column * (k.key + gap), top + row * (k.key + gap), k.key, k.key);
  }

  // The left column, top down; its buttons sit on the bottom margin.
  const int left = margin;
  const int width = pad_left - 2 * margin;
  int y = top;
  const auto next = [&](QRect& place, int height) {
    place = QRect(left, y, width, height);
    y += height;
  };
  next(k.number_label, line(k.label_font));
  next(k.number, line(k.number_font) + gap);
  y += gap;
  for (QRect& status : k.status) next(status, line(k.status_font));
  next(k.hours, line(k.status_font));
  const int buttons_top = screen.height() - margin - k.key;
  k.instructions = QRect(left, y, width, std::max(0, buttons_top - gap - y));
  const int button_width = (width - gap) / 2;
  k.cancel = QRect(left, buttons_top, button_width, k.key);
  k.help = QRect(left + button_width + gap, buttons_top, button_width, k.key);
  return k;
}

}  // namespace ferrow
