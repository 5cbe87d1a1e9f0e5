// The sysop's status lines below the local window: who is on, how, and for
// how many more minutes. Drawn straight into the text screen; they never touch
// the emulator's cursor, attribute or escape state, and the caller never sees
// them.
#pragma once

#include <string_view>

#include "door/door.h"

namespace qw {

void write_status_text(Door& door, std::string_view text, int row, int col, int attr);
void clear_status_area(Door& door);
// The drawing part of a full status refresh.
void status_redraw(Door& door);
// A one-line message centred on row 25, in place of the caller, connection
// and time fields; shown even with the status lines switched off.
void status_message(Door& door, std::string_view text);

}  // namespace qw
