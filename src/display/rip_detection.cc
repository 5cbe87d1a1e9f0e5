#include "display/rip_detection.h"

#include "door/caller_keys.h"
#include "door/caller_line.h"
#include "input/keys.h"
#include "input/session_clock.h"
#include "output/send.h"

namespace qw {

namespace {

// Half a second: the silence before listening, and the longest gap the
// answer may have between two of its bytes.
constexpr int16_t kListenTicks = 9;
constexpr int16_t kReplyBytes = 3;
const std::string kRipQuery = "\x1b[!\b";

}  // namespace

int16_t detect_rip(Door& door) {
  send_text(door, "Press [Enter] to detect 'RIPscrip'");
  while (get_key(door) != "\r") {
  }
  send_newlines(door, 1);
  send_text(door, kRipQuery);
  const int16_t result = read_reply(door, kReplyBytes) == "RIP" ? 1 : 0;
  flush_input(door);
  return result;
}

std::string read_reply(Door& door, int16_t count) {
  std::string reply;
  wait_ticks(door, kListenTicks);
  for (int i = 0; i < count; ++i) {
    if (wait_for_data(door, kListenTicks) != 1) break;
    // Read as keys, so the LF of the Enter that started the detection (CR LF)
    // is not taken for the answer's first byte.
    reply += read_caller_key(door);
  }
  return reply;
}

int16_t wait_for_data(Door& door, int16_t ticks) {
  for (int i = 0; i < ticks; ++i) {
    wait_ticks(door, 1);
    poll_sysop_keys(door);
    if (caller_key_waiting(door) || local_key_waiting(door)) return 1;
  }
  return 0;
}

}  // namespace qw
