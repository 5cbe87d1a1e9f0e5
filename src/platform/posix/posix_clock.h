// The PC tick count on Linux. The midnight offset is taken once from the wall
// clock and then advanced with the monotonic clock, so the count runs smoothly
// through daylight-saving changes and still wraps at midnight.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace qw {

class PosixClock : public Clock {
 public:
  PosixClock();
  uint32_t tick_count() override;
  std::string date_text() override;
  int64_t unix_seconds() override;
  int64_t milliseconds() override;
  // Milliseconds until the tick count next changes (0..55).
  int ms_to_next_tick();
  // Milliseconds until the count has moved on by `ticks` (1 = the next one).
  int ms_to_tick(uint32_t ticks);

 private:
  uint64_t micros_since_midnight();
  uint64_t start_micros_since_midnight_ = 0;
  uint64_t start_monotonic_micros_ = 0;
  uint32_t last_tick_ = 0;
  uint64_t next_tick_monotonic_ = 0;  // 0: nothing cached yet
};

// The tick count for a time of day given in microseconds since midnight.
uint32_t ticks_for_micros(uint64_t micros_since_midnight);

// The monotonic clock, which every deadline and pace of the platform is
// measured on.
int64_t monotonic_us();
int64_t monotonic_ms();
// A few milliseconds' resolution for a tenth of the cost: for looks that
// happen after every piece sent, and for pacing frames.
int64_t coarse_monotonic_us();

}  // namespace qw
