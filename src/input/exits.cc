#include "input/exits.h"

#include <string>

#include "door/caller_line.h"
#include "input/session_clock.h"
#include "output/send.h"
#include "output/status_lines.h"

namespace qw {

void hang_up(Door& door) {
  status_message(door, door.text(DoorText::hangup_text));
  if (door.line.local_mode() == 1) return;
  comm_set_dtr(door, 0);
  wait_ticks(door, door.setting(DoorSetting::hangup_ticks));
  comm_set_dtr(door, 1);
}

void exit_door(Door& door) {
  if (door.terminal_mode != terminal_plain) {
    comm_send(door, kAnsiResetText);
    door.local.put_text(kAnsiResetText);
  }
  if (door.line.local_mode() == 1) {
    door.screen.blank(1, 1, TextScreen::kRows, TextScreen::kCols, 7);
    door.local.set_cursor(1, 1);
    door.screen.set_cursor(1, 1);
  } else {
    status_message(door, door.text(DoorText::returning_text));
  }
  door.os.console.present(door.screen);
  if (door.line.mode() != LineMode::local) comm_close(door);
  throw DoorExit{0};
}

void carrier_lost_exit(Door& door) {
  status_message(door, door.text(DoorText::no_carrier_text));
  wait_ticks(door, door.setting(DoorSetting::carrier_loss_ticks));
  exit_door(door);
}

void fatal_exit(Door& door, std::string_view message) {
  const std::string error = door.text(DoorText::error_prefix_text) + std::string(message);
  door.local.clear_window();
  show_local(door,
             std::string(kCrLfText) + error + std::string(kCrLfText) + std::string(kCrLfText));
  clear_status_area(door);
  // The exit clears the local screen; main() shows the message again once the
  // sysop's terminal is back.
  door.after_exit_message = error;
  exit_door(door);
}

void set_dtr(Door& door, int16_t flag) { comm_set_dtr(door, flag); }

}  // namespace qw
