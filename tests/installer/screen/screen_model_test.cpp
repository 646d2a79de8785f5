/*
 * Checks the screen model's initial state and its readers, which count columns and rows from 1.
 */
#include "installer/screen/screen_model.h"

#include <gtest/gtest.h>

namespace installer::screen {
namespace {

TEST(ScreenModel, StartsBlankLightGreyOnBlackWithTheCursorHome) {
  const ScreenModel model;
  for (int row = 1; row <= kRows; ++row) {
    EXPECT_EQ(model.RowText(row), std::string(kColumns, ' '));
    for (int col = 1; col <= kColumns; ++col) ASSERT_EQ(model.AttrAt(col, row), 7);
  }
  EXPECT_EQ(model.TextCursor(), (Cursor{1, 1, CursorShape::kUnderline}));
}

TEST(ScreenModel, ReadersClipAtTheEdgesAndShowCodePage437AsUtf8) {
  ScreenModel model;
  model.At(79, 3) = Cell{0xC9, 30};
  model.At(80, 3) = Cell{'x', 31};
  // Five characters are asked for, but the row ends at column 80, so two come back.
  EXPECT_EQ(model.Text(79, 3, 5), "\xC9x");
  EXPECT_EQ(model.RowUtf8(3), std::string(78, ' ') + "╔x");
  EXPECT_EQ(model.RowUtf8(4), "");
  EXPECT_EQ(model.AttrAt(80, 3), 31);
  // Reading outside the 80 by 25 cells gives 0 instead of failing.
  EXPECT_EQ(model.CharAt(81, 3), 0);
  EXPECT_EQ(model.AttrAt(1, 26), 0);
  EXPECT_FALSE(ScreenModel::Contains(0, 1));
  EXPECT_TRUE(ScreenModel::Contains(80, 25));
}

}  // namespace
}  // namespace installer::screen
