// The door library's I/O initialisation, run once by start-up.
#pragma once

#include <cstdint>

#include "door/door.h"

namespace qw {

// Takes copies of both tables, resets the local screen, opens the line,
// starts the time-limit clock, draws the status lines, makes one key and
// carrier poll and clears both screens. `requested_mode` receives the line
// mode chosen.
void init_door_io(Door& door, const DoorTexts& texts, const DoorSettings& settings,
                  int16_t& requested_mode, int16_t& flow_control, int16_t& irq);

}  // namespace qw
