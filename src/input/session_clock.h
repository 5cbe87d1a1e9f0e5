// The two clocks the door keeps against the caller: the time allowed for the
// call and the time since the last key. Both count door seconds: 18 ticks of
// the PC timer, so 87391 of them make a day.
#pragma once

#include <cstdint>

#include "door/door.h"

namespace qw {

inline constexpr int32_t kDoorSecondsPerDay = 87391;

uint32_t tick_count(Door& door);
int32_t door_second(Door& door);
// Door seconds from `mark` to `now`, across midnight too; negative when the
// mark lies a little ahead (minutes given by the sysop).
int32_t elapsed_door_seconds(int32_t mark, int32_t now);

void wait_ticks(Door& door, int16_t n);
void start_session_clock(Door& door);
// check_time: time field, two-minute warning, time limit. redraw_status: the
// status lines redrawn, then check_time. May end the door (time limit).
void service_session(Door& door, ClockTurn turn);
// Returns as soon as a key waits; never returns when the caller stays silent
// too long, the time runs out, the carrier drops or the sysop ends the call.
void wait_for_key(Door& door);
int16_t minutes_left(Door& door);
// The seconds of the call that are left, without the limit's check (which
// may end the door).
int32_t seconds_left(Door& door);
// The minutes the time field shows, without its turn (which may end the
// door): for a look from outside the session's own flow.
int32_t quiet_minutes_left(Door& door);
void set_time_allowed(Door& door, int16_t minutes);
void set_inactivity_timeout(Door& door, int16_t minutes);
// Whether the call's time has run out: the clock's next turn ends it.
bool time_limit_reached(Door& door);
[[noreturn]] void time_limit_exit(Door& door);

}  // namespace qw
