#include "door/caller_keys.h"

namespace qw {

namespace {

// Takes bytes from the line into the decoder: until a whole key is there,
// or with `all` everything the line holds now (bounded, so a flood waits in
// the kernel rather than here).
void pump(Door& door, Line& line, bool all = false) {
  CallerKeyDecoder& keys = door.caller_keys;
  // The clock is read only when there is something to time: every piece of
  // a screen looks for a key.
  int64_t now = -1;
  if (keys.pending()) keys.expire(now = door.os.clock.milliseconds());
  for (int n = 0; (all ? n < 4096 : !keys.has_key()) && line.data_waiting(); ++n) {
    if (now < 0) now = door.os.clock.milliseconds();
    const char b = static_cast<char>(line.read_byte());
    keys.feed(std::string_view(&b, 1), now);
  }
}

}  // namespace

bool caller_key_waiting(Door& door) {
  Line* line = door.line.in_use();
  if (line == nullptr) return false;
  CallerKeyDecoder& keys = door.caller_keys;
  pump(door, *line);
  // Each pass either brings bytes or reaches the deadline. A line that
  // cannot wait (a test's) lets the clock move on instead.
  for (int pass = 0; pass < 4 && !keys.has_key() && keys.pending(); ++pass) {
    const int wait = keys.ms_to_deadline(door.os.clock.milliseconds());
    if (wait > 0 && !line->wait_for_data(wait)) {
      const int left = keys.ms_to_deadline(door.os.clock.milliseconds());
      if (left > 0) door.os.waiter.sleep_ms(left);
    }
    pump(door, *line);
  }
  return keys.has_key();
}

std::string read_caller_key(Door& door) {
  if (!caller_key_waiting(door)) return "";
  return *door.caller_keys.take();
}

std::optional<CallerKeyDecoder::Position> await_position_report(Door& door, int ms) {
  Line* line = door.line.in_use();
  if (line == nullptr) return std::nullopt;
  const int64_t deadline = door.os.clock.milliseconds() + ms;
  for (;;) {
    pump(door, *line, true);
    if (auto position = door.caller_keys.take_position()) return position;
    const int64_t left = deadline - door.os.clock.milliseconds();
    if (left <= 0) return std::nullopt;
    // A line that cannot wait (a test's) lets the clock move on instead.
    if (!line->wait_for_data(static_cast<int>(left)) && door.os.clock.milliseconds() < deadline)
      door.os.waiter.wait_for_input_or_tick();
  }
}

}  // namespace qw
