#include "output/send.h"

#include <string>

#include "door/caller_line.h"

namespace qw {

namespace {

void mirror(Door& door, std::string_view text) {
  door.local.put_text(text);
  door.local.place_hardware_cursor();
}

}  // namespace

void send_text(Door& door, std::string_view text) {
  comm_send(door, text);
  mirror(door, text);
  run_after_every_send(door, ClockTurn::check_time);
  door.os.console.present(door.screen);
}

void send_line(Door& door, std::string_view text) {
  std::string line(text);
  line.append(kCrLfText);
  send_text(door, line);
}

void send_newlines(Door& door, int n) {
  for (int i = 0; i < n; ++i) send_text(door, kCrLfText);
}

void send_backspaces(Door& door, int n) {
  for (int i = 0; i < n; ++i) send_text(door, kBackspaceText);
}

void send_text_direct(Door& door, std::string_view text) {
  comm_send(door, text);
  mirror(door, text);
  door.os.console.present(door.screen);
}

void send_piece(Door& door, std::string_view text) {
  comm_send(door, text);
  door.local.put_text(text);
}

void serve_pieces(Door& door) {
  door.local.place_hardware_cursor();
  run_after_every_send(door, ClockTurn::check_time);
  door.os.console.present(door.screen);
}

void send_remote(Door& door, std::string_view text) { comm_send(door, text); }

void send_alert(Door& door) { send_remote(door, door.alert_text()); }

void set_alert(Door& door, int16_t on) { door.alert_text_.assign(on != 0 ? 1 : 0, '\a'); }

void show_local(Door& door, std::string_view text) {
  mirror(door, text);
  door.os.console.present(door.screen);
}

void set_door_text(Door& door, int k, std::string text) { door.texts_[k] = std::move(text); }

void set_door_setting(Door& door, int k, int16_t value) {
  door.settings_[k] = value;
  door.apply_screen_settings();
}

void set_carrier_watch(Door& door, int16_t value) {
  set_door_setting(door, DoorSetting::watch_carrier, value);
}

}  // namespace qw
