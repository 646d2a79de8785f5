/*
 * Builds the key buttons, wires their clicks to the field and marks each with a property, by which
 * the window's input filter lets them through during a punch.
 */
#include "ferrow/window/keypad.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVariant>

namespace ferrow {
namespace {

constexpr char kEraseText[] = "Erase";

QPushButton* MakeKey(QWidget& parent, const QString& text, const QString& name) {
  auto* key = new QPushButton(text, &parent);
  key->setObjectName(name);
  key->setProperty(kKeypadKeyProperty, true);
  key->setFocusPolicy(Qt::NoFocus);
  // A push button in a dialog is auto-default otherwise, and Enter could then press a key.
  key->setAutoDefault(false);
  key->setDefault(false);
  return key;
}

}  // namespace

Keypad::Keypad(QWidget& parent, QLineEdit& field) {
  for (int digit = 0; digit < 10; ++digit) {
    const QString text = QString::number(digit);
    QPushButton* key = MakeKey(parent, text, QStringLiteral("key") + text);
    // insert() goes through the field's validator, as a typed key does.
    QObject::connect(key, &QPushButton::clicked, &field, [&field, text] { field.insert(text); });
    digits_[static_cast<std::size_t>(digit)] = key;
  }
  erase_ = MakeKey(parent, QString::fromLatin1(kEraseText), QStringLiteral("keyErase"));
  QObject::connect(erase_, &QPushButton::clicked, &field, [&field] {
    // Drops any selection too, so that backspace takes just the last character: 123 becomes 12.
    field.end(false);
    field.backspace();
  });
}

std::array<QPushButton*, 12> Keypad::InReadingOrder(QPushButton* ok) const {
  // Erase must stay at index 9: LayOutKiosk shrinks the text of the key at 12 - 3.
  return {digits_[1], digits_[2], digits_[3], digits_[4], digits_[5], digits_[6],
          digits_[7], digits_[8], digits_[9], erase_,     digits_[0], ok};
}

bool Keypad::IsKey(const QObject* object) {
  return object && object->property(kKeypadKeyProperty).toBool();
}

}  // namespace ferrow
