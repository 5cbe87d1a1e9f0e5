// The sysop's command shell (Alt-J), while the caller is asked to wait.
#pragma once

#include "door/door.h"

namespace qw {

void sysop_shell(Door& door);

}  // namespace qw
