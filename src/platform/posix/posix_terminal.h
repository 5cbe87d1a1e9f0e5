// The sysop's terminal, taken over for the door's screen: raw input, the
// alternate screen, no autowrap. Whatever way the process ends (the
// destructor after a DoorExit, exit(), SIGTERM, SIGHUP, SIGINT) the terminal
// is given back as it was found, because a sysop left with a raw, wrapless
// terminal has to type `reset` blind.
#pragma once

#include <memory>
#include <string_view>

namespace qw {

class PosixTerminal {
 public:
  // What the terminal is sent when the door lets go of it: attributes reset,
  // autowrap on, cursor shown, main screen back.
  static constexpr std::string_view kRestoreSequence = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
  // What it is sent when the door takes it: alternate screen, autowrap off
  // (so the bottom-right cell can be drawn without scrolling), a clear screen
  // for terminals that have no alternate screen.
  static constexpr std::string_view kEnterSequence = "\x1b[?1049h\x1b[?7l\x1b[0m\x1b[2J";

  // What Alt does on the terminal: left as the sysop set it, or asked to
  // send ESC before the key (xterm's metaSendsEscape, mode 1036), since
  // xterm's default of 8-bit characters makes every Alt key a letter. The
  // mode is saved first and put back after a reset, so a terminal that
  // cannot restore it is left at the default, off.
  enum class AltKeys { as_set, escape };
  static constexpr std::string_view kAltEscapeOn = "\x1b[?1036s\x1b[?1036h";
  static constexpr std::string_view kRestoreWithAltSequence =
      "\x1b[?1036l\x1b[?1036r\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

  // Opens `path` (the controlling terminal by default) and takes it over.
  // Nothing when there is no terminal to take: open() fails with ENXIO for a
  // process without a controlling terminal, and a path that is no tty is
  // refused too. Only one terminal may be taken at a time, since the signal
  // handlers restore a single saved state; a second open() gives nothing.
  static std::unique_ptr<PosixTerminal> open(const char* path = "/dev/tty",
                                             AltKeys alt = AltKeys::as_set);

  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;
  // Restores the terminal and the signal actions found at open().
  ~PosixTerminal();

  // Reads return at once, with or without bytes (VMIN = VTIME = 0), so the
  // descriptor needs no O_NONBLOCK and writes to it still block.
  int fd() const { return fd_; }

  // Writes every byte, retrying after EINTR or a short write. False when the
  // terminal is gone.
  bool write_all(std::string_view bytes);

  // Gives the terminal back as it was found (cooked settings, main screen),
  // for a program the door runs on it. The signal handlers stay in place.
  void suspend();
  // Takes the terminal again after suspend(): makes the door's process group
  // the foreground one (a job-control shell may have left another there),
  // re-applies raw mode and the alternate screen.
  void resume();
  bool suspended() const { return suspended_; }

 private:
  PosixTerminal(int fd, AltKeys alt);
  bool enter();
  void restore();
  std::string_view restore_sequence() const;

  int fd_;
  AltKeys alt_;
  bool suspended_ = false;
};

}  // namespace qw
