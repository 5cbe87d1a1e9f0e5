// Every way out of the door ends in exit_door: it puts the caller's terminal
// back to plain attributes, tidies the sysop's screen, releases the line and
// unwinds to main() by throwing DoorExit. Exit code 0 in every case.
#pragma once

#include <string_view>

#include "door/door.h"

namespace qw {

// Why the door ends, as the sysop's log says it. A signal that ends the
// process is logged by the signal's own handler.
enum class EndReason {
  left,           // the caller left the program
  hang_up,        // the caller hung up (carrier lost)
  time_limit,     // the caller's time ran out
  inactivity,     // the caller stayed silent too long
  sysop_exit,     // Alt-X
  sysop_hang_up,  // Alt-H
  error,          // a fatal error
};

// Drops DTR (shuts the caller's socket down) for the hang-up time and raises
// it again. On a line only the BBS can end (a pseudo-terminal, a pipe), the
// status row says so for that time instead, and an Alt-H's end is logged as
// the BBS keeping the line.
void hang_up(Door& door);
// Notes the reason in the sysop's log, then ends the door.
[[noreturn]] void exit_door(Door& door, EndReason why);
[[noreturn]] void carrier_lost_exit(Door& door);
[[noreturn]] void fatal_exit(Door& door, std::string_view message);
void set_dtr(Door& door, int16_t flag);

}  // namespace qw
