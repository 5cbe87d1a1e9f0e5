// The tick clock and the idle wait on Linux, over real descriptors.
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_keyboard.h"
#include "platform/posix/posix_waiter.h"
#include "test_pty.h"

namespace qw {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

int64_t ms_since(steady_clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(steady_clock::now() - start).count();
}

TEST(PosixClock, TicksFollowTheTimeOfDayAndWrapAtMidnight) {
  // clang-format off
  const struct {
    uint64_t micros;
    uint32_t ticks;
  } cases[] = {
      {0, 0},
      {54'925, 0},  // the first tick lasts 65536 / 1193182 s
      {54'926, 1},
      {3'600'000'000, 65'543},
      {86'399'798'107, Clock::kTicksPerDay - 1},
      // The count wraps once it reaches a day's ticks, a tenth of a second
      // before midnight, as the PC's did; midnight itself keeps it low.
      {86'399'853'032, 0},
      {86'400'000'000, 0},
      {86'400'054'926, 1},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(ticks_for_micros(c.micros), c.ticks) << c.micros;
}

// Checked only where the machine's load cannot blur it: a sleep may always
// last longer than asked.
TEST(PosixClock, TheNextTickComesWhenItSays) {
  PosixClock clock;
  // Eighteen ticks are 988.6 ms; the first of them is already under way.
  EXPECT_LE(clock.ms_to_tick(18), 989);
  EXPECT_GE(clock.ms_to_tick(18), 933);
  const auto start = steady_clock::now();
  const uint32_t before = clock.tick_count();
  const int wait = clock.ms_to_next_tick();
  EXPECT_GE(wait, 0);
  EXPECT_LE(wait, 55);
  if (wait > 4) {
    usleep(static_cast<useconds_t>(wait - 3) * 1000);
    const uint32_t early = clock.tick_count();
    if (ms_since(start) < wait - 2) EXPECT_EQ(early, before) << "moved before it said";
  }
  usleep(static_cast<useconds_t>(wait + 2) * 1000);
  EXPECT_NE(clock.tick_count(), before) << "did not move when it said";
}

// Keys the keyboard has already taken from its descriptor are invisible to
// poll(): the wait must not sleep over them.
TEST(PosixWaiter, KeysAlreadyReadEndTheWaitAtOnce) {
  TestPty pty;
  termios raw{};  // as the sysop's terminal is set: reads return at once
  tcgetattr(pty.slave, &raw);
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(pty.slave, TCSANOW, &raw);
  PosixClock clock;
  PosixKeyboard keyboard(pty.slave);
  PosixWaiter waiter(clock, &keyboard);
  ASSERT_EQ(write(pty.master, "ab", 2), 2);
  usleep(20'000);
  ASSERT_TRUE(keyboard.key_waiting());  // reads both, hands out one
  keyboard.read_key();
  const auto start = steady_clock::now();
  waiter.wait_for_input(18 * 60);
  EXPECT_LT(ms_since(start), 500) << "slept over a key it held";
}

// A line whose far end hangs up wakes the wait once, and from then on no
// longer ends every wait (the door would spin).
TEST(PosixWaiter, AHungUpDescriptorWakesTheWaitOnceThenLetsItSleep) {
  TestPty pty;
  PosixClock clock;
  PosixWaiter waiter(clock, nullptr);
  waiter.add_fd(pty.slave);
  close(pty.master);
  pty.master = -1;
  auto start = steady_clock::now();
  waiter.wait_for_input(18 * 60);
  EXPECT_LT(ms_since(start), 500) << "the hang-up must wake the wait";
  start = steady_clock::now();
  waiter.wait_for_input(2);
  EXPECT_GE(ms_since(start), 50) << "two ticks asked for, two ticks slept";
}

}  // namespace
}  // namespace qw
