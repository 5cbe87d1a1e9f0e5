// The stand-in for PC text-mode video memory: an 80x25 grid of character and
// attribute bytes. The local screen emulator and the status-line writer draw
// here; the sysop console shows it on a real terminal.
//
// Every operation clips to the grid, so no caller can write outside it, whatever
// coordinates it computes.
#pragma once

#include <array>
#include <cstdint>

namespace qw {

// PC colour numbers (1 blue, 4 red) against ANSI's (1 red, 4 blue): the same
// swap takes either to the other.
inline constexpr uint8_t kPcAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 7;
  bool operator==(const Cell&) const = default;
};

class TextScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;
  using Row = std::array<Cell, kCols>;
  using Cells = std::array<Cell, kRows * kCols>;

  TextScreen() {
    for (int r = 0; r < kRows; ++r) row_at_[r] = static_cast<uint8_t>(r);
    wipe();
  }

  // Coordinates are 1-based: rows 1..25, columns 1..80.
  void put(int row, int col, uint8_t ch, uint8_t attr) {
    if (in_grid(row, col)) row_cells(row)[col - 1] = Cell{ch, attr};
  }
  Cell at(int row, int col) const { return in_grid(row, col) ? row_cells(row)[col - 1] : Cell{}; }

  // The cells of one row, left to right; `row` must be in 1..25. Rows are
  // kept through an index, so a scroll of whole rows moves no cells, and a
  // row's cells are only valid until the next scroll.
  Row& row_cells(int row) { return rows_[row_at_[row - 1]]; }
  const Row& row_cells(int row) const { return rows_[row_at_[row - 1]]; }

  // Scrolls the rectangle up (or down) by `lines`; the new lines are blank in
  // `attr`. lines <= 0, or lines covering the whole rectangle, blanks it (the
  // BIOS scroll with AL = 0).
  void scroll_up(int top, int left, int bottom, int right, int lines, uint8_t attr);
  void scroll_down(int top, int left, int bottom, int right, int lines, uint8_t attr);
  void blank(int top, int left, int bottom, int right, uint8_t attr);
  // Every cell blank in `attr` (light grey on black unless told).
  void wipe(uint8_t attr = 7) { blank(1, 1, kRows, kCols, attr); }

  void set_cursor(int row, int col) {
    cursor_row_ = row;
    cursor_col_ = col;
  }
  int cursor_row() const { return cursor_row_; }
  int cursor_col() const { return cursor_col_; }

  // Every cell, row after row, as the screen shows them.
  Cells cells() const;

  static bool in_grid(int row, int col) {
    return row >= 1 && row <= kRows && col >= 1 && col <= kCols;
  }

 private:
  // Brings a rectangle into the grid; false when nothing of it is left.
  static bool clip(int& top, int& left, int& bottom, int& right);

  std::array<Row, kRows> rows_{};
  // Where each row of the screen (0-based) is kept in rows_.
  std::array<uint8_t, kRows> row_at_{};
  int cursor_row_ = 1;
  int cursor_col_ = 1;
};

}  // namespace qw
