// The one-liner wall: configuration, the boxed menu and its dialogs.
#pragma once

#include "door/door.h"
#include "door/door_session.h"
#include "wall/wall_environment.h"

#include "wall/wall_file.h"

namespace qw {

// What the wall is joined to beyond this BBS, if anything: shown the wall
// once the session has it ready, before the menu, so it can take in lines
// from elsewhere and follow the lines added here.
class WallLink {
 public:
  virtual ~WallLink() = default;
  virtual void open(Door& door, WallFiles& wall) = 0;
};

// Never returns: ends through exit_door when the caller leaves (or earlier,
// from inside any wait, when the door library ends the call).
// `env`: what main found in the environment for the wall; `link`, when
// given, joins the wall to others (see WallLink).
[[noreturn]] void run_wall(Door& door, const DoorSession& session, const WallEnvironment& env = {},
                           WallLink* link = nullptr);

}  // namespace qw
