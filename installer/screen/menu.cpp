// The menu's placement, drawing and key loop. Choose looks each key code up in one table of
// code ranges and actions; codes in no range go to OnOtherKey.
#include "installer/screen/menu.h"

#include <algorithm>

namespace installer::screen {
namespace {

// Centring: the frame's rows and columns of an 80 x 25 screen.
constexpr int kCentreRowSpan = 26;
constexpr int kCentreColumnSpan = 82;
// A given top row is kept only while the frame's bottom line stays above row 23.
constexpr int kLowestBottomRow = 23;

// PgUp and PgDn map to kNothing rather than kOther, so they are swallowed and never reach
// OnOtherKey.
enum class KeyAction {
  kChoose,
  kCancel,
  kUp,
  kDown,
  kFirst,
  kLast,
  kNothing,
  kLeft,
  kRight,
  kSpace,
  kHotLetter,
  kOther,
};

// Both ends belong to the range, so a single key has first equal to last.
struct KeyBinding {
  int first, last;  // a range of key codes
  KeyAction action;
};

constexpr KeyBinding kKeyTable[] = {
    {kKeyEnter, kKeyEnter, KeyAction::kChoose}, {kKeyEsc, kKeyEsc, KeyAction::kCancel},
    {kKeyUp, kKeyUp, KeyAction::kUp},           {kKeyDown, kKeyDown, KeyAction::kDown},
    {kKeyHome, kKeyHome, KeyAction::kFirst},    {kKeyEnd, kKeyEnd, KeyAction::kLast},
    {kKeyPgUp, kKeyPgUp, KeyAction::kNothing},  {kKeyPgDn, kKeyPgDn, KeyAction::kNothing},
    {kKeyLeft, kKeyLeft, KeyAction::kLeft},     {kKeyRight, kKeyRight, KeyAction::kRight},
    {kKeySpace, kKeySpace, KeyAction::kSpace},  {'0', '9', KeyAction::kHotLetter},
    {'A', 'Z', KeyAction::kHotLetter},          {'a', 'z', KeyAction::kHotLetter},
};

// The first range holding the code wins, so a new entry that overlaps an earlier one only gets the
// codes the earlier one leaves.
KeyAction ActionOf(int code) {
  for (const KeyBinding& binding : kKeyTable) {
    if (code >= binding.first && code <= binding.last) return binding.action;
  }
  return KeyAction::kOther;
}

// The error beep: two short low tones.
struct BeepStep {
  int tone_hz;  // 0: stop the tone
  int pause_ms;
};
constexpr int kBeepHz = 50;
// The last step must be a stop, because nothing after the loop in ErrorBeep silences the tone.
constexpr BeepStep kErrorBeep[] = {{kBeepHz, 100}, {0, 50}, {kBeepHz, 100}, {0, 50}};

}  // namespace

void MenuStartUp(Toolkit& toolkit) {
  // AddItem's null test depends on this setting.
  toolkit.RunHeap().SetNullResults(true);
  toolkit.HideCursor();
}

// When c is missing, find gives npos and the minimum turns that into the full length.
std::string TextBefore(std::string_view s, char c) {
  return StoreText(s.substr(0, std::min(s.find(c), s.size())));
}

std::uint8_t FirstNonSpace(std::string_view s) {
  const std::string stored = StoreText(s);
  // The search result counts from 0, hence the 1 added: "  C  " is found at 2 and gives 3.
  const std::size_t found = stored.find_first_not_of(' ');
  return static_cast<std::uint8_t>(found == std::string::npos ? stored.size() : found + 1);
}

// Uses the coordinates SetGeometry set last, and needs the toolkit to be still alive, since the
// menu holds only a reference to it.
ChoiceMenu::~ChoiceMenu() { toolkit_.BlankBlock(Left, Top, Right, Bottom); }

void ChoiceMenu::Build() { AddItems(); }

void ChoiceMenu::AddItem() {
  if (ItemCount >= kMaxMenuItems) return;
  // ItemCount still excludes the new item here, so MakeItemText can use it as a 0-based index.
  MakeItemText();
  const std::string text = StoreText(NewItem);
  auto stored = toolkit_.RunHeap().New<std::string>(text);
  // A refused item leaves ItemCount and ItemWidth alone, so the next AddItem call asks for the
  // same item's text again and Items has no gaps.
  if (!stored) return;
  ItemWidth = std::max(ItemWidth, static_cast<std::uint8_t>(text.size()));
  Items[ItemCount] = std::move(stored);
  ++ItemCount;
}

void ChoiceMenu::SetGeometry(std::uint8_t x, std::uint8_t y, std::uint8_t rows,
                             std::uint8_t bar_color, std::uint8_t bar_mono, std::uint8_t text_color,
                             std::uint8_t text_mono, std::uint8_t frame_color) {
  // A given row count can only shrink the menu: 30 items show 20 rows, or 10 when rows is 10.
  // Items beyond that are neither drawn nor reachable by the bar.
  int visible = std::min<int>(ItemCount, kMaxVisibleRows);
  if (rows > 0) visible = std::min<int>(visible, rows);
  VisibleRows = static_cast<std::uint8_t>(visible);

  // With y = 5, 17 rows give 22 and the top is kept; 18 rows give 23, so the menu is centred at
  // (26 - 18) / 2 = 4.
  const bool keep_top = y > 0 && y + visible < kLowestBottomRow;
  Top = static_cast<std::uint8_t>(keep_top ? y : (kCentreRowSpan - visible) / 2);

  int left = x;
  if (x == 0) {
    left = (kCentreColumnSpan - ItemWidth) / 2;
    // The frame adds two columns, so an even width needs one step left to be centred: width 10
    // gives 36, then 35, and Right becomes 46, leaving 34 columns free on each side.
    if (ItemWidth % 2 == 0) --left;
  }
  Left = static_cast<std::uint8_t>(left);

  Bottom = static_cast<std::uint8_t>(Top + VisibleRows + 1);
  Right = static_cast<std::uint8_t>(Left + ItemWidth + 1);
  CurrentRow = Top;

  // A zero bar_color replaces all five attributes; the other colour arguments are then ignored.
  if (bar_color == 0) {
    BarColor = kDefaultBarColor;
    BarMono = kDefaultBarMono;
    TextColor = kDefaultTextColor;
    TextMono = kDefaultTextMono;
    FrameColor = kDefaultFrameColor;
  } else {
    BarColor = bar_color;
    BarMono = bar_mono;
    TextColor = text_color;
    TextMono = text_mono;
    FrameColor = frame_color;
  }
}

void ChoiceMenu::Draw() {
  DrawFrame();
  DrawItems(1, VisibleRows);
  // DrawItems leaves CurrentRow on the last row it wrote, so it is set back to the first item
  // before the bar is shown.
  CurrentRow = static_cast<std::uint8_t>(Top + 1);
  ShowBar();
}

void ChoiceMenu::DrawFrame() {
  toolkit_.FrameBox(Left, Top, Right, Bottom, FrameColor, kSingleLineBox);
}

// CurrentRow serves as the writing position here. Hot letters are gathered one per row, so
// position 1 in HotLetters is row Top + 1, which FindHotLetter and Choose rely on. The '\0' of an
// empty item keeps later letters in step with their rows.
void ChoiceMenu::DrawItems(int first, int last) {
  toolkit_.BlankBlock(Left + 1, Top + 1, Right - 1, Bottom - 1);
  CurrentRow = Top;
  std::string letters;
  for (int i = first; i <= last; ++i) {
    const std::string text = ItemText(i);
    toolkit_.PutText(Left + 1, CurrentRow + 1, kItemAttr, TextBefore(text, ';'));
    // An empty item (which callers must not add) gets a hot letter no key gives.
    const std::uint8_t position = FirstNonSpace(text);
    letters += position > 0 ? text[position - 1] : '\0';
    ++CurrentRow;
  }
  HotLetters = StoreText(letters);
}

void ChoiceMenu::ShowBar() {
  const std::uint8_t attr = toolkit_.IsColorDisplay() ? BarColor : BarMono;
  toolkit_.ColorBlock(Left + 1, CurrentRow, Left + ItemWidth, CurrentRow, attr);
}

// The row takes TextColor or TextMono, not kItemAttr; with the default colours on a colour display
// both are 23.
void ChoiceMenu::HideBar() {
  const std::uint8_t attr = toolkit_.IsColorDisplay() ? TextColor : TextMono;
  toolkit_.ColorBlock(Left + 1, CurrentRow, Left + ItemWidth, CurrentRow, attr);
}

void ChoiceMenu::MoveBarTo(int row) {
  // Must come before CurrentRow changes, because HideBar recolours the row CurrentRow names.
  HideBar();
  CurrentRow = static_cast<std::uint8_t>(row);
  toolkit_.MoveCursor(Left, CurrentRow);
  ShowBar();
}

// Item rows run from Top + 1 to Bottom - 1. With Top 12 and Bottom 15, going up from row 13 lands
// on 14.
void ChoiceMenu::MoveUp() { MoveBarTo(CurrentRow > Top + 1 ? CurrentRow - 1 : Bottom - 1); }

void ChoiceMenu::MoveDown() { MoveBarTo(CurrentRow < Bottom - 1 ? CurrentRow + 1 : Top + 1); }

void ChoiceMenu::MoveFirst() { MoveBarTo(Top + 1); }

void ChoiceMenu::MoveLast() { MoveBarTo(Bottom - 1); }

// Searches below the bar first, then from the top down to the row above it. With letters "ABA",
// key 'A' gives 3 from row 1 and 1 from row 3, while 'B' from row 2 gives 0.
std::uint16_t ChoiceMenu::FindHotLetter(char key, const std::string& hot_letters) {
  const int current = CurrentRow - Top;
  const int length = static_cast<int>(hot_letters.size());
  auto matches = [&](int position) { return hot_letters[position - 1] == key; };
  for (int position = current + 1; position <= length; ++position) {
    if (matches(position)) return static_cast<std::uint16_t>(position);
  }
  // The minimum keeps the index inside hot_letters even if the bar stands past its end.
  for (int position = 1; position <= std::min(current - 1, length); ++position) {
    if (matches(position)) return static_cast<std::uint16_t>(position);
  }
  return 0;
}

// Only Enter and Esc end the loop; after an overridden key handler returns, it waits for the next
// key.
std::int16_t ChoiceMenu::Choose() {
  for (;;) {
    toolkit_.WaitForKey();
    const int code = toolkit_.LastKey();
    switch (ActionOf(code)) {
      case KeyAction::kChoose:
        // A menu that shows no item (all its items refused by the heap) has none to give.
        if (VisibleRows == 0) return 0;
        return static_cast<std::int16_t>(CurrentRow - Top);
      case KeyAction::kCancel:
        return 0;
      case KeyAction::kUp:
        MoveUp();
        break;
      case KeyAction::kDown:
        MoveDown();
        break;
      case KeyAction::kFirst:
        MoveFirst();
        break;
      case KeyAction::kLast:
        MoveLast();
        break;
      case KeyAction::kNothing:
        break;
      case KeyAction::kLeft:
        OnLeft();
        break;
      case KeyAction::kRight:
        OnRight();
        break;
      case KeyAction::kSpace:
        OnSpace();
        break;
      case KeyAction::kHotLetter:
        // A hot letter only moves the bar; Enter is still needed to choose. Unlike MoveBarTo, this
        // path leaves the text cursor where it was.
        if (const std::uint16_t n = FindHotLetter(static_cast<char>(code), HotLetters); n > 0) {
          HideBar();
          CurrentRow = static_cast<std::uint8_t>(Top + n);
          ShowBar();
        } else {
          ErrorBeep();
        }
        break;
      case KeyAction::kOther:
        OnOtherKey();
        break;
    }
  }
}

std::string ChoiceMenu::ItemText(int i) const {
  if (i < 1 || i > ItemCount) return {};
  // Not null, because AddItem stores the text before it counts the item.
  return *Items[i - 1];
}

void ChoiceMenu::SetCapsLock(Toolkit& toolkit, bool on) { toolkit.SetCapsLock(on); }

void ChoiceMenu::ErrorBeep() {
  // Runs to the end, 300 ms of pauses in all, before Choose waits for another key.
  for (const BeepStep& step : kErrorBeep) {
    if (step.tone_hz > 0) {
      toolkit_.StartTone(step.tone_hz);
    } else {
      toolkit_.StopTone();
    }
    toolkit_.Pause(step.pause_ms);
  }
}

}  // namespace installer::screen
