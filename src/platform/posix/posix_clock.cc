#include "platform/posix/posix_clock.h"

#include <time.h>

#include <algorithm>
#include <cstdio>

namespace qw {

namespace {

constexpr uint64_t kMicrosPerDay = 86'400'000'000ULL;

uint64_t monotonic_micros() { return static_cast<uint64_t>(monotonic_us()); }
uint64_t coarse_monotonic_micros() { return static_cast<uint64_t>(coarse_monotonic_us()); }

uint64_t wall_micros_since_midnight() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  time_t secs = ts.tv_sec;
  localtime_r(&secs, &local);
  return (static_cast<uint64_t>(local.tm_hour) * 3600 + static_cast<uint64_t>(local.tm_min) * 60 +
          static_cast<uint64_t>(local.tm_sec)) *
             1'000'000 +
         static_cast<uint64_t>(ts.tv_nsec) / 1000;
}

int64_t micros_of(const timespec& ts) { return int64_t{ts.tv_sec} * 1'000'000 + ts.tv_nsec / 1000; }

}  // namespace

int64_t monotonic_us() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return micros_of(ts);
}

int64_t monotonic_ms() { return monotonic_us() / 1000; }

int64_t coarse_monotonic_us() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return micros_of(ts);
}

uint32_t ticks_for_micros(uint64_t micros) {
  // 1193182 / 65536 ticks a second; microseconds keep the product in 64 bits.
  uint64_t ticks = (micros % kMicrosPerDay) * 1193182ULL / (65536ULL * 1'000'000ULL);
  return static_cast<uint32_t>(ticks % Clock::kTicksPerDay);
}

PosixClock::PosixClock()
    : start_micros_since_midnight_(wall_micros_since_midnight()),
      start_monotonic_micros_(monotonic_micros()) {}

uint64_t PosixClock::micros_since_midnight() {
  return (start_micros_since_midnight_ + (monotonic_micros() - start_monotonic_micros_)) %
         kMicrosPerDay;
}

uint32_t PosixClock::tick_count() {
  // The door asks after every few bytes it sends. The coarse clock (a tenth
  // of the cost, never ahead, at most a jiffy behind) tells when the tick
  // cannot have moved yet; only near the next tick is the exact clock read.
  constexpr uint64_t kCoarseSlackMicros = 12'000;
  if (coarse_monotonic_micros() + kCoarseSlackMicros < next_tick_monotonic_) return last_tick_;
  const uint64_t monotonic = monotonic_micros();
  const uint64_t now =
      (start_micros_since_midnight_ + (monotonic - start_monotonic_micros_)) % kMicrosPerDay;
  last_tick_ = ticks_for_micros(now);
  // First microsecond of the next tick, on the monotonic clock.
  const uint64_t tick = now * 1193182ULL / (65536ULL * 1'000'000ULL);
  const uint64_t next = ((tick + 1) * 65536ULL * 1'000'000ULL + 1193182ULL - 1) / 1193182ULL;
  next_tick_monotonic_ = monotonic + (next - now);
  return last_tick_;
}

int PosixClock::ms_to_next_tick() { return ms_to_tick(1); }

int PosixClock::ms_to_tick(uint32_t ticks) {
  const uint64_t now = micros_since_midnight();
  // Counted from the start of today's ticks, not modulo a day, so a wait
  // across midnight is as long as any other.
  const uint64_t tick = now * 1193182ULL / (65536ULL * 1'000'000ULL);
  // First microsecond of tick + n: ceil((tick + n) * 65536e6 / 1193182).
  const uint64_t next = ((tick + ticks) * 65536ULL * 1'000'000ULL + 1193182ULL - 1) / 1193182ULL;
  if (next <= now) return 0;
  return static_cast<int>(std::min<uint64_t>((next - now + 999) / 1000, 3'600'000));
}

int64_t PosixClock::milliseconds() { return static_cast<int64_t>(monotonic_micros() / 1000); }

std::string PosixClock::date_text() {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", local.tm_mon + 1, local.tm_mday,
                local.tm_year + 1900);
  return buf;
}

int64_t PosixClock::unix_seconds() { return static_cast<int64_t>(time(nullptr)); }

}  // namespace qw
