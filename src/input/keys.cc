#include "input/keys.h"

#include <string>

#include "door/caller_keys.h"
#include "door/caller_line.h"
#include "door/text.h"
#include "input/chat.h"
#include "input/exits.h"
#include "input/session_clock.h"
#include "input/sysop_shell.h"
#include "output/send.h"
#include "output/status_lines.h"

namespace qw {

namespace {

constexpr int16_t kAltX = -45, kAltR = -19, kAltH = -35, kAltJ = -36, kAltC = -46;
constexpr int16_t kAltMinus = -130, kAltEquals = -131;
constexpr std::string_view kShellRefusedText = "No shell on a watched node";

bool time_keys_work(const Door& door) {
  return door.setting(DoorSetting::time_keys_enabled) == 1 &&
         door.setting(DoorSetting::timer_running) != 0;
}

// The sysop's log notes every hot key that acts, before it acts: an exit
// never comes back to say so.
void log_time_key(Door& door, std::string_view change) {
  const int32_t left = quiet_minutes_left(door);
  log_event(door, "sysop-key",
            "time " + std::string(change) + " (" + int_text(left) +
                (left == 1 ? " minute left)" : " minutes left)"));
}

// At once, not at the idle door's next turn a minute on: the sysop pressed
// the key to see the time change.
void show_time_change(Door& door) {
  service_session(door, ClockTurn::check_time);
  door.os.console.present(door.screen);
}

void act_on_hot_key(Door& door, int16_t code) {
  switch (code) {
    case kAltX:
    case kAltR:
      if (door.setting(DoorSetting::exit_keys_enabled) == 1) {
        log_event(door, "sysop-key", "exit");
        exit_door(door, EndReason::sysop_exit);
      }
      break;
    case kAltH:
      log_event(door, "sysop-key", "hang-up");
      hang_up(door);
      exit_door(door, EndReason::sysop_hang_up);
      break;
    case kAltJ:
      // The shell would run on the door's own terminal, away from the
      // watching sysop and in the caller's session.
      if (door.os.console.watched()) {
        log_event(door, "sysop-key", "shell refused: the node is watched");
        status_message(door, kShellRefusedText);
        break;
      }
      log_event(door, "sysop-key", "shell");
      sysop_shell(door);
      ++door.clock.sysop_interludes;
      break;
    case kAltMinus:
      if (time_keys_work(door)) {
        door.clock.session_start -= 60;
        log_time_key(door, "-1 minute");
        show_time_change(door);
      }
      break;
    case kAltEquals:
      if (time_keys_work(door)) {
        door.clock.session_start += 60;
        if (door.clock.session_start > 60) door.clock.time_warning_given = 0;
        log_time_key(door, "+1 minute");
        show_time_change(door);
      }
      break;
    case kAltC:
      if (!door.sysop.chat_active()) {
        log_event(door, "sysop-key", "chat");
        sysop_chat(door);
        ++door.clock.sysop_interludes;
      }
      break;
    default: break;  // other Alt keys are swallowed
  }
}

}  // namespace

void note_caller_key(Door& door) { door.clock.last_key_second = door_second(door); }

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
  const int16_t remote = door.line.local_mode() != 1 && caller_key_waiting(door) ? 1 : 0;
  // A second queued Alt key is the next poll's, not a key for the program.
  if (local_key_waiting(door)) return 1;
  return remote;
}

KeyPress read_key_press(Door& door) {
  service_session(door, ClockTurn::check_time);
  // A key typed with Alt belongs to the hot-key poll; it never reaches the
  // program, even when it is queued behind another.
  if (!door.os.keyboard.alt_held()) {
    if (auto key = door.os.keyboard.read_key()) return {key->text, false};
  }
  if (door.line.local_mode() != 1) {
    if (std::string key = read_caller_key(door); !key.empty()) {
      note_caller_key(door);
      return {std::move(key), true};
    }
  }
  return {};
}

std::string read_raw_key(Door& door) { return read_key_press(door).text; }

KeyPress get_key_press(Door& door) {
  service_session(door, ClockTurn::check_time);
  for (;;) {
    wait_for_key(door);
    KeyPress key = read_key_press(door);
    if (!key.text.empty()) return key;
  }
}

std::string get_key(Door& door) { return get_key_press(door).text; }

KeyPress read_cursor_key_press(Door& door) {
  KeyPress k = read_key_press(door);
  if (k.text == kEscKey) {
    // Both sides' sequences arrive decoded, so this ESC is the ESC key; what
    // follows it at once is still taken with it, as an ESC "[" and a final
    // letter typed one by one make a cursor key.
    wait_ticks(door, 1);
    if (key_waiting(door) == 0) return {};
    if (get_key(door) != "[") return {};
    const std::string d = get_key(door);
    for (const auto& [letter, key] : {std::pair{"A", &kUpKey},
                                      {"B", &kDownKey},
                                      {"C", &kRightKey},
                                      {"D", &kLeftKey},
                                      {"H", &kHomeKey},
                                      {"K", &kEndKey}})
      if (d == letter) return {*key, k.from_caller};
    return {};
  }
  for (const std::string* known :
       {&kUpKey, &kDownKey, &kRightKey, &kLeftKey, &kHomeKey, &kEndKey, &kDelKey})
    if (k.text == *known) return k;
  if (k.text.size() == 2) return {};  // other extended keys are dropped
  return k;
}

std::string read_cursor_key(Door& door) { return read_cursor_key_press(door).text; }

bool erases_like_backspace(const KeyPress& key) {
  return key.from_caller && (key.text == kLeftKey || key.text == kDelKey);
}

void set_display_interruptible(Door& door, int16_t flag) { door.display_interruptible_ = flag; }
void set_exit_keys(Door& door, int16_t flag) {
  set_door_setting(door, DoorSetting::exit_keys_enabled, flag);
}
void set_time_keys(Door& door, int16_t flag) {
  set_door_setting(door, DoorSetting::time_keys_enabled, flag);
}

}  // namespace qw
