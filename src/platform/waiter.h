// Idle waiting. A door spends almost all of its life waiting for a key; these
// calls block the process instead of spinning, so a waiting door uses next to
// no CPU and still answers a key at once.
#pragma once

#include <cstdint>

namespace qw {

class Waiter {
 public:
  virtual ~Waiter() = default;
  // Returns at the next clock tick, or earlier as soon as a byte arrives from
  // the sysop's keyboard or the caller's line.
  virtual void wait_for_input_or_tick() = 0;
  // Returns once the clock has ticked `ticks` times, or earlier as soon as a
  // byte arrives from either side (or a signal comes). A waiting door asks
  // for as long as nothing of its own is due, so an idle node sleeps.
  virtual void wait_for_input(uint32_t ticks) = 0;
  // Returns at the next clock tick; input does not end it.
  virtual void wait_for_tick() = 0;
  // Returns after `ms` milliseconds (at least); input does not end it.
  virtual void sleep_ms(int ms) = 0;
};

}  // namespace qw
