// Idle waiting on Linux: blocked in poll() on the keyboard and the caller's
// line, with the timeout set to the next clock tick, so a waiting door costs
// no CPU and still sees a key within a fraction of a millisecond.
#pragma once

#include <vector>

#include "platform/waiter.h"

namespace qw {

class PosixClock;
class PosixKeyboard;
class PosixLine;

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
  bool keyboard_hung_up_ = false;
};

}  // namespace qw
