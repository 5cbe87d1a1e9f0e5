// The one-liner wall: configuration, the boxed menu and its dialogs.
#pragma once

#include "door/door.h"
#include "door/door_session.h"
#include "wall/wall_environment.h"

namespace qw {

// Never returns: ends through exit_door when the caller leaves (or earlier,
// from inside any wait, when the door library ends the call).
// `env`: what main found in the environment for the wall.
[[noreturn]] void run_wall(Door& door, const DoorSession& session,
                           const WallEnvironment& env = {});

}  // namespace qw
