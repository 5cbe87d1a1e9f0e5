// The door's only path to the caller's line. In a local session there is no
// line: sends go nowhere, nothing waits and no carrier is ever lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "door/door.h"

namespace qw {

// What a FOSSIL answers to its initialise call.
constexpr int16_t kFossilSignature = 0x1954;

// Takes the line the door was given (none for port 0). Requested mode 0
// probes: a line the BBS owns is driven as a FOSSIL line (" (Fossil)" joins
// the connection text and `irq` receives the signature); one the door opened
// itself, or requested mode 1, is the serial-driver path; any other mode is
// local. `requested_mode` receives the mode reached. Flow control was applied
// when the device was opened.
void comm_open(Door& door, int16_t& requested_mode, int16_t flow_control, int16_t& irq);
// A send that can hand over nothing for this long ends the call.
void comm_set_send_timeout(Door& door, int seconds);
// While a send waits on a caller who takes nothing, `stop(door)` is asked
// several times a second; once it says true, what is left of that send and
// of every later one that would wait is dropped, so that the door gets on
// to end the call (the time limit does so). nullptr: sends wait only for
// the send timeout.
void comm_set_send_give_up(Door& door, bool (*stop)(Door& door));
// To a UTF-8 caller every byte above 0x7F goes as its CP437 glyph in UTF-8.
void comm_send(Door& door, std::string_view bytes);
// Hands the line what it gathered, before the door blocks outside its waits.
void comm_flush(Door& door);
// Bytes sent between two of the line's writes (0: every send is a write, or
// there is no line).
size_t comm_gathered_per_write(Door& door);
int16_t comm_data_waiting(Door& door);
uint8_t comm_read_byte(Door& door);
int16_t comm_carrier_lost(Door& door);
void comm_set_dtr(Door& door, int16_t flag);
// Whether dropping DTR ends the call (a modem line, the caller's socket);
// false with no line in use.
bool comm_can_hang_up(Door& door);
// Discards what the caller typed (raw and decoded), and the waiting local
// keys too.
void flush_input(Door& door);
void flush_output(Door& door);
// Closes the line; a second call does nothing.
void comm_close(Door& door);

}  // namespace qw
