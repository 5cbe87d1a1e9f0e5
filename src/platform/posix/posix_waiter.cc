#include "platform/posix/posix_waiter.h"

#include <errno.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_keyboard.h"
#include "platform/posix/posix_line.h"
#include "platform/posix/posix_signals.h"

namespace qw {

namespace {

// Sleeps the whole time, however many signals arrive meanwhile.
void sleep_micros(long micros) {
  timespec left{micros / 1'000'000, (micros % 1'000'000) * 1000};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace

PosixWaiter::PosixWaiter(PosixClock& clock, PosixKeyboard* keyboard)
    : clock_(clock), keyboard_(keyboard) {}

void PosixWaiter::add_fd(int fd) {
  remove_fd(fd);
  fds_.push_back(Watched{fd, false});
}

void PosixWaiter::remove_fd(int fd) {
  std::erase_if(fds_, [fd](const Watched& w) { return w.fd == fd; });
}

void PosixWaiter::add_line(PosixLine& line) {
  line_ = &line;
  add_fd(line.read_fd());
}

void PosixWaiter::remove_line() {
  if (line_ != nullptr) remove_fd(line_->read_fd());
  line_ = nullptr;
}

// Whatever the door has said must be on its way before it sleeps.
void PosixWaiter::before_sleep() {
  if (line_ != nullptr) line_->flush();
  if (source_ != nullptr) source_->before_sleep();
}

void PosixWaiter::wait_for_input_or_tick() { wait_for_input(1); }

void PosixWaiter::wait_for_input(uint32_t ticks) {
  // At least 1 ms: a timeout of 0 at the very edge of a tick would make the
  // caller's loop spin instead of wait.
  const int timeout = std::max(1, clock_.ms_to_tick(std::max<uint32_t>(ticks, 1)));
  const int64_t end = monotonic_ms() + timeout;
  std::vector<pollfd> fds;
  // A source's own traffic (a watcher attaching, its output drained) is
  // served and the sleep goes on: only input, the time or a signal ends it.
  for (int left = timeout; left > 0; left = static_cast<int>(end - monotonic_ms())) {
    if (source_ != nullptr && source_->keys_ready()) return;
    int wait = left;
    fds.clear();
    if (keyboard_ != nullptr) {
      if (keyboard_->has_buffered_keys()) return;
      const int esc = keyboard_->ms_to_deadline();
      if (esc >= 0) wait = std::min(wait, std::max(1, esc));
      // poll() skips a negative descriptor.
      fds.push_back(pollfd{keyboard_hung_up_ ? -1 : keyboard_->fd(), POLLIN, 0});
    }
    for (const Watched& w : fds_) fds.push_back(pollfd{w.hung_up ? -1 : w.fd, POLLIN, 0});
    // A SIGHUP between the door's last look at the carrier and this poll
    // would not interrupt it: the handler's byte ends it instead.
    fds.push_back(pollfd{hangup_wakeup_fd(), POLLIN, 0});
    const size_t own = fds.size();
    if (source_ != nullptr) {
      const int due = source_->ms_to_deadline();
      if (due >= 0) wait = std::min(wait, std::max(1, due));
      source_->add_pollfds(fds);
    }
    before_sleep();
    // EINTR simply ends the wait early: the caller loops on the clock anyway.
    const int ready = poll(fds.data(), fds.size(), wait);
    if (line_ != nullptr) line_->wait_ended();
    if (ready < 0) return;
    bool input = false;
    if (ready > 0) {
      constexpr short kGone = POLLHUP | POLLERR | POLLNVAL;
      size_t i = 0;
      if (keyboard_ != nullptr) {
        if (fds[i].revents != 0) input = true;
        if ((fds[i++].revents & kGone) != 0) keyboard_hung_up_ = true;
      }
      for (Watched& w : fds_) {
        if (fds[i].revents != 0) input = true;
        if ((fds[i++].revents & kGone) != 0) w.hung_up = true;
      }
      if (fds[i].revents != 0) {
        // Taken once: the hang-up stays noted for the line to report.
        char drained[16];
        while (read(fds[i].fd, drained, sizeof drained) > 0) {
        }
        input = true;
      }
    }
    if (source_ != nullptr && source_->after_poll(fds.data() + own, fds.size() - own)) input = true;
    // A pending ESC settled, or a key's deadline: the caller looks again.
    if (input || ready == 0) return;
  }
}

void PosixWaiter::wait_for_tick() {
  before_sleep();
  const uint32_t start = clock_.tick_count();
  // Rounding of the millisecond count may wake a hair early; sleep again
  // until the count has really moved.
  for (int i = 0; i < 4 && clock_.tick_count() == start; ++i)
    sleep_micros(std::max(1, clock_.ms_to_next_tick()) * 1000L);
}

void PosixWaiter::sleep_ms(int ms) {
  before_sleep();
  if (ms > 0) sleep_micros(ms * 1000L);
}

}  // namespace qw
