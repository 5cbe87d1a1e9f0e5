// Idle waiting on Linux: blocked in poll() on the keyboard and the caller's
// line, with the timeout set to the next clock tick, so a waiting door costs
// no CPU and still sees a key within a fraction of a millisecond.
#pragma once

#include <poll.h>

#include <cstddef>
#include <vector>

#include "platform/waiter.h"

namespace qw {

class PosixClock;
class PosixKeyboard;
class PosixLine;

// Something besides the keyboard and the line that a wait must serve: its
// descriptors are polled in the same poll(), so one thread serves them all.
class WaitSource {
 public:
  virtual ~WaitSource() = default;
  // Keys already taken in: the wait must not sleep.
  virtual bool keys_ready() = 0;
  // Milliseconds until something held back becomes a key; -1 for none.
  virtual int ms_to_deadline() = 0;
  // Right before the process sleeps: hand over what is due.
  virtual void before_sleep() = 0;
  virtual void add_pollfds(std::vector<pollfd>& fds) = 0;
  // The descriptors added, with what poll() found on them. True when keys
  // came in; anything else (a watcher attaching, output drained) is served
  // here and lets the wait go on.
  virtual bool after_poll(const pollfd* fds, size_t count) = 0;
};

class PosixWaiter : public Waiter {
 public:
  // `clock` and `keyboard` (nullptr when headless) must outlive the waiter.
  PosixWaiter(PosixClock& clock, PosixKeyboard* keyboard);

  // Another descriptor whose input ends a wait (the caller's line). The
  // caller keeps it open while it is registered. Once a descriptor reports a
  // hang-up or an error it no longer ends waits (it would end every one, and
  // the door would spin); add it again to watch it anew.
  void add_fd(int fd);
  void remove_fd(int fd);
  // The caller's line: its input ends a wait like add_fd()'s, what it has
  // gathered is sent before every sleep, and it hears when a wait ends. The
  // line must outlive the waiter or be removed first.
  void add_line(PosixLine& line);
  void remove_line();
  // Must outlive the waiter or be removed first.
  void add_source(WaitSource& source) { source_ = &source; }
  void remove_source() { source_ = nullptr; }

  // Returns at once when the keyboard holds keys it has already read, and
  // wakes in time to settle a pending lone ESC.
  void wait_for_input_or_tick() override;
  void wait_for_input(uint32_t ticks) override;
  void wait_for_tick() override;
  void sleep_ms(int ms) override;

 private:
  PosixClock& clock_;
  PosixKeyboard* keyboard_;
  struct Watched {
    int fd;
    bool hung_up;
  };
  void before_sleep();
  std::vector<Watched> fds_;
  PosixLine* line_ = nullptr;
  WaitSource* source_ = nullptr;
  bool keyboard_hung_up_ = false;
};

}  // namespace qw
