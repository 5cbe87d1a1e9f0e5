// Every way out of the door ends in exit_door: it puts the caller's terminal
// back to plain attributes, tidies the sysop's screen, releases the line and
// unwinds to main() by throwing DoorExit. Exit code 0 in every case.
#pragma once

#include <string_view>

#include "door/door.h"

namespace qw {

void hang_up(Door& door);
[[noreturn]] void exit_door(Door& door);
[[noreturn]] void carrier_lost_exit(Door& door);
[[noreturn]] void fatal_exit(Door& door, std::string_view message);
void set_dtr(Door& door, int16_t flag);

}  // namespace qw
