// The kiosk's on-screen keypad: the digits 0 to 9 and Erase, buttons that type into the number
// field as the keyboard does (a finger's touch arrives as a click). They take no focus, so the
// field keeps the keyboard and a badge reader. The keypad's OK is the window's own OK button,
// which the kiosk places in the keypad's last cell.
#pragma once

#include <QString>
#include <array>

class QLineEdit;
class QObject;
class QPushButton;
class QWidget;

namespace ferrow {

// The dynamic property that marks a keypad key (its text is what it types, or Erase).
inline constexpr char kKeypadKeyProperty[] = "keypadKey";

class Keypad {
 public:
  // The keys, children of `parent`, typing into `field`; named key0 .. key9 and keyErase.
  Keypad(QWidget& parent, QLineEdit& field);

  // The keys in the keypad's reading order (1 2 3 / 4 5 6 / 7 8 9 / Erase 0), and the OK
  // button as the twelfth.
  std::array<QPushButton*, 12> InReadingOrder(QPushButton* ok) const;

  static bool IsKey(const QObject* object);

 private:
  std::array<QPushButton*, 10> digits_{};
  QPushButton* erase_ = nullptr;
};

}  // namespace ferrow
