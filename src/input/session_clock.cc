#include "input/session_clock.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "door/caller_line.h"
#include "door/environment.h"
#include "input/exits.h"
#include "input/keys.h"
#include "output/send.h"
#include "output/status_lines.h"
#include "door/text.h"

namespace qw {

uint32_t tick_count(Door& door) { return door.os.clock.tick_count(); }

int32_t door_second(Door& door) {
  const uint32_t tick = tick_count(door);
  // Only a fall of more than half a day is midnight; the tick count never
  // runs backwards otherwise.
  if (door.clock.last_tick > tick && door.clock.last_tick - tick > Clock::kTicksPerDay / 2)
    ++door.clock.clock_days;
  door.clock.last_tick = tick;
  return static_cast<int32_t>((int64_t{door.clock.clock_days} * Clock::kTicksPerDay + tick) / 18);
}

int32_t elapsed_door_seconds(int32_t mark, int32_t now) {
  int32_t elapsed = now - mark;
  // Far behind means midnight has passed since the mark. A mark a little
  // ahead of now is the sysop's Alt-= early in a call: that is time given,
  // not a day gone, so it stays negative and the caller has more time left.
  if (elapsed < -kDoorSecondsPerDay / 2) elapsed += kDoorSecondsPerDay;
  return elapsed;
}

void wait_ticks(Door& door, int16_t n) {
  for (int count = std::abs(static_cast<int>(n)); count > 0; --count) {
    const uint32_t low = tick_count(door) & 0xFF;
    while ((tick_count(door) & 0xFF) == low) door.os.waiter.wait_for_tick();
  }
}

namespace {

// A drop file may say anything for the minutes; the allowance is kept far
// enough inside 32 bits that no later sum with the clock can overflow.
constexpr int64_t kMostSeconds = INT32_MAX - 4 * int64_t{kDoorSecondsPerDay};

int32_t seconds_left_at(const Door& door, int32_t now) {
  // Plain subtraction: the door second runs on across midnight, and a start
  // moved past now by Alt-= is time given, however much of it.
  const int64_t left = int64_t{door.clock.time_allowed} - (int64_t{now} - door.clock.session_start);
  return static_cast<int32_t>(std::clamp<int64_t>(left, -kMostSeconds, kMostSeconds));
}

}  // namespace

int32_t seconds_left(Door& door) { return seconds_left_at(door, door_second(door)); }

// The same test as the clock's turn makes, so that a send given up for it
// is followed by the exit at the very next turn.
bool time_limit_reached(Door& door) { return seconds_left(door) <= 0; }

void start_session_clock(Door& door) {
  const int64_t seconds = int64_t{parse_integer(door.text(DoorText::minutes_text))} * 60;
  door.clock.time_allowed =
      static_cast<int32_t>(std::clamp<int64_t>(seconds, -kMostSeconds, kMostSeconds));
  door.clock.session_start = door_second(door) - 1;
  door.clock.last_key_second = door.clock.session_start;
}

namespace {

constexpr int kTimeFieldRow = 25, kTimeFieldCol = 72;

const std::string& time_field_suffix(const Door& door) {
  return door.setting(DoorSetting::timer_running) == 1 ? door.text(DoorText::minutes_suffix_text)
                                                       : door.text(DoorText::paused_status_text);
}

// Whether the time field's cells still hold what the memo says was written
// there: a status message or a redraw in between takes them.
bool time_field_shown(const Door& door, const std::string& field, uint8_t attr) {
  int col = kTimeFieldCol;
  for (const char c : field) {
    if (col > TextScreen::kCols) break;
    if (door.screen.at(kTimeFieldRow, col++) != Cell{static_cast<uint8_t>(c), attr}) return false;
  }
  return true;
}

// Nothing the full turn would do differs from what it did last time: the
// second is inside the span it held for, nothing it was taken from has
// changed, and its field is still on the screen.
bool time_field_current(const Door& door, int32_t now) {
  const SessionClock::TimeFieldMemo& m = door.clock.time_field;
  return m.valid && now >= m.from_second && now < m.due_second &&
         m.time_allowed == door.clock.time_allowed && m.session_start == door.clock.session_start &&
         m.time_warning_given == door.clock.time_warning_given &&
         m.status_enabled == door.setting(DoorSetting::status_enabled) &&
         m.timer_running == door.setting(DoorSetting::timer_running) &&
         m.status_attr == door.setting(DoorSetting::status_attr) &&
         m.time_warning_seconds == door.setting(DoorSetting::time_warning_seconds) &&
         m.suffix == time_field_suffix(door) &&
         time_field_shown(door, m.field, static_cast<uint8_t>(m.status_attr & 0xFF));
}

// Door seconds from now until a full turn would write another field, warn
// or end the call, for `left` seconds left.
int32_t seconds_until_turn_matters(const Door& door, int32_t left) {
  if (left <= 0) return 1;
  // The minutes shown, left / 60 + 1, change when left falls below the
  // current multiple of 60.
  int32_t due = left % 60 + 1;
  due = std::min(due, left);
  const int16_t warn_at = door.setting(DoorSetting::time_warning_seconds);
  if (door.clock.time_warning_given == 0 && warn_at > 0 && left >= warn_at)
    due = std::min(due, left - warn_at + 1);
  return std::max(due, 1);
}

void remember_time_field(Door& door, int32_t now, int32_t left, std::string field) {
  SessionClock::TimeFieldMemo& m = door.clock.time_field;
  m.valid = true;
  m.from_second = now;
  m.due_second = now + seconds_until_turn_matters(door, left);
  m.time_allowed = door.clock.time_allowed;
  m.session_start = door.clock.session_start;
  m.time_warning_given = door.clock.time_warning_given;
  m.status_enabled = door.setting(DoorSetting::status_enabled);
  m.timer_running = door.setting(DoorSetting::timer_running);
  m.status_attr = door.setting(DoorSetting::status_attr);
  m.time_warning_seconds = door.setting(DoorSetting::time_warning_seconds);
  m.suffix = time_field_suffix(door);
  m.field = std::move(field);
}

}  // namespace

void service_session(Door& door, ClockTurn turn) {
  if (turn == ClockTurn::redraw_status) {
    if (door.setting(DoorSetting::status_enabled) == 0) return;
    status_redraw(door);
  }
  const int32_t now = door_second(door);
  if (time_field_current(door, now)) return;
  const int32_t left = seconds_left_at(door, now);
  std::string field;
  if (door.setting(DoorSetting::status_enabled) != 0) {
    if (door.setting(DoorSetting::timer_running) == 1) {
      const int32_t minutes = left / 60 + 1;
      field =
          (minutes >= 0 ? " " : "") + int_text(minutes) + door.text(DoorText::minutes_suffix_text);
    } else {
      field = door.text(DoorText::paused_status_text);
    }
    write_status_text(door, field, 25, 72, door.setting(DoorSetting::status_attr));
  }
  if (left <= 0) {
    door.clock.time_field.valid = false;
    time_limit_exit(door);
  }
  const int16_t warn_at = door.setting(DoorSetting::time_warning_seconds);
  if (warn_at > left && door.clock.time_warning_given == 0 && warn_at > 0) {
    // Marked before the message goes out, as the message's own sends may
    // take the clock's turn again.
    door.clock.time_field.valid = false;
    send_alert(door);
    send_text_direct(door, std::string(kCrLfText) + door.text(DoorText::time_warning_text) +
                               std::string(kCrLfText));
    door.clock.time_warning_given = 1;
  }
  remember_time_field(door, now, left, std::move(field));
}

namespace {

// Door seconds until a waiting door next has something of its own to do:
// the minutes on the status row change, the time warning or limit comes,
// or the inactivity warning or hang-up. Until then only a key or the line
// can need it, and those wake the wait by themselves.
int32_t seconds_until_due(Door& door, int32_t idle, bool warned) {
  constexpr int32_t kLongestSleep = 60;
  const int32_t left = seconds_left(door);
  int32_t due = std::min(kLongestSleep, left % 60 + 1);
  due = std::min(due, left);
  const int16_t warn_at = door.setting(DoorSetting::time_warning_seconds);
  if (door.clock.time_warning_given == 0 && warn_at > 0 && left >= warn_at)
    due = std::min(due, left - warn_at + 1);
  if (!warned) due = std::min(due, door.clock.inactivity_limit - 29 - idle);
  due = std::min(due, door.clock.inactivity_limit + 1 - idle);
  return std::max(due, 1);
}

}  // namespace

void wait_for_key(Door& door) {
  int32_t activity_mark = door_second(door);
  uint32_t interludes = door.clock.sysop_interludes;
  bool warned = false;
  for (;;) {
    if (key_waiting(door) != 0) return;
    // A chat or a shell ran inside the poll: the caller was busy with the
    // sysop all along, so the silent time starts again, warning and all.
    if (door.clock.sysop_interludes != interludes) {
      interludes = door.clock.sysop_interludes;
      activity_mark = door_second(door);
      warned = false;
    }
    if (door.setting(DoorSetting::give_time_slices) == 1) {
      const uint32_t tick = tick_count(door);
      const int32_t due = seconds_until_due(door, door_second(door) - activity_mark, warned);
      give_up_time_slice(door, static_cast<uint32_t>(due) * 18 - tick % 18);
    }
    poll_sysop_keys(door);
    if (door.clock.sysop_interludes != interludes) continue;
    const int32_t now = door_second(door);
    service_session(door, ClockTurn::check_time);
    door.os.console.present(door.screen);
    const int32_t idle = now - activity_mark;
    if (idle > door.clock.inactivity_limit - 30 && !warned) {
      send_alert(door);
      send_line(door, door.text(DoorText::inactivity_warning_text));
      warned = true;
    }
    if (idle > door.clock.inactivity_limit) {
      send_line(door, door.text(DoorText::inactivity_hangup_text));
      wait_ticks(door, 54);
      hang_up(door);
      exit_door(door, EndReason::inactivity);
    }
  }
}

int32_t quiet_minutes_left(Door& door) { return seconds_left(door) / 60 + 1; }

int16_t minutes_left(Door& door) {
  service_session(door, ClockTurn::check_time);
  return static_cast<int16_t>(
      std::clamp<int32_t>(seconds_left(door) / 60 + 1, INT16_MIN, INT16_MAX));
}

void set_time_allowed(Door& door, int16_t minutes) {
  door.clock.time_allowed = int32_t{minutes} * 60 - 1;
  service_session(door, ClockTurn::check_time);
}

void set_inactivity_timeout(Door& door, int16_t minutes) {
  // Less than a minute would hang up every caller after one silent second,
  // and more than 546 minutes does not fit the limit: both are brought in.
  const int32_t seconds = int32_t{minutes} * 60;
  door.clock.inactivity_limit = static_cast<int16_t>(std::clamp<int32_t>(seconds, 60, 32767));
  comm_set_send_timeout(door, door.clock.inactivity_limit);
}

void time_limit_exit(Door& door) {
  write_status_text(door, door.text(DoorText::exceeded_status_text),
                    door.setting(DoorSetting::window_lines) + 1, 70,
                    door.setting(DoorSetting::status_attr));
  send_alert(door);
  send_text_direct(door, door.text(DoorText::time_exceeded_text));
  hang_up(door);
  exit_door(door, EndReason::time_limit);
}

}  // namespace qw
