// The installer's 80 x 25 text screen as data: a row-major array of cells, each a code
// page 437 character and a PC attribute byte (background in the high four bits, foreground
// in the low four), plus the text cursor (place and shape). Columns and rows count from 1.
// Drawing changes only this model; a backend shows it, and tests read it directly.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace installer::screen {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;

// The attribute of a freshly started screen: light grey on black.
inline constexpr std::uint8_t kDefaultAttr = 7;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = kDefaultAttr;
  bool operator==(const Cell&) const = default;
};

enum class CursorShape { kUnderline, kNone };

struct Cursor {
  int column = 1;
  int row = 1;
  CursorShape shape = CursorShape::kUnderline;
  bool operator==(const Cursor&) const = default;
};

class ScreenModel {
 public:
  using Cells = std::array<Cell, std::size_t{kColumns} * kRows>;

  static bool Contains(int column, int row) {
    return column >= 1 && column <= kColumns && row >= 1 && row <= kRows;
  }

  // The cell at (column, row); both must be on the screen.
  const Cell& At(int column, int row) const { return cells_[Index(column, row)]; }
  Cell& At(int column, int row) { return cells_[Index(column, row)]; }

  // Readers for tests and backends. Out-of-screen places read as nothing.
  std::uint8_t CharAt(int column, int row) const;
  std::uint8_t AttrAt(int column, int row) const;
  // The 80 code page 437 bytes of a row.
  std::string RowText(int row) const;
  // `length` bytes of a row from `column`, cut at the right edge.
  std::string Text(int column, int row, int length) const;
  // The row as UTF-8 with trailing spaces removed: handy in test expectations.
  std::string RowUtf8(int row) const;

  const Cells& AllCells() const { return cells_; }
  Cells& AllCells() { return cells_; }
  const Cursor& TextCursor() const { return cursor_; }
  Cursor& TextCursor() { return cursor_; }

  bool operator==(const ScreenModel&) const = default;

 private:
  static int Index(int column, int row) { return (row - 1) * kColumns + (column - 1); }

  Cells cells_{};
  Cursor cursor_{};
};

}  // namespace installer::screen
