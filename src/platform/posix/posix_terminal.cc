#include "platform/posix/posix_terminal.h"

#include "platform/posix/posix_signals.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace qw {

namespace {

// The terminal's settings as found, and its slot in the restore table that
// the signal handlers read. One terminal at a time.
termios g_saved{};
int g_slot = -1;

termios raw_from(const termios& cooked) {
  termios raw = cooked;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  // Output processing stays off: the console positions every glyph itself and
  // a LF must not turn into CR LF behind its back.
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  // A read returns at once with whatever is there: the keyboard polls.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  return raw;
}

}  // namespace

std::unique_ptr<PosixTerminal> PosixTerminal::open(const char* path, AltKeys alt) {
  if (g_slot >= 0) return nullptr;
  int fd = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;  // ENXIO: no controlling terminal, run headless
  termios saved{};
  if (!isatty(fd) || tcgetattr(fd, &saved) != 0) {
    ::close(fd);
    return nullptr;
  }
  install_door_signals();
  g_saved = saved;
  g_slot = register_restore(fd, &saved, -1);
  if (g_slot < 0) {
    ::close(fd);
    return nullptr;
  }

  std::unique_ptr<PosixTerminal> terminal(new PosixTerminal(fd, alt));
  if (!terminal->enter()) {
    terminal->suspended_ = true;  // nothing to undo on the screen
    return nullptr;               // the destructor restores settings and signals
  }
  return terminal;
}

PosixTerminal::PosixTerminal(int fd, AltKeys alt) : fd_(fd), alt_(alt) {}

std::string_view PosixTerminal::restore_sequence() const {
  return alt_ == AltKeys::escape ? kRestoreWithAltSequence : kRestoreSequence;
}

PosixTerminal::~PosixTerminal() {
  restore();
  unregister_restore(g_slot);
  g_slot = -1;
  ::close(fd_);
}

bool PosixTerminal::enter() {
  const termios raw = raw_from(g_saved);
  tcsetattr(fd_, TCSANOW, &raw);
  // tcsetattr() succeeds when any one change took; check the ones that matter.
  termios now{};
  if (tcgetattr(fd_, &now) != 0 || (now.c_lflag & (ICANON | ECHO | ISIG)) != 0 ||
      (now.c_oflag & OPOST) != 0)
    return false;
  // From here a signal must take the screen back too.
  set_restore_bytes(g_slot, restore_sequence());
  return write_all(kEnterSequence) && (alt_ == AltKeys::as_set || write_all(kAltEscapeOn));
}

void PosixTerminal::restore() {
  // The shell's screen must not get a second restore sequence.
  set_restore_bytes(g_slot, {});
  if (!suspended_) write_all(restore_sequence());
  // TCSAFLUSH: keys typed to the door and never read must not reach the shell
  // the sysop returns to.
  tcsetattr(fd_, TCSAFLUSH, &g_saved);
}

bool PosixTerminal::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd_, POLLOUT, 0};
      if (poll(&p, 1, 1000) <= 0) return false;
    } else {
      return false;
    }
  }
  return true;
}

void PosixTerminal::suspend() {
  if (suspended_) return;
  restore();
  suspended_ = true;
}

void PosixTerminal::resume() {
  if (!suspended_) return;
  // A background process group gets SIGTTOU for tcsetpgrp() and tcsetattr();
  // ignored, the calls simply work.
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGTTOU, &ignore, &old);
  tcsetpgrp(fd_, getpgrp());
  suspended_ = !enter();
  sigaction(SIGTTOU, &old, nullptr);
}

}  // namespace qw
