// Idle waiting on Linux: blocked in poll() on the keyboard and the caller's
// line, with the timeout set to the next clock tick, so a waiting door costs
// no CPU and still sees a key within a fraction of a millisecond.
#pragma once

#include <vector>

#include "platform/waiter.h"

namespace qw {

class PosixClock;
class PosixKeyboard;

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
  std::vector<Watched> fds_;
  bool keyboard_hung_up_ = false;
};

}  // namespace qw
