// What the sysop's listing of the running nodes shows of this one.
#pragma once

#include "door/door.h"
#include "platform/watch_protocol.h"

namespace qw {

// The caller (as the door keeps the name, code page 437), the minutes the
// time field shows, what the caller is about and the seconds since their
// last key. Changes nothing the session could notice; node left 0 for the
// server to fill in.
watch::NodeState node_state(Door& door);

// The word for an activity in the listing.
const char* activity_text(Activity activity);

}  // namespace qw
