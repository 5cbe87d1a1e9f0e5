#include "platform/text_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace qw {
namespace {

TEST(TextScreen, WritesOutsideTheGridAreDropped) {
  TextScreen s;
  for (auto [r, c] : {std::pair{0, 1}, {26, 1}, {1, 0}, {1, 81}, {-5, -5}}) s.put(r, c, 'X', 1);
  for (const Cell& cell : s.cells()) EXPECT_EQ(cell, (Cell{' ', 7}));
  EXPECT_EQ(s.at(0, 0), Cell{});
}

TEST(TextScreen, ScrollMovesOnlyTheRectangle) {
  TextScreen s;
  for (int r = 1; r <= 4; ++r) s.put(r, 2, static_cast<uint8_t>('0' + r), 7);
  s.put(1, 5, 'Z', 7);  // outside the rectangle's columns
  s.scroll_up(1, 1, 3, 3, 1, 0x1F);
  EXPECT_EQ(s.at(1, 2).ch, '2');
  EXPECT_EQ(s.at(2, 2).ch, '3');
  EXPECT_EQ(s.at(3, 2), (Cell{' ', 0x1F}));
  EXPECT_EQ(s.at(4, 2).ch, '4');
  EXPECT_EQ(s.at(1, 5).ch, 'Z');
  s.scroll_down(1, 1, 3, 3, 2, 0x20);
  EXPECT_EQ(s.at(1, 2), (Cell{' ', 0x20}));
  EXPECT_EQ(s.at(3, 2).ch, '2');
}

// Whole rows scroll by turning the row index: the rows inside move, the
// new ones are blank in the given attribute, the rows outside stay, and the
// screen reads row after row as it shows.
TEST(TextScreen, WholeRowScrollsMoveTheRowsInside) {
  struct Case {
    const char* name;
    bool up;
    int lines;
    std::string rows;  // the first letters of rows 1-8 afterwards; '.' blank
  };
  const Case cases[] = {
      {"up one", true, 1, "ACDEF.GH"},
      {"up three", true, 3, "AEF...GH"},
      {"down one", false, 1, "A.BCDEGH"},
      {"down four", false, 4, "A....BGH"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen s;
    for (int r = 1; r <= 8; ++r)
      for (int col = 1; col <= TextScreen::kCols; ++col)
        s.put(r, col, static_cast<uint8_t>('A' + r - 1), 7);
    if (c.up)
      s.scroll_up(2, 1, 6, 80, c.lines, 0x1E);
    else
      s.scroll_down(2, 1, 6, 80, c.lines, 0x1E);
    const TextScreen::Cells cells = s.cells();
    for (int r = 1; r <= 8; ++r) {
      const char want = c.rows[static_cast<size_t>(r - 1)];
      const Cell expected = want == '.' ? Cell{' ', 0x1E} : Cell{static_cast<uint8_t>(want), 7};
      for (int col = 1; col <= TextScreen::kCols; ++col) {
        ASSERT_EQ(s.at(r, col), expected) << "row " << r << " column " << col;
        ASSERT_EQ(cells[static_cast<size_t>((r - 1) * TextScreen::kCols + col - 1)], expected);
      }
    }
  }
}

TEST(TextScreen, ZeroLinesOrHugeRectangleBlanksClipped) {
  TextScreen s;
  s.put(25, 80, 'Q', 7);
  s.scroll_up(-10, -10, 500, 500, 0, 0x30);
  EXPECT_EQ(s.at(25, 80), (Cell{' ', 0x30}));
  s.put(5, 5, 'Q', 7);
  s.scroll_down(5, 5, 5, 5, 99, 0x40);
  EXPECT_EQ(s.at(5, 5), (Cell{' ', 0x40}));
}

}  // namespace
}  // namespace qw
