#include "door/door_tables.h"

#include "door/door_session.h"

namespace qw {

namespace {
const std::string kCrLf = "\r\n";
}

// 80 columns exactly; the labels go into columns 66-72 and 74-79.
const char kLibraryBanner[] =
    " QuipWall door library 1.0                                                      ";
static_assert(sizeof(kLibraryBanner) - 1 == 80);

DoorTexts build_door_texts(const DoorSession& session) {
  DoorTexts t;
  t[DoorText::chat_enter_text] = "\f" + kCrLf + kCrLf + "Sysop Chat Mode Entered...";
  t[DoorText::chat_status_text] = "\xFE ESC to End Chat Mode" + kCrLf;
  t[DoorText::chat_greeting_text] =
      kCrLf + "Hello " + session.user_name + ", this is the Sysop." + kCrLf;
  t[DoorText::chat_sysop_prefix] = "";
  t[DoorText::chat_caller_prefix] = "";
  t[DoorText::chat_exit_text] = kCrLf + kCrLf + "Sysop Chat Mode Ended." + kCrLf;
  t[DoorText::inactivity_warning_text] =
      kCrLf + kCrLf + "**** Warning - User inactivity timeout in 30 seconds.";
  t[DoorText::inactivity_hangup_text] = kCrLf + "**** User inactivity timeout, Hanging Up...";
  t[DoorText::error_prefix_text] = "ERROR: ";
  t[DoorText::page_header_text] = "\fPress S to Stop or P to Pause" + kCrLf;
  t[DoorText::plain_header_text] = "";
  t[DoorText::pause_key] = "P";
  t[DoorText::stop_key] = "S";
  t[DoorText::hangup_text] = " Hanging Up...";
  t[DoorText::no_carrier_text] = "No Carrier, Communication Lost.";
  t[DoorText::missing_file_text] = kCrLf + kCrLf + "Data file not found." + kCrLf;
  t[DoorText::returning_text] = "  Returning to BBS...";
  t[DoorText::exceeded_status_text] = "Exceeded  ";
  t[DoorText::time_exceeded_text] =
      kCrLf + kCrLf + "**** Time Limit Exceeded. Call Back Tomorrow ****" + kCrLf + kCrLf;
  t[DoorText::more_prompt] = std::string("More ") + "Y" + "/" + "N" + " ? ";
  t[DoorText::more_yes_key] = "Y";
  t[DoorText::more_no_key] = "N";
  t[DoorText::more_erase] = std::string(12, '\b');
  t[DoorText::status_title_text] = kLibraryBanner;
  t[DoorText::paused_status_text] = " Paused   ";
  t[DoorText::shell_notice_text] = kCrLf + "The Sysop has shelled to DOS...";
  t[DoorText::shell_local_text] =
      "Sysop DOS Shell Function:" + kCrLf + kCrLf + "Type EXIT to return to door";
  t[DoorText::shell_return_text] = kCrLf + "The Sysop has Returned from DOS, Thanks for Waiting!";
  t[DoorText::time_warning_text] =
      kCrLf + "**** Warning: Less than 2 minutes remaining this call." + kCrLf;
  t[DoorText::user_name_text] = session.user_name;
  t[DoorText::user_location_text] = session.user_location;
  t[DoorText::connect_text] = session.connect_text;
  t[DoorText::port_text] = session.port_text;
  t[DoorText::terminal_text] = session.terminal_text;
  t[DoorText::minutes_text] = session.minutes_text;
  t[DoorText::local_mode_text] = "Local Mode";
  t[DoorText::minutes_suffix_text] = " min. ";
  return t;
}

DoorSettings default_door_settings() {
  DoorSettings s;
  s[DoorSetting::hangup_ticks] = 55;
  s[DoorSetting::pause_seconds] = 15;
  s[DoorSetting::inactivity_seconds] = 120;
  s[DoorSetting::carrier_loss_ticks] = 18;
  s[DoorSetting::missing_file_ticks] = 72;
  s[DoorSetting::window_lines] = 23;
  s[DoorSetting::watch_carrier] = 1;
  s[DoorSetting::status_attr] = 1 * 16 + 11;
  s[DoorSetting::timer_running] = 1;
  s[DoorSetting::reserved_setting_10] = 0;
  s[DoorSetting::shell_row] = 5;
  s[DoorSetting::exit_keys_enabled] = 1;
  s[DoorSetting::time_warning_seconds] = 120;
  s[DoorSetting::time_keys_enabled] = 1;
  s[DoorSetting::reserved_setting_15] = 0;
  s[DoorSetting::reserved_setting_16] = 0;
  s[DoorSetting::status_enabled] = 1;
  s[DoorSetting::status_baud_col] = 42;
  s[DoorSetting::avatar_local] = 1;
  s[DoorSetting::give_time_slices] = 1;
  return s;
}

}  // namespace qw
