#include "input/keys.h"

#include "door/caller_line.h"
#include "input/chat.h"
#include "input/exits.h"
#include "input/session_clock.h"
#include "input/sysop_shell.h"
#include "output/send.h"

namespace qw {

namespace {

constexpr int16_t kAltX = -45, kAltR = -19, kAltH = -35, kAltJ = -36, kAltC = -46;
constexpr int16_t kAltMinus = -130, kAltEquals = -131;

bool time_keys_work(const Door& door) {
  return door.setting(DoorSetting::time_keys_enabled) == 1 &&
         door.setting(DoorSetting::timer_running) != 0;
}

void act_on_hot_key(Door& door, int16_t code) {
  switch (code) {
    case kAltX:
    case kAltR:
      if (door.setting(DoorSetting::exit_keys_enabled) == 1) exit_door(door);
      break;
    case kAltH:
      hang_up(door);
      exit_door(door);
      break;
    case kAltJ:
      sysop_shell(door);
      ++door.clock.sysop_interludes;
      break;
    case kAltMinus:
      if (time_keys_work(door)) door.clock.session_start -= 60;
      break;
    case kAltEquals:
      if (time_keys_work(door)) {
        door.clock.session_start += 60;
        if (door.clock.session_start > 60) door.clock.time_warning_given = 0;
      }
      break;
    case kAltC:
      if (!door.sysop.chat_active()) {
        sysop_chat(door);
        ++door.clock.sysop_interludes;
      }
      break;
    default: break;  // other Alt keys are swallowed
  }
}

}  // namespace

void poll_sysop_keys(Door& door) {
  const bool carrier_gone =
      door.setting(DoorSetting::watch_carrier) == 1 && comm_carrier_lost(door) != 0;
  if (door.os.keyboard.alt_held()) {
    if (auto key = door.os.keyboard.read_key()) act_on_hot_key(door, key->code);
  }
  if (carrier_gone) carrier_lost_exit(door);
}

bool local_key_waiting(Door& door) {
  return door.os.keyboard.key_waiting() && !door.os.keyboard.alt_held();
}

int16_t key_waiting(Door& door) {
  poll_sysop_keys(door);
  const int16_t remote = comm_data_waiting(door);
  // A second queued Alt key is the next poll's, not a key for the program.
  if (local_key_waiting(door)) return 1;
  return remote;
}

std::string read_raw_key(Door& door) {
  service_session(door, 0);
  // A key typed with Alt belongs to the hot-key poll; it never reaches the
  // program, even when it is queued behind another.
  if (!door.os.keyboard.alt_held()) {
    if (auto key = door.os.keyboard.read_key()) return key->text;
  }
  if (door.line.local_mode() != 1 && comm_data_waiting(door) != 0)
    return std::string(1, static_cast<char>(comm_read_byte(door)));
  return "";
}

std::string get_key(Door& door) {
  service_session(door, 0);
  for (;;) {
    wait_for_key(door);
    std::string key = read_raw_key(door);
    if (!key.empty()) return key;
  }
}

std::string read_cursor_key(Door& door) {
  const std::string k = read_raw_key(door);
  if (k == kEscKey) {
    wait_ticks(door, 1);
    if (key_waiting(door) == 0) return "";
    if (get_key(door) != "[") return "";
    const std::string d = get_key(door);
    if (d == "A") return kUpKey;
    if (d == "B") return kDownKey;
    if (d == "C") return kRightKey;
    if (d == "D") return kLeftKey;
    if (d == "H") return kHomeKey;
    if (d == "K") return kEndKey;
    return "";
  }
  for (const std::string* known :
       {&kUpKey, &kDownKey, &kRightKey, &kLeftKey, &kHomeKey, &kEndKey, &kDelKey})
    if (k == *known) return k;
  if (k.size() == 2) return "";  // other extended keys are dropped
  return k;
}

void set_display_interruptible(Door& door, int16_t flag) { door.display_interruptible = flag; }
void set_exit_keys(Door& door, int16_t flag) {
  set_door_setting(door, DoorSetting::exit_keys_enabled, flag);
}
void set_time_keys(Door& door, int16_t flag) {
  set_door_setting(door, DoorSetting::time_keys_enabled, flag);
}
int16_t get_terminal_mode(const Door& door) { return door.terminal_mode; }
void set_terminal_mode(Door& door, int16_t mode) { door.terminal_mode = mode; }

}  // namespace qw
