// The caller's keys: the line's bytes decoded into whole keys by the door's
// CallerKeyDecoder (Enter as CR LF or CR NUL is one CR, DEL is BS, a cursor
// or function key is one extended key, UTF-8 is its CP437 byte). Raw bytes
// are still read with comm_read_byte where an answer, not a key, is awaited.
#pragma once

#include <optional>
#include <string>

#include "door/door.h"

namespace qw {

// True when a whole key from the caller waits. When only part of one has
// come (an ESC), waits up to the decoder's short deadline for the rest, so a
// lone ESC is a key by the time this says no more.
bool caller_key_waiting(Door& door);
// The next whole key from the caller, "" when none waits.
std::string read_caller_key(Door& door);

// Reads the caller's line for up to `ms` for the terminal's answer to a
// cursor-position query; keys typed meanwhile stay queued.
std::optional<CallerKeyDecoder::Position> await_position_report(Door& door, int ms);

}  // namespace qw
