// Time as the door counts it: PC timer ticks since local midnight.
#pragma once

#include <cstdint>
#include <string>

namespace qw {

class Clock {
 public:
  // 1193182 / 65536 Hz, about 18.2 ticks a second; the count wraps to 0 at
  // midnight after this many ticks.
  static constexpr uint32_t kTicksPerDay = 1573040;

  virtual ~Clock() = default;
  // Ticks since local midnight, 0 .. kTicksPerDay - 1.
  virtual uint32_t tick_count() = 0;
  // Today's date as mm-dd-yyyy.
  virtual std::string date_text() = 0;
  // Seconds since 1970-01-01 00:00 UTC, as the system's clock has it: for
  // spans longer than a day and for times read elsewhere.
  virtual int64_t unix_seconds() = 0;
  // Milliseconds that only ever run forward, for waits shorter than a tick
  // (the caller's ESC key, a terminal's answer). Without a finer clock it
  // follows the tick count, about 55 ms a step (and back at midnight).
  virtual int64_t milliseconds() { return int64_t{tick_count()} * 65536000 / 1193182; }
};

}  // namespace qw
