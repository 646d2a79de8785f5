// The installer's one interactive control: a framed vertical list of one-line items with a
// highlight bar, worked from the keyboard. `Choose` returns the number of the item chosen
// with Enter (1 = the top one) or 0 for Esc. The class is abstract: a derived class supplies
// the items through the first two virtual operations (AddItems calls AddItem once per item,
// and AddItem asks MakeItemText for the text of the next one).
//
// An item is shown up to its first semicolon; its hot letter is the first character of its
// full text that is not a space. Pressing a letter or digit moves the bar to the next item
// with that hot letter (exact case), cycling past the end; no other item with it gives the
// error beep. Items are always written in attribute 23; the bar recolours the highlighted
// row without rewriting it.
//
// Menus are made on the toolkit's heap and may come back null (MenuStartUp asks for null
// results), so the calling order is:
//
//   auto menu = tk.RunHeap().New<DriveMenu>(tk, letters);
//   if (!menu) ...;
//   menu->Build();
//   menu->SetGeometry(0, 0, 0, 0, 0, 0, 0, 0);
//   ChoiceMenu::SetCapsLock(tk, true);
//   menu->Draw();
//   ... captions above menu->TopRow() ...
//   const std::int16_t choice = menu->Choose();
//   menu.reset();  // blanks the menu's rectangle
//   ChoiceMenu::SetCapsLock(tk, false);
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "installer/screen/toolkit.h"

namespace installer::screen {

// The segment of this unit's run-time error locations (installer/runtime/runtime_error.h).
inline constexpr std::uint16_t kSegmentMenu = 0x0009;

inline constexpr int kMaxMenuItems = 40;
inline constexpr int kMaxVisibleRows = 20;

// Default attributes of SetGeometry.
inline constexpr std::uint8_t kDefaultBarColor = 113;   // blue on light grey
inline constexpr std::uint8_t kDefaultBarMono = 112;    // black on light grey
inline constexpr std::uint8_t kDefaultTextColor = 23;   // light grey on blue
inline constexpr std::uint8_t kDefaultTextMono = 7;     // light grey on black
inline constexpr std::uint8_t kDefaultFrameColor = 19;  // cyan on blue
// The attribute items are written in, whatever the display.
inline constexpr std::uint8_t kItemAttr = 23;

// The start-up of the menu module, once before the installer's main sequence: from then on a
// heap request that cannot be met yields null, and the text cursor is hidden.
void MenuStartUp(Toolkit& toolkit);

// S up to, not including, the first occurrence of c; all of S when c does not occur.
std::string TextBefore(std::string_view s, char c);

// The 1-based position of the first character of s that is not a space; for a text of
// spaces only, its length (0 for an empty text).
std::uint8_t FirstNonSpace(std::string_view s);

class ChoiceMenu {
 public:
  ChoiceMenu(const ChoiceMenu&) = delete;
  ChoiceMenu& operator=(const ChoiceMenu&) = delete;

  // Virtual operations, in slot order.
  // 1: adds the items, one AddItem each.
  virtual void AddItems() = 0;
  // 2: sets NewItem to the text of item number ItemCount + 1.
  virtual void MakeItemText() = 0;
  // 3 to 6: move the bar; Up and Down wrap around.
  virtual void MoveUp();
  virtual void MoveDown();
  virtual void MoveFirst();
  virtual void MoveLast();
  // 7: the number of the next item after the highlighted one whose hot letter is `key`,
  // cycling round; the highlighted item itself never matches; 0 when none.
  virtual std::uint16_t FindHotLetter(char key, const std::string& hot_letters);

  // Blanks the menu's rectangle, frame included, keeping its colours.
  virtual ~ChoiceMenu();

  // Keys Choose hands on: Left, Right, the space bar, and every key it does not handle.
  // Here they do nothing.
  virtual void OnLeft() {}
  virtual void OnRight() {}
  virtual void OnSpace() {}
  virtual void OnOtherKey() {}

  void Build();
  // Appends the item MakeItemText supplies. Adds nothing when its text cannot be stored
  // (no memory) or the menu already holds kMaxMenuItems items.
  void AddItem();
  // Places the menu and sets its colours. 0 in x, y or rows lets the menu choose; 0 in
  // bar_color selects the default attributes. Needs the items (after Build).
  void SetGeometry(std::uint8_t x, std::uint8_t y, std::uint8_t rows, std::uint8_t bar_color,
                   std::uint8_t bar_mono, std::uint8_t text_color, std::uint8_t text_mono,
                   std::uint8_t frame_color);
  // Frame, items, and the bar on the first item.
  void Draw();
  // Runs the key loop: the chosen item's number on Enter, 0 on Esc (and on Enter in a menu
  // that shows no item).
  std::int16_t Choose();
  std::uint8_t TopRow() const { return Top; }
  // The full text of item i (1 <= i <= ItemCount); empty for any other i.
  std::string ItemText(int i) const;

  // Sets or clears the keyboard's Caps Lock state. Uses no menu, so it can follow the
  // destructor.
  static void SetCapsLock(Toolkit& toolkit, bool on);

  // Drawing steps.
  void DrawFrame();
  // Blanks the inside of the frame and writes items first..last from the top row on, taking
  // their hot letters.
  void DrawItems(int first, int last);
  void ShowBar();
  void HideBar();

  // Fields, in declaration order (the item list is kept in Items).
  std::uint8_t ItemCount = 0;
  // Items[i - 1] is the text of the i-th item added; null past ItemCount.
  std::array<std::unique_ptr<std::string>, kMaxMenuItems> Items{};
  std::string NewItem;
  std::string HotLetters;
  std::uint8_t ItemWidth = 0;
  std::uint8_t CurrentRow = 0;
  std::uint8_t Left = 0;
  std::uint8_t Top = 0;
  std::uint8_t Right = 0;
  std::uint8_t Bottom = 0;
  std::uint8_t BarColor = 0;
  std::uint8_t BarMono = 0;
  std::uint8_t TextColor = 0;
  std::uint8_t TextMono = 0;
  std::uint8_t FrameColor = 0;
  std::uint8_t VisibleRows = 0;

 protected:
  // An empty menu; positions and attributes stay 0 until SetGeometry.
  explicit ChoiceMenu(Toolkit& toolkit) : toolkit_(toolkit) {}

  Toolkit& Tools() { return toolkit_; }

 private:
  // Moves the bar to `row`: hides it, moves the text cursor to the menu's left column there,
  // shows it.
  void MoveBarTo(int row);
  void ErrorBeep();

  Toolkit& toolkit_;
};

}  // namespace installer::screen
