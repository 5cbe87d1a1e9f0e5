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
  for (int r = top; r <= bottom; ++r)
    std::fill_n(&cells_[index(r, left)], right - left + 1, Cell{' ', attr});
}

void TextScreen::scroll_up(int top, int left, int bottom, int right, int lines, uint8_t attr) {
  if (!clip(top, left, bottom, right)) return;
  const int height = bottom - top + 1;
  if (lines <= 0 || lines >= height) return blank(top, left, bottom, right, attr);
  const int width = right - left + 1;
  for (int r = top; r + lines <= bottom; ++r)
    std::copy_n(&cells_[index(r + lines, left)], width, &cells_[index(r, left)]);
  blank(bottom - lines + 1, left, bottom, right, attr);
}

void TextScreen::scroll_down(int top, int left, int bottom, int right, int lines, uint8_t attr) {
  if (!clip(top, left, bottom, right)) return;
  const int height = bottom - top + 1;
  if (lines <= 0 || lines >= height) return blank(top, left, bottom, right, attr);
  const int width = right - left + 1;
  for (int r = bottom; r - lines >= top; --r)
    std::copy_n(&cells_[index(r - lines, left)], width, &cells_[index(r, left)]);
  blank(top, left, top + lines - 1, right, attr);
}

}  // namespace qw
