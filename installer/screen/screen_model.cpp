// Readers of the screen model; writing is the toolkit's business.
#include "installer/screen/screen_model.h"

#include "common/cp437.h"

namespace installer::screen {

std::uint8_t ScreenModel::CharAt(int column, int row) const {
  // Contains is tested first because At does no bounds check.
  return Contains(column, row) ? At(column, row).ch : 0;
}

std::uint8_t ScreenModel::AttrAt(int column, int row) const {
  return Contains(column, row) ? At(column, row).attr : 0;
}

std::string ScreenModel::RowText(int row) const { return Text(1, row, kColumns); }

std::string ScreenModel::Text(int column, int row, int length) const {
  std::string out;
  // Columns left of the screen use up length without adding a byte: column -1 with length 5 yields
  // columns 1 to 3.
  for (int c = column; c < column + length && c <= kColumns; ++c) {
    if (Contains(c, row)) out += static_cast<char>(At(c, row).ch);
  }
  return out;
}

std::string ScreenModel::RowUtf8(int row) const {
  std::string text = RowText(row);
  // For an all-space row the search gives npos, and adding 1 wraps to 0, so everything is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return cp437::ToUtf8(text);
}

}  // namespace installer::screen
