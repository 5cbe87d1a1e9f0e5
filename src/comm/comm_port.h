// The door's only path to the caller's line. In a local session there is no
// line: sends go nowhere, nothing waits and no carrier is ever lost.
#pragma once

#include <cstdint>
#include <string_view>

#include "startup/door.h"

namespace qw {

// Opens the line the door was given (or none, for port 0). `requested_mode`
// receives the mode finally chosen. Flow control and IRQ are the BBS's
// business on Linux and are passed through unchanged.
void comm_open(Door& door, int16_t& requested_mode, int16_t flow_control, int16_t& irq);
void comm_send(Door& door, std::string_view bytes);
int16_t comm_data_waiting(Door& door);
uint8_t comm_read_byte(Door& door);
int16_t comm_carrier_lost(Door& door);
void comm_set_dtr(Door& door, int16_t flag);
// Discards what the caller typed, and the waiting local keys too.
void flush_input(Door& door);
void flush_output(Door& door);
// Closes the line; a second call does nothing.
void comm_close(Door& door);

}  // namespace qw
