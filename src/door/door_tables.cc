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
  t[chat_enter_text] = "\f" + kCrLf + kCrLf + "Sysop Chat Mode Entered...";
  t[chat_status_text] = "\xFE ESC to End Chat Mode" + kCrLf;
  t[chat_greeting_text] = kCrLf + "Hello " + session.user_name + ", this is the Sysop." + kCrLf;
  t[chat_sysop_prefix] = "";
  t[chat_caller_prefix] = "";
  t[chat_exit_text] = kCrLf + kCrLf + "Sysop Chat Mode Ended." + kCrLf;
  t[inactivity_warning_text] =
      kCrLf + kCrLf + "**** Warning - User inactivity timeout in 30 seconds.";
  t[inactivity_hangup_text] = kCrLf + "**** User inactivity timeout, Hanging Up...";
  t[error_prefix_text] = "ERROR: ";
  t[page_header_text] = "\f" "Press S to Stop or P to Pause" + kCrLf;
  t[plain_header_text] = "";
  t[pause_key] = "P";
  t[stop_key] = "S";
  t[hangup_text] = " Hanging Up...";
  t[no_carrier_text] = "No Carrier, Communication Lost.";
  t[missing_file_text] = kCrLf + kCrLf + "Data file not found." + kCrLf;
  t[returning_text] = "  Returning to BBS...";
  t[exceeded_status_text] = "Exceeded  ";
  t[time_exceeded_text] =
      kCrLf + kCrLf + "**** Time Limit Exceeded. Call Back Tomorrow ****" + kCrLf + kCrLf;
  t[more_prompt] = std::string("More ") + "Y" + "/" + "N" + " ? ";
  t[more_yes_key] = "Y";
  t[more_no_key] = "N";
  t[more_erase] = std::string(12, '\b');
  t[status_title_text] = kLibraryBanner;
  t[paused_status_text] = " Paused   ";
  t[shell_notice_text] = kCrLf + "The Sysop has shelled to DOS...";
  t[shell_local_text] = "Sysop DOS Shell Function:" + kCrLf + kCrLf + "Type EXIT to return to door";
  t[shell_return_text] = kCrLf + "The Sysop has Returned from DOS, Thanks for Waiting!";
  t[time_warning_text] =
      kCrLf + "**** Warning: Less than 2 minutes remaining this call." + kCrLf;
  t[user_name_text] = session.user_name;
  t[user_location_text] = session.user_location;
  t[connect_text] = session.connect_text;
  t[port_text] = session.port_text;
  t[terminal_text] = session.terminal_text;
  t[minutes_text] = session.minutes_text;
  t[local_mode_text] = "Local Mode";
  t[minutes_suffix_text] = " min. ";
  return t;
}

DoorSettings default_door_settings() {
  DoorSettings s;
  s[hangup_ticks] = 55;
  s[pause_seconds] = 15;
  s[inactivity_seconds] = 120;
  s[carrier_loss_ticks] = 18;
  s[missing_file_ticks] = 72;
  s[window_lines] = 23;
  s[watch_carrier] = 1;
  s[status_attr] = 1 * 16 + 11;
  s[timer_running] = 1;
  s[reserved_setting_10] = 0;
  s[shell_row] = 5;
  s[exit_keys_enabled] = 1;
  s[time_warning_seconds] = 120;
  s[time_keys_enabled] = 1;
  s[reserved_setting_15] = 0;
  s[chat_active] = 0;
  s[status_enabled] = 1;
  s[status_baud_col] = 42;
  s[avatar_local] = 1;
  s[give_time_slices] = 1;
  return s;
}

}  // namespace qw
