#include "wall/wall_program.h"

#include <string>

#include "display/file_display.h"
#include "input/editors.h"
#include "input/exits.h"
#include "input/keys.h"
#include "input/session_clock.h"
#include "output/screen_control.h"
#include "output/send.h"
#include "door/text.h"
#include "wall/wall_config.h"
#include "wall/wall_dialogs.h"
#include "wall/wall_file.h"

namespace qw {

namespace {

struct MenuItem {
  int row;
  const char* key_part;
  const char* rest;
};

constexpr MenuItem kMenu[] = {
    {4, "(E)", "nter a line"},
    {5, "(R)", "ead the lines"},
    {6, "(L)", "eave QuipWall"},
};
constexpr MenuItem kSysopItem = {7, "(*) ", "Delete a line"};

void draw_menu_item(Door& door, const MenuItem& item) {
  move_cursor(door, item.row, 33);
  set_color(door, color_light_red, color_blue);
  send_text(door, item.key_part);
  set_color(door, color_white, color_blue);
  send_line(door, item.rest);
}

void draw_menu(Door& door, bool is_sysop) {
  set_display_interruptible(door, 1);
  clear_screen(door);
  set_color(door, color_light_green, color_black);
  set_color(door, color_white, color_blue);
  draw_box(door, 23, 2, 57, 11, box_single, box_no_shadow);
  for (const MenuItem& item : kMenu) draw_menu_item(door, item);
  if (is_sysop) draw_menu_item(door, kSysopItem);
  move_cursor(door, 9, 1);
  send_text(door, centered(door, "What would you like to do?  "));
}

// A call that began with less time left than the warning's was warned on
// the opening screen, which the menu's first clear wiped a moment later: say
// it again below the menu, and put the cursor back at the prompt.
void repeat_early_time_warning(Door& door) {
  if (door.clock.time_warning_given == 0) return;
  const int row = door.local.cursor_row(), col = door.local.cursor_col();
  move_cursor(door, 13, 1);
  send_alert(door);
  std::string warning = door.text(DoorText::time_warning_text);
  std::erase_if(warning, [](char c) { return c == '\r' || c == '\n'; });
  send_text(door, centered(door, warning));
  move_cursor(door, row, col);
}

[[noreturn]] void say_goodbye(Door& door) {
  const uint32_t start = door.os.clock.tick_count();
  clear_screen(door);
  send_newlines(door, 12);
  set_color(door, color_light_red, color_black);
  send_line(door, centered(door, "Thanks for using QuipWall"));
  // Two seconds on the clock (36.4 ticks), midnight included; keys typed
  // meanwhile are not read.
  constexpr uint32_t kTwoSecondsOfTicks = 37;
  for (;;) {
    const uint32_t now = door.os.clock.tick_count();
    const uint32_t passed = (now + Clock::kTicksPerDay - start) % Clock::kTicksPerDay;
    if (passed >= kTwoSecondsOfTicks) break;
    door.os.waiter.wait_for_tick();
  }
  exit_door(door, EndReason::left);
}

}  // namespace

void run_wall(Door& door, const DoorSession& session, const WallEnvironment& env,
              WallLink* link) {
  auto config = read_wall_config(door.os.files);
  if (!config) fatal_exit(door, config.status().message());  // logged there
  for (const std::string& note : config->notes) log_event(door, "config", note);
  for (const std::string& note : env.notes) log_event(door, "config", note);
  WallState wall = make_wall_state(*config, session, env);
  // While another node holds the wall the door keeps serving the sysop's
  // hot keys and the carrier between tries, each try waiting at most a
  // tick, so the wait never delays an exit.
  WallFiles files(door.os.files, door.os.clock, wall.file_settings,
                  [&door] { poll_sysop_keys(door); });
  if (!files.wall_exists()) {
    const Status created = files.seed_wall_file();
    log_change(door, files, "create", created);
    report_if_not_created(door, created);
  } else {
    // Busy: the node holding the wall brings the screens in line itself.
    const Status refreshed = files.refresh_stale_screens();
    if (!(refreshed == StatusCode::busy)) log_change(door, files, "refresh-screens", refreshed);
  }
  if (link != nullptr) link->open(door, files);
  for (bool first = true;; first = false) {
    door.activity = Activity::menu;
    draw_menu(door, wall.is_sysop);
    if (first) repeat_early_time_warning(door);
    const std::string key = proper_case(get_key(door));
    if (key == "E") {
      door.activity = Activity::entering_line;
      enter_line(door, wall, files);
    } else if (key == "R") {
      door.activity = Activity::reading_wall;
      show_wall(door, wall);
    } else if (key == "L") {
      say_goodbye(door);
    } else if (key == "*" && wall.is_sysop) {
      // After a deletion that could not be made there is nothing to rebuild,
      // and the caller has been told once.
      if (delete_wall_line(door, wall, files) == StatusCode::ok) {
        const Status rebuilt = files.rebuild_wall_screens();
        log_change(door, files, "rebuild-screens", rebuilt);
        report_if_not_stored(door, rebuilt);
      }
    }
  }
}

}  // namespace qw
