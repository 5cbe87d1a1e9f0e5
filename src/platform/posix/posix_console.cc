#include "platform/posix/posix_console.h"

#include <algorithm>
#include <cstring>

#include "platform/posix/cp437.h"
#include "platform/posix/posix_terminal.h"

namespace qw {

namespace {

// PC colour order (blue = 1, red = 4) to the ANSI one (red = 1, blue = 4).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void append_int(std::string& out, int n) {
  char digits[12];
  int len = 0;
  do {
    digits[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (len > 0) out += digits[--len];
}

// Tracks where the terminal's cursor is and which attribute it draws with,
// so that moves and SGR are emitted only where they change something.
class FrameWriter {
 public:
  FrameWriter(const TextScreen& screen, std::string& out) : screen_(screen), out_(out) {}

  void assume_cursor(int row, int col) {
    row_ = row;
    col_ = col;
  }

  void draw(int row, int col, Cell cell) {
    move_to(row, col);
    if (cell.attr != attr_) {
      out_ += sgr_for_attr(cell.attr);
      attr_ = cell.attr;
    }
    out_ += cp437_utf8(cell.ch);
    // With autowrap off the cursor stays on the last column; call its place
    // unknown rather than reason about it.
    if (col == TextScreen::kCols)
      row_ = 0;
    else
      col_ = col + 1;
  }

  void move_to(int row, int col) {
    if (row == row_ && col == col_) return;
    if (row == row_ && col > col_) {
      const int gap = col - col_;
      if (can_redraw_gap(row, col)) {
        // Cells between here and there are unchanged, so drawing them again
        // is a cheaper move than a cursor sequence.
        for (int c = col_; c < col; ++c) out_ += cp437_utf8(screen_.at(row, c).ch);
      } else {
        out_ += "\x1b[";
        if (gap > 1) append_int(out_, gap);
        out_ += 'C';
      }
    } else {
      out_ += "\x1b[";
      append_int(out_, row);
      out_ += ';';
      append_int(out_, col);
      out_ += 'H';
    }
    row_ = row;
    col_ = col;
  }

 private:
  bool can_redraw_gap(int row, int col) const {
    const int gap = col - col_;
    const int cuf_bytes = gap > 9 ? 5 : gap > 1 ? 4 : 3;
    if (gap >= cuf_bytes) return false;  // one byte a cell at best
    for (int c = col_; c < col; ++c) {
      const Cell cell = screen_.at(row, c);
      if (cell.attr != attr_ || cp437_utf8(cell.ch).size() != 1) return false;
    }
    return true;
  }

  const TextScreen& screen_;
  std::string& out_;
  int row_ = 0;  // 0: unknown
  int col_ = 0;
  int attr_ = -1;  // unknown
};

int clamp_row(int row) { return std::clamp(row, 1, TextScreen::kRows); }
int clamp_col(int col) { return std::clamp(col, 1, TextScreen::kCols); }

}  // namespace

std::string sgr_for_attr(uint8_t attr) {
  std::string s = "\x1b[0;";
  if (attr & 0x80) s += "5;";
  append_int(s, ((attr & 0x08) ? 90 : 30) + kAnsiColour[attr & 7]);
  s += ';';
  append_int(s, 40 + kAnsiColour[(attr >> 4) & 7]);
  s += 'm';
  return s;
}

std::string render_frame(const TextScreen& prev, const TextScreen& next, bool full) {
  std::string out;
  out.reserve(full ? 8192 : 64);
  FrameWriter writer(next, out);
  if (!full) writer.assume_cursor(clamp_row(prev.cursor_row()), clamp_col(prev.cursor_col()));
  const auto& before = prev.cells();
  const auto& after = next.cells();
  static_assert(sizeof(Cell) == 2, "rows are compared as bytes");
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    const size_t first = static_cast<size_t>((row - 1) * TextScreen::kCols);
    // Most presents change a cell or two: skip whole unchanged rows fast.
    if (!full && std::memcmp(&before[first], &after[first], TextScreen::kCols * sizeof(Cell)) == 0)
      continue;
    for (int col = 1; col <= TextScreen::kCols; ++col) {
      const size_t i = static_cast<size_t>((row - 1) * TextScreen::kCols + (col - 1));
      if (!full && before[i] == after[i]) continue;
      writer.draw(row, col, after[i]);
    }
  }
  writer.move_to(clamp_row(next.cursor_row()), clamp_col(next.cursor_col()));
  return out;
}

PosixConsole::PosixConsole(PosixTerminal& terminal) : terminal_(terminal) {}

void PosixConsole::present(const TextScreen& screen) {
  if (terminal_.suspended()) return;
  const std::string bytes = render_frame(shown_, screen, full_);
  if (!bytes.empty()) terminal_.write_all(bytes);
  shown_ = screen;
  full_ = false;
}

void PosixConsole::suspend() { terminal_.suspend(); }

void PosixConsole::resume() {
  terminal_.resume();
  full_ = true;
}

}  // namespace qw
