// The sysop's console on a terminal: the TextScreen drawn with CP437 glyphs
// in UTF-8 and PC attributes as SGR colours, changed cells only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/palette.h"
#include "platform/text_screen.h"

namespace qw {

class PosixTerminal;

// The SGR sequence for a PC attribute, complete in itself: it starts from a
// reset, so it is right whatever the terminal was set to before. Bright
// foregrounds (8-15) use the 90-97 colours rather than bold, which many
// terminals draw as a heavier font in the dark colour; bit 7 is SGR 5. In
// monochrome no colour is named: that of monochrome_cell(), with bold for
// bright, SGR 5 for blink and reverse video (SGR 7).
std::string sgr_for_attr(uint8_t attr, Palette palette = Palette::colour);

// What a cell looks like without colour, in the attributes a monochrome
// screen has: 0x07 normal, 0x70 reverse, with the bright (0x08) and blink
// (0x80) bits kept. A background other than black is reverse video, so a
// status row or a bar stands out as it does in colour; a glyph in the
// colour of its background, which the caller does not see, is a blank.
Cell monochrome_cell(Cell cell);

// The bytes that change a terminal showing `prev` (with its cursor where
// prev puts it) into one showing `next`, cursor included. With `full`, what
// the terminal shows is taken to be unknown and every cell is drawn. Only
// cells that differ are drawn otherwise; a frame with no change and no
// cursor move is empty. Assumes autowrap is off. Only rows 1..`rows` and
// columns 1..`cols` are drawn (at least 1 each) and the cursor is kept
// inside them, so a terminal smaller than 80x25 is never written past its
// edges, where rows would land on top of each other. In monochrome every
// cell is drawn as monochrome_cell() gives it.
std::string render_frame(const TextScreen& prev, const TextScreen& next, bool full,
                         int rows = TextScreen::kRows, int cols = TextScreen::kCols,
                         Palette palette = Palette::colour);

// The sysop's terminal size; 0 rows or columns when it is not known (a
// pseudo-terminal nobody sized), which is taken as large enough.
struct TerminalSize {
  int rows = 0;
  int cols = 0;
  bool fits() const {
    return rows == 0 || cols == 0 || (rows >= TextScreen::kRows && cols >= TextScreen::kCols);
  }
};

// The size of the terminal on `fd`; 0 rows and columns when not known.
TerminalSize terminal_size(int fd);

enum class Redraw {
  changes,  // the terminal shows the previous frame
  all,      // it shows nothing the door knows of: draw every cell
  fresh,    // its content is garbled (a resize): clear it, then draw all
};

// The bytes of one present() on a terminal of `size`. On one that fits,
// render_frame()'s, after a clear for Redraw::fresh. On a smaller one the
// screen is cut to the columns there are and the rows above the last (at
// most 25), and the row below them says that the terminal is too small;
// anything but changes starts from a clear there.
std::string console_frame(const TextScreen& prev, const TextScreen& next, Redraw redraw,
                          TerminalSize size, Palette palette = Palette::colour);

// Notes the terminal's resizes: catches SIGWINCH (only that) while it lives
// and hands the signal back as it found it. One at a time.
class ResizeNotice {
 public:
  ResizeNotice();
  ~ResizeNotice();
  ResizeNotice(const ResizeNotice&) = delete;
  ResizeNotice& operator=(const ResizeNotice&) = delete;
  // Whether the terminal has been resized since the last ask. Cleared before
  // the asker reads the size: a second resize meanwhile is seen at the next.
  bool taken();
};

// A terminal wiped: attributes reset, every cell blank. What a frame drawn
// afresh starts with, on the door's console and a watcher's alike.
inline constexpr std::string_view kClearScreen = "\x1b[0m\x1b[2J";

class PosixConsole : public SysopConsole {
 public:
  // `terminal` must outlive the console. Catches SIGWINCH (only that) while
  // it lives, so that a resized terminal is drawn afresh at the next
  // present(): a terminal that shrinks loses rows, and a diff against what
  // was shown before would never draw them again.
  explicit PosixConsole(PosixTerminal& terminal);
  ~PosixConsole() override;
  PosixConsole(const PosixConsole&) = delete;
  PosixConsole& operator=(const PosixConsole&) = delete;

  // One write() of console_frame()'s bytes. While the terminal is suspended
  // nothing is drawn; the next present() after resume() draws everything.
  void present(const TextScreen& screen) override;
  void suspend() override;
  void resume() override;
  bool is_terminal() const override { return true; }
  // A change of palette draws everything again at the next present().
  void set_palette(Palette palette) override;

 private:
  PosixTerminal& terminal_;
  TextScreen shown_;
  Redraw redraw_ = Redraw::all;
  TerminalSize size_;
  Palette palette_ = Palette::colour;
  ResizeNotice resizes_;
};

// The console of a door without a terminal: keeps the last screen, shows it
// nowhere.
class HeadlessConsole : public SysopConsole {
 public:
  // Nobody sees it, so nothing is drawn or copied: a remote session presents
  // after every few bytes it sends.
  void present(const TextScreen& screen) override { last_ = &screen; }
  void suspend() override {}
  void resume() override {}
  bool is_terminal() const override { return false; }
  // The screen last presented; valid while that screen lives.
  const TextScreen* last() const { return last_; }

 private:
  const TextScreen* last_ = nullptr;
};

}  // namespace qw
