// The sysop's console on a terminal: the TextScreen drawn with CP437 glyphs
// in UTF-8 and PC attributes as SGR colours, changed cells only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/console.h"
#include "platform/text_screen.h"

namespace qw {

class PosixTerminal;

// The SGR sequence for a PC attribute, complete in itself: it starts from a
// reset, so it is right whatever the terminal was set to before. Bright
// foregrounds (8-15) use the 90-97 colours rather than bold, which many
// terminals draw as a heavier font in the dark colour; bit 7 is SGR 5.
std::string sgr_for_attr(uint8_t attr);

// The bytes that change a terminal showing `prev` (with its cursor where
// prev puts it) into one showing `next`, cursor included. With `full`, what
// the terminal shows is taken to be unknown and every cell is drawn. Only
// cells that differ are drawn otherwise; a frame with no change and no
// cursor move is empty. Assumes autowrap is off and the terminal is at least
// 80x25; a smaller one clips the output, it is never scrolled.
std::string render_frame(const TextScreen& prev, const TextScreen& next, bool full);

class PosixConsole : public SysopConsole {
 public:
  // `terminal` must outlive the console.
  explicit PosixConsole(PosixTerminal& terminal);

  // One write() of render_frame()'s bytes. While the terminal is suspended
  // nothing is drawn; the next present() after resume() draws everything.
  void present(const TextScreen& screen) override;
  void suspend() override;
  void resume() override;
  bool is_terminal() const override { return true; }

 private:
  PosixTerminal& terminal_;
  TextScreen shown_;
  bool full_ = true;
};

// The console of a door without a terminal: keeps the last screen, shows it
// nowhere.
class HeadlessConsole : public SysopConsole {
 public:
  void present(const TextScreen& screen) override { last_ = screen; }
  void suspend() override {}
  void resume() override {}
  bool is_terminal() const override { return false; }
  const TextScreen& last() const { return last_; }

 private:
  TextScreen last_;
};

}  // namespace qw
