// The sysop's chat with the caller (Alt-C).
#pragma once

#include "door/door.h"

namespace qw {

// Runs until the sysop presses ESC; the wait it was started from then goes on.
void sysop_chat(Door& door);

}  // namespace qw
