// The wall's dialogs: entering a line (any caller) and deleting one (the
// sysop only), and showing the wall.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/door.h"
#include "door/door_session.h"
#include "wall/wall_config.h"
#include "wall/wall_environment.h"
#include "wall/wall_file.h"

namespace qw {

// What the wall program knows for the whole run.
struct WallState {
  std::string terminal_text;      // from the drop file: picks the screen shown
  std::string display_base_name;  // the generated screens' name, without extension
  bool is_sysop = false;
  int line_color = 0;  // the last colour chosen, kept from one entry to the next
  WallSettings file_settings;
};

WallState make_wall_state(const WallConfig& config, const DoorSession& session,
                          const WallEnvironment& env = {});

void enter_line(Door& door, WallState& wall, WallFiles& files);
// What became of the deletion: done also when nothing was chosen.
Status delete_wall_line(Door& door, const WallState& wall, WallFiles& files);
void show_wall(Door& door, const WallState& wall);
// Notes in the sysop's log a change that was not made, or whose screens
// still show the wall before it, with the wall's path and the reason the
// wall layer gave; nothing for a change that was made. `change` names it:
// "add", "delete", "rebuild", "create".
void log_change(Door& door, WallFiles& files, std::string_view change, const Status& outcome);
// Tells the caller when a change could not be made, or was made but the
// screens still show the wall before it; nothing otherwise.
void report_if_not_stored(Door& door, Status outcome);
// The same for the first run's wall, which no caller asked for.
void report_if_not_created(Door& door, Status outcome);

}  // namespace qw
