#include "comm/environment.h"

namespace qw {

int16_t detect_multitasker() { return multitasker_none; }

std::string multitasker_label(int16_t kind) {
  switch (kind) {
    case multitasker_windows: return " (WIN)";
    case multitasker_desqview: return "  (DV)";
    case multitasker_doubledos: return "(DDOS)";
    case multitasker_pcmos: return " (PCM)";
    case multitasker_os2: return "(OS/2)";
    default: return " (DOS)";
  }
}

void give_up_time_slice(Door& door) { door.os.waiter.wait_for_input_or_tick(); }

}  // namespace qw
