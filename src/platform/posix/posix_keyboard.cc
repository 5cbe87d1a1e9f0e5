#include "platform/posix/posix_keyboard.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include "platform/cp437.h"
#include "platform/posix/posix_clock.h"

namespace qw {

// The console shows code page 437, so that is what the terminal types back.
PosixKeyboard::PosixKeyboard(int fd, int deadline_ms)
    : fd_(fd), decoder_(deadline_ms, cp437_from_unicode) {}

void PosixKeyboard::pump() {
  char buf[4096];
  // Bounded, so that a terminal fed without end (a runaway paste) still
  // lets the door get on with its work; the decoder drops what it cannot
  // queue, and what is left unread waits for the next poll.
  for (int reads = 0; reads < 16; ++reads) {
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n > 0) {
      decoder_.feed(std::string_view(buf, static_cast<size_t>(n)), monotonic_ms());
      if (static_cast<size_t>(n) < sizeof buf) return;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // nothing there (VMIN = 0), or the terminal is gone
    }
  }
}

bool PosixKeyboard::key_waiting() {
  pump();
  decoder_.expire(monotonic_ms());
  // Only a pending ESC or partial sequence with nothing decoded before it is
  // worth a wait; each pass either brings bytes or reaches the deadline.
  for (int pass = 0; pass < 4 && !decoder_.has_key() && decoder_.pending(); ++pass) {
    pollfd p{fd_, POLLIN, 0};
    const int wait = decoder_.ms_to_deadline(monotonic_ms());
    if (wait > 0 && poll(&p, 1, wait) < 0 && errno != EINTR) break;
    pump();
    decoder_.expire(monotonic_ms());
  }
  return decoder_.has_key();
}

bool PosixKeyboard::alt_held() { return key_waiting() && decoder_.peek()->alt; }

std::optional<LocalKey> PosixKeyboard::read_key() {
  if (!key_waiting()) return std::nullopt;
  return decoder_.take();
}

int PosixKeyboard::ms_to_deadline() const { return decoder_.ms_to_deadline(monotonic_ms()); }

}  // namespace qw
