// The toolkit's drawing rules, console state and key loop over the screen model.
#include "installer/screen/toolkit.h"

#include <algorithm>
#include <array>
#include <utility>

namespace installer::screen {
namespace {

// Code page 437 box characters, in the order of BoxChars' fields.
struct BoxChars {
  std::uint8_t top_left, horizontal, top_right, vertical, bottom_left, bottom_right;
};
constexpr BoxChars kSingleLine{0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9};
constexpr BoxChars kDoubleLine{0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC};
// Styles without lines of their own get a border of spaces.
constexpr BoxChars kNoLine{' ', ' ', ' ', ' ', ' ', ' '};

const BoxChars& StyleChars(int style) {
  switch (style) {
    case kSingleLineBox:
      return kSingleLine;
    case kDoubleLineBox:
      return kDoubleLine;
    default:
      return kNoLine;
  }
}

// The limit is applied while the length is still a size_t, so the cast to int stays in range: 300
// characters count as 255.
int TextLength(std::string_view text) { return static_cast<int>(std::min(text.size(), kMaxText)); }

}  // namespace

std::string StoreText(std::string_view text) {
  return std::string(text.substr(0, std::min(text.size(), kMaxText)));
}

ScreenExit NoRoomForScreen() {
  return ScreenExit(0, "totFAST error: Not enough memory to initialize screen");
}

Toolkit::Toolkit(ScreenBackend& backend, waiting::Waiter& waiter)
    : backend_(backend), waiter_(waiter) {}

// Clips to 80 x 25 but passes `f` the real column and row, so callers can work out offsets from
// their own unclipped corner. A rectangle with x2 < x1 or y2 < y1 visits nothing, yet the model
// still counts as changed.
template <typename F>
void Toolkit::ForEachCell(int x1, int y1, int x2, int y2, F&& f) {
  dirty_ = true;
  for (int row = std::max(y1, 1); row <= std::min(y2, kRows); ++row) {
    for (int col = std::max(x1, 1); col <= std::min(x2, kColumns); ++col) {
      f(col, row, model_.At(col, row));
    }
  }
}

void Toolkit::PutText(int col, int row, std::uint8_t attr, std::string_view text) {
  const int length = TextLength(text);
  // Text that starts left of the screen loses its beginning: "HELLO" at column -1 shows from
  // column 1 with text[2], the first 'L'.
  ForEachCell(col, row, col + length - 1, row, [&](int c, int, Cell& cell) {
    cell.ch = static_cast<std::uint8_t>(text[c - col]);
    // Attribute 0 means "keep the cell's colours", so black on black cannot be written this way.
    if (attr != 0) cell.attr = attr;
  });
}

void Toolkit::CenterText(int row, std::uint8_t attr, std::string_view text) {
  // Ten characters start at (80 - 10) / 2 + 1 = 36. A text longer than the row starts at column 1
  // and loses its end.
  PutText(std::max((kColumns - TextLength(text)) / 2 + 1, 1), row, attr, text);
}

void Toolkit::ColorBlock(int x1, int y1, int x2, int y2, std::uint8_t attr) {
  ForEachCell(x1, y1, x2, y2, [&](int, int, Cell& cell) { cell.attr = attr; });
}

void Toolkit::BlankBlock(int x1, int y1, int x2, int y2) {
  ForEachCell(x1, y1, x2, y2, [](int, int, Cell& cell) { cell.ch = ' '; });
}

void Toolkit::FrameBox(int x1, int y1, int x2, int y2, std::uint8_t attr, int style) {
  const BoxChars& box = StyleChars(style);
  // Later assignments override earlier ones, so corners must come after the edges. In a box one
  // row high, top and bottom are both true and the bottom corners win.
  ForEachCell(x1, y1, x2, y2, [&](int col, int row, Cell& cell) {
    const bool top = row == y1, bottom = row == y2, left = col == x1, right = col == x2;
    std::uint8_t ch = ' ';
    if (top || bottom) ch = box.horizontal;
    if (left || right) ch = box.vertical;
    if (top && left) ch = box.top_left;
    if (top && right) ch = box.top_right;
    if (bottom && left) ch = box.bottom_left;
    if (bottom && right) ch = box.bottom_right;
    cell = Cell{ch, attr};
  });
}

void Toolkit::TitledFrameBox(int x1, int y1, int x2, int y2, std::uint8_t border_attr,
                             std::uint8_t title_attr, std::uint8_t interior_attr, int style,
                             std::string_view title) {
  FrameBox(x1, y1, x2, y2, border_attr, style);
  ColorBlock(x1 + 1, y1 + 1, x2 - 1, y2 - 1, interior_attr);
  // Leaves at least one border character between the title and each corner. For columns 10 to 20
  // the room is 7, and a 4-character title starts at 11 + (9 - 4) / 2 = 13.
  const int room = std::max(x2 - x1 - 3, 0);
  const std::string_view shown = title.substr(0, std::min<std::size_t>(title.size(), room));
  const int length = static_cast<int>(shown.size());
  if (length > 0) PutText(x1 + 1 + (x2 - x1 - 1 - length) / 2, y1, title_attr, shown);
}

void Toolkit::ShowCursor() {
  dirty_ = true;
  model_.TextCursor().shape = CursorShape::kUnderline;
}

void Toolkit::HideCursor() {
  dirty_ = true;
  model_.TextCursor().shape = CursorShape::kNone;
}

int Toolkit::WaitForKey() {
  Flush();
  for (;;) {
    int key = backend_.ReadKey();
    // Without a hook Ctrl-F4 is returned like other keys; with one, LastKey keeps its earlier
    // value.
    if (key == kKeyCtrlF4 && disk_change_) {
      disk_change_();
      continue;
    }
    // Done before the key is stored, so LastKey and the return value agree.
    if (caps_lock_ && key >= 'a' && key <= 'z') key = key - 'a' + 'A';
    last_key_ = key;
    return key;
  }
}

void Toolkit::SetForeground(int color) {
  // Keeps background bits 4 to 6 and clears bit 7: 17h with colour 14 becomes 1Eh.
  text_attr_ = static_cast<std::uint8_t>((text_attr_ & 0x70) | (color & 0x0F));
}

void Toolkit::SetBackground(int color) {
  text_attr_ = static_cast<std::uint8_t>((text_attr_ & 0x0F) | ((color & 0x07) << 4));
}

void Toolkit::ClearScreen() {
  ForEachCell(1, 1, kColumns, kRows, [&](int, int, Cell& cell) { cell = Cell{' ', text_attr_}; });
  model_.TextCursor().column = 1;
  model_.TextCursor().row = 1;
}

void Toolkit::MoveCursor(int col, int row) {
  // A position off the screen is ignored, not clamped: the cursor stays where it was.
  if (!ScreenModel::Contains(col, row)) return;
  dirty_ = true;
  model_.TextCursor().column = col;
  model_.TextCursor().row = row;
}

void Toolkit::StartTone(int hz) {
  Flush();
  backend_.StartTone(hz);
}

void Toolkit::StopTone() { backend_.StopTone(); }

void Toolkit::Pause(int ms) {
  Flush();
  // Zero or a negative time still shows pending changes, but does not sleep.
  if (ms > 0) waiter_.SleepFor(std::chrono::milliseconds(ms));
}

void Toolkit::Flush() {
  if (!dirty_) return;
  backend_.Present(model_);
  dirty_ = false;
  // Taken after Present, so drawing time does not count towards FlushIfDue's interval.
  last_shown_ = waiter_.Now();
}

void Toolkit::FlushIfDue(std::chrono::milliseconds interval) {
  // Before anything has been shown, the first change goes out at once. A change held back here
  // stays marked for a later flush.
  if (!dirty_ || (last_shown_ && waiter_.Now() - *last_shown_ < interval)) return;
  Flush();
}

void Toolkit::SuspendScreen() {
  // Called even when nothing changed, because the terminal itself changes hands.
  backend_.Suspend(model_);
  dirty_ = false;
  last_shown_ = waiter_.Now();
}

void Toolkit::ResumeScreen() {
  backend_.Resume(model_);
  dirty_ = false;
  last_shown_ = waiter_.Now();
}

std::unique_ptr<ScreenSnapshot> ScreenSnapshot::Create(Toolkit& toolkit) {
  auto snapshot = toolkit.RunHeap().New<ScreenSnapshot>(toolkit);
  if (!snapshot) throw NoRoomForScreen();
  return snapshot;
}

// The const overload of Model leaves the dirty mark alone; Restore uses the other one, so the next
// Flush shows the restored screen.
void ScreenSnapshot::Save() { saved_ = std::as_const(toolkit_).Model(); }

void ScreenSnapshot::Restore() { toolkit_.Model() = saved_; }

std::string TrimText(char mode, char ch, std::string_view text) {
  std::string out = StoreText(text);
  const bool leading = mode == 'L' || mode == 'B';
  const bool trailing = mode == 'R' || mode == 'B';
  if (mode == 'A') std::erase(out, ch);
  // When every character is `ch`, the search gives npos, and npos + 1 wraps to 0, which erases the
  // whole text.
  if (trailing) out.erase(out.find_last_not_of(ch) + 1);
  // The min covers npos on an empty text or one made up of `ch` alone.
  if (leading) out.erase(0, std::min(out.find_first_not_of(ch), out.size()));
  return out;
}

std::string NumberToText(std::int32_t value) { return std::to_string(value); }

}  // namespace installer::screen
