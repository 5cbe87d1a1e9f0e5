#include "wall/wall_program.h"

#include "input/exits.h"

namespace qw {

void run_wall(Door& door, const DoorSession&) { exit_door(door); }

}  // namespace qw
