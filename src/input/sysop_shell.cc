#include "input/sysop_shell.h"

#include <string>

#include "door/caller_line.h"
#include "input/session_clock.h"
#include "output/send.h"

namespace qw {

void sysop_shell(Door& door) {
  send_line(door, std::string(kCrLfText) + door.text(DoorText::shell_notice_text));
  door.local.clear_window();
  show_local(door, std::string(kCrLfText) + door.text(DoorText::shell_local_text));
  door.local.set_cursor(door.setting(DoorSetting::shell_row), 1);
  door.local.place_hardware_cursor();
  door.os.console.present(door.screen);
  // The caller waits for as long as the shell runs: the notice must be there.
  comm_flush(door);
  // The door's screen is left as the shell starts: the shell's own screen
  // must tell the sysop how to come back.
  if (!door.os.shell.run_interactive(door.text(DoorText::shell_local_text)))
    show_local(door, "\r\nThe command shell could not be started.\r\n");
  service_session(door, ClockTurn::redraw_status);
  service_session(door, ClockTurn::check_time);
  door.local.set_cursor(1, 1);
  door.local.place_hardware_cursor();
  send_line(door, std::string(kCrLfText) + door.text(DoorText::shell_return_text) +
                      std::string(kCrLfText));
}

}  // namespace qw
