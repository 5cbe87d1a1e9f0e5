/*
 * Takes a snapshot of the running door for the listing, reading the caller's name, minutes and
 * activity and deriving the idle time from the door's clock.
 */
#include "startup/node_state.h"

#include <algorithm>

#include "input/session_clock.h"

namespace qw {

const char* activity_text(Activity activity) {
  switch (activity) {
    case Activity::menu: return "menu";
    case Activity::entering_line: return "entering a line";
    case Activity::reading_wall: return "reading the wall";
    case Activity::chat: return "in chat";
  }
  return "menu";
}

watch::NodeState node_state(Door& door) {
  watch::NodeState state;
  state.caller = door.text(DoorText::user_name_text);
  state.minutes_left = quiet_minutes_left(door);
  state.doing = activity_text(door.activity);
  // Door seconds are 18 ticks, a little under a second each.
  const int32_t idle = std::max(0, door_second(door) - door.clock.last_key_second);
  // The product needs 64 bits once idle passes 1820; 100 door seconds give 98.
  state.idle_seconds = static_cast<int>(int64_t{idle} * 18 * 65536 / 1193182);
  return state;
}

}  // namespace qw
