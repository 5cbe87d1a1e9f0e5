// What the door finds around it at start-up. On Linux there is no multitasker
// to detect and no video adapter to probe: the kernel schedules, idle time is
// given back by blocking, and the local screen is a TextScreen in memory.
#pragma once

#include <cstdint>
#include <string>

#include "startup/door.h"

namespace qw {

enum MultitaskerKind : int16_t {
  multitasker_none = 0,
  multitasker_windows = 1,
  multitasker_desqview = 2,
  multitasker_doubledos = 3,
  multitasker_pcmos = 4,
  multitasker_os2 = 5,
};

int16_t detect_multitasker();
// The six-character status label for a multitasker code.
std::string multitasker_label(int16_t kind);
// Hands the rest of this moment to other processes: blocks until the next
// tick or the first byte from either side.
void give_up_time_slice(Door& door);

}  // namespace qw
