#include "startup/init_door_io.h"

#include "door/caller_line.h"
#include "door/environment.h"
#include "input/keys.h"
#include "input/session_clock.h"
#include "output/screen_control.h"
#include "output/status_lines.h"
#include "door/text.h"

namespace qw {

void init_door_io(Door& door, const DoorTexts& texts, const DoorSettings& settings,
                  int16_t& requested_mode, int16_t& flow_control, int16_t& irq) {
  door.screen.wipe();
  // Every send from here on gives the session clock its turn.
  door.hooks.after_every_send = &service_session;
  door.texts_ = texts;
  door.settings_ = settings;
  door.apply_screen_settings();
  door.multitasker_ = detect_multitasker();
  // The local screen lives in memory and always keeps the caller's colours:
  // a watcher's terminal may show them where the door's own does not.
  door.os.console.set_palette(
      monochrome_adapter(detect_video_adapter(door.video_adapter_, door.video_facts))
          ? Palette::monochrome
          : Palette::colour);
  door.local.init();
  door.clock.inactivity_limit = door.setting(DoorSetting::inactivity_seconds);
  set_display_interruptible(door, 1);
  set_terminal_mode(door, static_cast<int16_t>(parse_integer(door.text(DoorText::terminal_text))));
  comm_open(door, requested_mode, flow_control, irq);
  choose_caller_charset(door);
  start_session_clock(door);
  // From now on the time limit ends the call even while a send waits on a
  // caller who has stopped taking anything.
  comm_set_send_give_up(door, &time_limit_reached);
  status_redraw(door);
  poll_sysop_keys(door);
  clear_screen(door);
}

}  // namespace qw
