// Asks the caller's terminal whether it draws RIPscrip graphics. A door
// program may call it at any point after start-up; the wall does not.
#pragma once

#include <cstdint>
#include <string>

#include "door/door.h"

namespace qw {

// Asks the caller to press Enter, sends the query and listens: 1 when the
// answer begins with exactly "RIP", else 0. The rest of the answer and any
// local keys are discarded, so none of it reaches later key input.
int16_t detect_rip(Door& door);

// Up to `count` bytes from the line, after half a second of silence; stops at
// the first gap of more than 9 ticks. A local key uses up a pass without
// adding a byte.
std::string read_reply(Door& door, int16_t count);

// 1 as soon as a byte from the line or a local key waits within `ticks`
// timer ticks, polled once a tick with the hot keys and the carrier; else 0.
int16_t wait_for_data(Door& door, int16_t ticks);

}  // namespace qw
