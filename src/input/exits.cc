#include "input/exits.h"

#include <string>

#include "door/caller_line.h"
#include "input/session_clock.h"
#include "output/send.h"
#include "output/status_lines.h"

namespace qw {

namespace {

constexpr std::string_view kLineKeptText = " No hang-up: the BBS keeps the line";

// A remote call on a line the door cannot drop (a pseudo-terminal, a pipe):
// when the door ends, the BBS takes the caller back to its menu.
bool line_kept_by_bbs(Door& door) { return door.line.local_mode() == 0 && !comm_can_hang_up(door); }

}  // namespace

void hang_up(Door& door) {
  // The sysop is told as long as a hang-up would last, so a watcher sees
  // it too before the door ends.
  const bool kept = line_kept_by_bbs(door);
  status_message(door, kept ? kLineKeptText : std::string_view(door.text(DoorText::hangup_text)));
  if (door.line.local_mode() == 1) return;
  if (!kept) comm_set_dtr(door, 0);
  wait_ticks(door, door.setting(DoorSetting::hangup_ticks));
  if (!kept) comm_set_dtr(door, 1);
}

namespace {

const char* end_reason_text(EndReason why) {
  switch (why) {
    case EndReason::left: return "left";
    case EndReason::hang_up: return "hang-up";
    case EndReason::time_limit: return "time-limit";
    case EndReason::inactivity: return "inactivity";
    case EndReason::sysop_exit: return "sysop-exit";
    case EndReason::sysop_hang_up: return "sysop-hang-up";
    case EndReason::error: return "error";
  }
  return "unknown";
}

// A lost carrier, in the words the line gives for it.
const char* loss_text(Door& door) {
  // The device is asked only when a line was given; without one the plain hang-up word serves.
  if (!door.line.given()) return end_reason_text(EndReason::hang_up);
  switch (door.line.device().loss()) {
    case Line::Loss::hung_up: break;
    case Line::Loss::hangup_signal: return "hang-up (SIGHUP)";
    case Line::Loss::stalled: return "stalled-caller (took nothing for the send timeout)";
  }
  return end_reason_text(EndReason::hang_up);
}

[[noreturn]] void end_door(Door& door, const char* why) {
  log_event(door, "end", why);
  if (door.terminal_mode() != terminal_plain) {
    comm_send(door, kAnsiResetText);
    door.local.put_text(kAnsiResetText);
  }
  if (door.line.local_mode() == 1) {
    door.screen.wipe();
    door.local.set_cursor(1, 1);
    door.screen.set_cursor(1, 1);
  } else {
    status_message(door, door.text(DoorText::returning_text));
  }
  door.os.console.present(door.screen);
  if (door.line.mode() != LineMode::local) comm_close(door);
  throw DoorExit{0};
}

}  // namespace

void exit_door(Door& door, EndReason why) {
  // The sysop is not to think the caller was let go.
  if (why == EndReason::sysop_hang_up && line_kept_by_bbs(door))
    end_door(door, "sysop-hang-up (line kept by the BBS)");
  end_door(door, end_reason_text(why));
}

void carrier_lost_exit(Door& door) {
  status_message(door, door.text(DoorText::no_carrier_text));
  wait_ticks(door, door.setting(DoorSetting::carrier_loss_ticks));
  end_door(door, loss_text(door));
}

void fatal_exit(Door& door, std::string_view message) {
  const std::string error = door.text(DoorText::error_prefix_text) + std::string(message);
  door.local.clear_window();
  show_local(door,
             std::string(kCrLfText) + error + std::string(kCrLfText) + std::string(kCrLfText));
  clear_status_area(door);
  // The exit clears the local screen; main() shows the message again once the
  // sysop's terminal is back.
  door.after_exit_message_ = error;
  log_event(door, "fatal", message);
  exit_door(door, EndReason::error);
}

void set_dtr(Door& door, int16_t flag) { comm_set_dtr(door, flag); }

}  // namespace qw
