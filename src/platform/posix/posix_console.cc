#include "platform/posix/posix_console.h"

#include <signal.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cstring>

#include "platform/cp437.h"
#include "platform/posix/posix_terminal.h"

namespace qw {

namespace {

// PC colour order (blue = 1, red = 4) to the ANSI one (red = 1, blue = 4).

void append_int(std::string& out, int n) {
  char digits[12];
  int len = 0;
  do {
    digits[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (len > 0) out += digits[--len];
}

// Set by the SIGWINCH handler, taken by ResizeNotice::taken(). Plain data
// only: the handler may run with the program in any state.
volatile sig_atomic_t g_resized = 0;
struct sigaction g_old_winch {};

void note_resize(int) { g_resized = 1; }

// The status lines' colours: light cyan on blue.
constexpr uint8_t kNoticeAttr = 0x1B;

// Tracks where the terminal's cursor is and which attribute it draws with,
// so that moves and SGR are emitted only where they change something.
class FrameWriter {
 public:
  FrameWriter(const TextScreen& screen, std::string& out, int last_col, Palette palette)
      : screen_(screen), out_(out), last_col_(last_col), palette_(palette) {}

  void assume_cursor(int row, int col) {
    row_ = row;
    col_ = col;
  }

  void draw(int row, int col, Cell cell) {
    move_to(row, col);
    cell = shown(cell);
    if (cell.attr != attr_) {
      out_ += sgr_for_attr(cell.attr, palette_);
      attr_ = cell.attr;
    }
    out_ += cp437_utf8(cell.ch);
    // With autowrap off the cursor stays on the last column; call its place
    // unknown rather than reason about it.
    if (col == last_col_)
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
        for (int c = col_; c < col; ++c) out_ += cp437_utf8(shown(screen_.at(row, c)).ch);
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
      const Cell cell = shown(screen_.at(row, c));
      if (cell.attr != attr_ || cp437_utf8(cell.ch).size() != 1) return false;
    }
    return true;
  }

  Cell shown(Cell cell) const {
    return palette_ == Palette::colour ? cell : monochrome_cell(cell);
  }

  const TextScreen& screen_;
  std::string& out_;
  int last_col_;
  Palette palette_;
  int row_ = 0;  // 0: unknown
  int col_ = 0;
  int attr_ = -1;  // unknown
};

// The row right below the part of the screen that is shown: the
// terminal's last, or the one under row 25 of a tall but narrow terminal.
int notice_row(TerminalSize size) { return std::min(size.rows, TextScreen::kRows + 1); }

std::string too_small_notice(TerminalSize size, Palette palette) {
  std::string text = "Terminal too small (" + std::to_string(size.cols) + "x" +
                     std::to_string(size.rows) + "): the door needs 80x25";
  text.resize(static_cast<size_t>(std::min(size.cols, TextScreen::kCols)), ' ');
  return "\x1b[" + std::to_string(notice_row(size)) + ";1H" + sgr_for_attr(kNoticeAttr, palette) +
         text;
}

}  // namespace

TerminalSize terminal_size(int fd) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0) return {};
  return {ws.ws_row, ws.ws_col};
}

Cell monochrome_cell(Cell cell) {
  const uint8_t fg = cell.attr & 0x07, bg = (cell.attr >> 4) & 0x07;
  const bool bright = (cell.attr & 0x08) != 0;
  const uint8_t kept = cell.attr & 0x88;
  return {fg == bg && !bright ? uint8_t{' '} : cell.ch,
          static_cast<uint8_t>(kept | (bg != 0 ? 0x70 : 0x07))};
}

std::string sgr_for_attr(uint8_t attr, Palette palette) {
  if (palette == Palette::monochrome) {
    attr = monochrome_cell({' ', attr}).attr;
    std::string s = "\x1b[0";
    if (attr & 0x08) s += ";1";
    if (attr & 0x80) s += ";5";
    if (attr & 0x70) s += ";7";
    return s + 'm';
  }
  std::string s = "\x1b[0;";
  if (attr & 0x80) s += "5;";
  append_int(s, ((attr & 0x08) ? 90 : 30) + kPcAnsiColour[attr & 7]);
  s += ';';
  append_int(s, 40 + kPcAnsiColour[(attr >> 4) & 7]);
  s += 'm';
  return s;
}

std::string render_frame(const TextScreen& prev, const TextScreen& next, bool full, int rows,
                         int cols, Palette palette) {
  rows = std::clamp(rows, 1, TextScreen::kRows);
  cols = std::clamp(cols, 1, TextScreen::kCols);
  const auto clamp_row = [rows](int row) { return std::clamp(row, 1, rows); };
  const auto clamp_col = [cols](int col) { return std::clamp(col, 1, cols); };
  std::string out;
  out.reserve(full ? 8192 : 64);
  FrameWriter writer(next, out, cols, palette);
  if (!full) writer.assume_cursor(clamp_row(prev.cursor_row()), clamp_col(prev.cursor_col()));
  static_assert(sizeof(Cell) == 2, "rows are compared as bytes");
  for (int row = 1; row <= rows; ++row) {
    const TextScreen::Row& before = prev.row_cells(row);
    const TextScreen::Row& after = next.row_cells(row);
    // Most presents change a cell or two: skip whole unchanged rows fast.
    if (!full && std::memcmp(before.data(), after.data(), cols * sizeof(Cell)) == 0) continue;
    for (int col = 1; col <= cols; ++col) {
      const size_t i = static_cast<size_t>(col - 1);
      if (!full && before[i] == after[i]) continue;
      writer.draw(row, col, after[i]);
    }
  }
  writer.move_to(clamp_row(next.cursor_row()), clamp_col(next.cursor_col()));
  return out;
}

std::string console_frame(const TextScreen& prev, const TextScreen& next, Redraw redraw,
                          TerminalSize size, Palette palette) {
  if (size.fits()) {
    std::string out(redraw == Redraw::fresh ? kClearScreen : "");
    return out + render_frame(prev, next, redraw != Redraw::changes, TextScreen::kRows,
                              TextScreen::kCols, palette);
  }
  const int rows = notice_row(size) - 1;
  const int cols = std::min(size.cols, TextScreen::kCols);
  std::string out;
  if (redraw != Redraw::changes) {
    out += kClearScreen;
    out += too_small_notice(size, palette);
  }
  // A terminal of one row has room for the notice alone.
  if (rows >= 1 && cols >= 1)
    out += render_frame(prev, next, redraw != Redraw::changes, rows, cols, palette);
  return out;
}

ResizeNotice::ResizeNotice() {
  g_resized = 0;
  struct sigaction action {};
  action.sa_handler = note_resize;
  sigemptyset(&action.sa_mask);
  // Restarted, so that a resize never fails a read or write elsewhere in
  // the door; poll() still wakes early, and a waiting door redraws.
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, &g_old_winch);
}

ResizeNotice::~ResizeNotice() { sigaction(SIGWINCH, &g_old_winch, nullptr); }

bool ResizeNotice::taken() {
  if (g_resized == 0) return false;
  g_resized = 0;
  return true;
}

PosixConsole::PosixConsole(PosixTerminal& terminal)
    : terminal_(terminal), size_(terminal_size(terminal.fd())) {}

PosixConsole::~PosixConsole() = default;

void PosixConsole::present(const TextScreen& screen) {
  if (terminal_.suspended()) return;
  if (resizes_.taken()) {
    size_ = terminal_size(terminal_.fd());
    redraw_ = Redraw::fresh;
  }
  const std::string bytes = console_frame(shown_, screen, redraw_, size_, palette_);
  if (!bytes.empty()) terminal_.write_all(bytes);
  shown_ = screen;
  redraw_ = Redraw::changes;
}

void PosixConsole::set_palette(Palette palette) {
  if (palette == palette_) return;
  palette_ = palette;
  if (redraw_ == Redraw::changes) redraw_ = Redraw::all;
}

void PosixConsole::suspend() { terminal_.suspend(); }

void PosixConsole::resume() {
  terminal_.resume();
  // The window may have been resized while the shell had it, with the
  // signal going to the shell's process group rather than the door's.
  size_ = terminal_size(terminal_.fd());
  if (redraw_ != Redraw::fresh) redraw_ = Redraw::all;
}

}  // namespace qw
