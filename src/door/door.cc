#include "door/door.h"

namespace qw {

Door::Door(const Platform& platform, std::unique_ptr<Line> caller_line)
    : os(platform), line(std::move(caller_line)) {}

void Door::apply_screen_settings() {
  local.window_lines = setting(DoorSetting::window_lines);
  local.avatar_enabled = setting(DoorSetting::avatar_local) != 0;
}

int16_t get_terminal_mode(const Door& door) { return door.terminal_mode(); }
void set_terminal_mode(Door& door, int16_t mode) { door.terminal_mode_ = mode; }

}  // namespace qw
