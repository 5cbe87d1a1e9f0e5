#include "platform/text_screen.h"

#include <gtest/gtest.h>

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
