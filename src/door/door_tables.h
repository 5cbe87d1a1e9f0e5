// The door library's two tables: every text it says by itself and every number
// it can be tuned by. Entries are numbered from 1; the numbers are part of the
// interface between start-up and the library.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qw {

struct DoorSession;

enum class DoorText : int {
  chat_enter_text = 1,
  chat_status_text = 2,
  chat_greeting_text = 3,
  chat_sysop_prefix = 4,
  chat_caller_prefix = 5,
  chat_exit_text = 6,
  inactivity_warning_text = 7,
  inactivity_hangup_text = 8,
  error_prefix_text = 9,
  page_header_text = 10,
  plain_header_text = 11,
  pause_key = 12,
  stop_key = 13,
  hangup_text = 14,
  no_carrier_text = 15,
  missing_file_text = 16,
  returning_text = 17,
  exceeded_status_text = 18,
  time_exceeded_text = 19,
  more_prompt = 20,
  more_yes_key = 21,
  more_no_key = 22,
  more_erase = 23,
  status_title_text = 24,
  paused_status_text = 25,
  shell_notice_text = 26,
  shell_local_text = 27,
  shell_return_text = 28,
  time_warning_text = 29,
  user_name_text = 30,
  user_location_text = 31,
  connect_text = 32,
  port_text = 33,
  terminal_text = 34,
  minutes_text = 35,
  local_mode_text = 36,
  minutes_suffix_text = 37,
};

enum class DoorSetting : int {
  hangup_ticks = 1,
  pause_seconds = 2,
  inactivity_seconds = 3,
  carrier_loss_ticks = 4,
  missing_file_ticks = 5,
  window_lines = 6,
  watch_carrier = 7,
  status_attr = 8,
  timer_running = 9,
  reserved_setting_10 = 10,
  shell_row = 11,
  exit_keys_enabled = 12,
  time_warning_seconds = 13,
  time_keys_enabled = 14,
  reserved_setting_15 = 15,
  // Not read: whether a chat runs is run-time state, kept in Door::sysop
  // by the chat itself.
  reserved_setting_16 = 16,
  status_enabled = 17,
  status_baud_col = 18,
  avatar_local = 19,
  give_time_slices = 20,
};

struct DoorTexts {
  static constexpr int kCount = 37;
  std::array<std::string, kCount + 1> entry{};  // [0] unused
  std::string& operator[](int k) { return entry.at(static_cast<size_t>(k)); }
  const std::string& operator[](int k) const { return entry.at(static_cast<size_t>(k)); }
  std::string& operator[](DoorText k) { return (*this)[static_cast<int>(k)]; }
  const std::string& operator[](DoorText k) const { return (*this)[static_cast<int>(k)]; }
};

struct DoorSettings {
  static constexpr int kCount = 20;
  std::array<int16_t, kCount + 1> entry{};  // [0] unused
  int16_t& operator[](int k) { return entry.at(static_cast<size_t>(k)); }
  int16_t operator[](int k) const { return entry.at(static_cast<size_t>(k)); }
  int16_t& operator[](DoorSetting k) { return (*this)[static_cast<int>(k)]; }
  int16_t operator[](DoorSetting k) const { return (*this)[static_cast<int>(k)]; }
};

// The library's own banner: 80 columns, with room for the terminal label at
// columns 66-72 and the multitasker label at 74-79.
extern const char kLibraryBanner[];

DoorTexts build_door_texts(const DoorSession& session);
DoorSettings default_door_settings();

}  // namespace qw
