#include "output/status_lines.h"

#include <string>

#include "output/status_writer.h"

namespace qw {

namespace {
uint8_t status_attribute(const Door& door) {
  return static_cast<uint8_t>(door.setting(DoorSetting::status_attr) & 0xFF);
}
}  // namespace

void write_status_text(Door& door, std::string_view text, int row, int col, int attr) {
  write_status_cells(door.screen, text, row, col, static_cast<uint8_t>(attr & 0xFF));
}

void clear_status_area(Door& door) {
  if (door.setting(DoorSetting::status_enabled) == 0) return;
  const std::string blanks(80, ' ');
  for (int row = door.setting(DoorSetting::window_lines) + 1; row <= 25; ++row)
    write_status_text(door, blanks, row, 1, status_attribute(door));
}

void status_redraw(Door& door) {
  if (door.setting(DoorSetting::status_enabled) == 0) return;
  const uint8_t attr = status_attribute(door);
  clear_status_area(door);
  write_status_text(door, door.text(DoorText::user_name_text), 25, 2, attr);
  write_status_text(door,
                    door.line.local_mode() == 1 ? door.text(DoorText::local_mode_text)
                                                : door.text(DoorText::connect_text),
                    25, door.setting(DoorSetting::status_baud_col), attr);
  if (door.setting(DoorSetting::window_lines) < 24)
    write_status_text(door, door.text(DoorText::status_title_text),
                      door.setting(DoorSetting::window_lines) + 1, 1, attr);
}

void status_message(Door& door, std::string_view text) {
  const uint8_t attr = status_attribute(door);
  write_status_text(door, std::string(80, ' '), 25, 1, attr);
  write_status_text(door, text, 25, (80 - static_cast<int>(text.size())) / 2, attr);
  door.os.console.present(door.screen);
}

}  // namespace qw
