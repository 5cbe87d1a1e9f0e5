#include "platform/text_screen.h"

#include <algorithm>

namespace qw {

bool TextScreen::clip(int& top, int& left, int& bottom, int& right) {
  top = std::max(top, 1);
  left = std::max(left, 1);
  bottom = std::min(bottom, kRows);
  right = std::min(right, kCols);
  return top <= bottom && left <= right;
}

void TextScreen::blank(int top, int left, int bottom, int right, uint8_t attr) {
  if (!clip(top, left, bottom, right)) return;
  // Copied from a blank row rather than stored cell by cell: a scroll blanks
  // a row at every line end of a long screen.
  Row blanks;
  blanks.fill(Cell{' ', attr});
  const size_t width = static_cast<size_t>(right - left + 1);
  for (int r = top; r <= bottom; ++r) {
    if (width == kCols)
      row_cells(r) = blanks;  // a copy of a fixed size, without a library call
    else
      std::copy_n(blanks.begin(), width, &row_cells(r)[left - 1]);
  }
}

void TextScreen::scroll_up(int top, int left, int bottom, int right, int lines, uint8_t attr) {
  if (!clip(top, left, bottom, right)) return;
  const int height = bottom - top + 1;
  if (lines <= 0 || lines >= height) return blank(top, left, bottom, right, attr);
  if (left == 1 && right == kCols) {
    // Whole rows: only the index turns. By hand, as the usual turn by one
    // row costs a library call more than the loop.
    if (lines == 1) {
      const uint8_t first = row_at_[top - 1];
      for (int r = top - 1; r < bottom - 1; ++r) row_at_[r] = row_at_[r + 1];
      row_at_[bottom - 1] = first;
    } else {
      std::rotate(&row_at_[top - 1], &row_at_[top - 1 + lines], &row_at_[bottom]);
    }
  } else {
    const int width = right - left + 1;
    for (int r = top; r + lines <= bottom; ++r)
      std::copy_n(&row_cells(r + lines)[left - 1], width, &row_cells(r)[left - 1]);
  }
  blank(bottom - lines + 1, left, bottom, right, attr);
}

void TextScreen::scroll_down(int top, int left, int bottom, int right, int lines, uint8_t attr) {
  if (!clip(top, left, bottom, right)) return;
  const int height = bottom - top + 1;
  if (lines <= 0 || lines >= height) return blank(top, left, bottom, right, attr);
  if (left == 1 && right == kCols) {
    std::rotate(&row_at_[top - 1], &row_at_[bottom - lines], &row_at_[bottom]);
  } else {
    const int width = right - left + 1;
    for (int r = bottom; r - lines >= top; --r)
      std::copy_n(&row_cells(r - lines)[left - 1], width, &row_cells(r)[left - 1]);
  }
  blank(top, left, top + lines - 1, right, attr);
}

TextScreen::Cells TextScreen::cells() const {
  Cells all;
  for (int r = 1; r <= kRows; ++r)
    std::copy(row_cells(r).begin(), row_cells(r).end(), &all[static_cast<size_t>(r - 1) * kCols]);
  return all;
}

}  // namespace qw
