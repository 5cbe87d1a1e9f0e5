// The door library's whole state, built once at start-up and passed by
// reference to every operation. Nothing of the library lives in globals, so a
// test can build a complete door on a fake platform.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/caller_key_decoder.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "platform/text_screen.h"
#include "door/caller_charset.h"
#include "door/local_screen.h"
#include "door/door_session.h"
#include "door/door_tables.h"
#include "door/environment.h"
#include "door/sysop_log.h"

namespace qw {

// Thrown by exit_door once the exit steps are done; only main() catches it,
// so the stack unwinds and every destructor (the terminal's above all) runs.
struct DoorExit {
  int code = 0;
};

enum class LineMode : int16_t { fossil = 0, serial = 1, local = -1 };

// The caller's emulation. terminal_mode keeps the number the drop file gave:
// any value above terminal_ansi acts as AVATAR.
enum TerminalMode : int16_t { terminal_plain = 0, terminal_ansi = 1, terminal_avatar = 2 };

// The caller's line as the door drives it: what it was given, how it drives
// it, and whether it has been closed. Chosen once by comm_open, closed once
// by comm_close; every send, read and check goes through in_use().
class DoorLine {
 public:
  explicit DoorLine(std::unique_ptr<Line> given) : given_(std::move(given)) {}

  bool given() const { return given_ != nullptr; }
  Line& device() { return *given_; }
  // The line to talk to, or nullptr in a local session and after close.
  Line* in_use() const { return mode_ == LineMode::local || closed_ ? nullptr : given_.get(); }

  void choose(int16_t port, LineMode mode) {
    port_ = port;
    mode_ = mode;
  }
  LineMode mode() const { return mode_; }
  int16_t port() const { return port_; }
  // The local_mode flag: 1 exactly when the port is 0, a session with no line.
  int16_t local_mode() const { return port_ == 0 ? 1 : 0; }

  // True the first time only.
  bool close() { return !std::exchange(closed_, true); }

 private:
  std::unique_ptr<Line> given_;
  LineMode mode_ = LineMode::local;
  int16_t port_ = 0;
  bool closed_ = false;
};

class Door;

// The fatal exit (input/exits), declared here as well for the friend below.
[[noreturn]] void fatal_exit(Door& door, std::string_view message);

// What the caller is about, as the sysop's listing of the nodes shows it.
enum class Activity { menu, entering_line, reading_wall, chat };

// What the sysop's hot keys have started and not yet finished: run-time
// state, not a setting. Only the chat (input/chat) changes it; the hot-key
// poll reads it, so that Alt-C in a chat starts no second one.
class SysopActivity {
 public:
  bool chat_active() const { return chat_active_; }

 private:
  friend void sysop_chat(Door& door);
  bool chat_active_ = false;
};

// The session clock, in door seconds. Kept by input/session_clock (the time
// hot keys move session_start, the key wait counts interludes); read by the
// status lines and the wall.
struct SessionClock {
  // Door seconds run on from the first reading: the tick count's midnight
  // wrap is seen and added in, so a mark taken before midnight compares with
  // a reading after it by plain subtraction.
  uint32_t last_tick = 0;
  int32_t clock_days = 0;
  int32_t time_allowed = 0;
  int32_t session_start = 0;
  int16_t time_warning_given = 0;
  int16_t inactivity_limit = 120;
  // When the caller last typed (a door second), for the sysop's listing.
  int32_t last_key_second = 0;
  // Counts the sysop's chats and shells: a key wait restarts its silent time
  // after one.
  uint32_t sysop_interludes = 0;

  // What the clock's last full turn wrote and what it depended on, so that
  // the turns after it (one after every piece sent) return at once until the
  // next minute, the warning or the limit is due. Written only by
  // service_session; any change to what it was taken from, or to the time
  // field's cells, sends the next turn the full way.
  struct TimeFieldMemo {
    bool valid = false;
    int32_t from_second = 0;  // it holds for door seconds [from_second, due_second)
    int32_t due_second = 0;
    int32_t time_allowed = 0;
    int32_t session_start = 0;
    int16_t time_warning_given = 0;
    int16_t status_enabled = 0;
    int16_t timer_running = 0;
    int16_t status_attr = 0;
    int16_t time_warning_seconds = 0;
    std::string suffix;  // the text the field was built with
    std::string field;   // as written at row 25, column 72; empty when none was
  } time_field;
};

// The session clock's two kinds of turn: the time field, the warning and the
// limit; or the status lines redrawn first, then the same.
enum class ClockTurn : int16_t { check_time = 0, redraw_status = 1 };

// What the layers above the output install for it to call back, so that
// output never reaches up into them. `after_every_send` is the session
// clock's turn, which init_door_io installs. It may end the door:
// past the time limit it runs the exit, which throws DoorExit out through
// the send that called it. Unset, nothing is called.
struct SendHooks {
  void (*after_every_send)(Door& door, ClockTurn turn) = nullptr;
};

class Door {
 public:
  // `platform` must outlive the door. `line` is the caller's line when there
  // is one (nullptr for a local session); the door owns it.
  Door(const Platform& platform, std::unique_ptr<Line> line = nullptr);

  Platform os;
  SendHooks hooks;

  // Output state. The caller's emulation: a TerminalMode, or above.
  int16_t terminal_mode() const { return terminal_mode_; }
  // What an alert sends the caller: a bell, or nothing.
  const std::string& alert_text() const { return alert_text_; }
  TextScreen screen;
  LocalScreen local{screen};

  DoorLine line;
  // What the caller has typed, decoded into keys (door/caller_keys); what
  // the caller's terminal speaks, chosen once the line is open
  // (door/caller_charset).
  CallerKeyDecoder caller_keys{cp437_from_unicode};
  CallerCharset charset;

  SessionClock clock;
  SysopActivity sysop;

  // Whether the caller's keys may pause or end a display.
  int16_t display_interruptible() const { return display_interruptible_; }
  // Set by the wall program and the chat; only ever read for the sysop.
  Activity activity = Activity::menu;
  // What start-up found: the multitasker, and what the sysop's screen can
  // show (the first detection's answer). `video_facts` is what main found
  // about the sysop's terminal.
  int16_t multitasker() const { return multitasker_; }
  int16_t video_adapter() const { return video_adapter_; }
  VideoFacts video_facts;

  int16_t setting(DoorSetting k) const { return settings_[k]; }
  // The emulator reads two settings on every byte, so it keeps copies of
  // them; this is the one place they are taken from the table.
  void apply_screen_settings();
  const std::string& text(DoorText k) const { return texts_[k]; }

  // A message for the sysop to read after the door has ended (the fatal
  // exit's): the local screen is cleared on the way out, so main() writes it
  // again once the terminal is restored.
  const std::string& after_exit_message() const { return after_exit_message_; }

  // The sysop's log, when start-up has opened one; not owned.
  SysopLog* log = nullptr;

 private:
  // The library's own copies of the two tables. init_door_io takes them
  // (comm_open adds the FOSSIL mark to the connection text as it opens the
  // line); after that only the two setters change an entry. Everything else
  // reads them through text() and setting().
  friend void init_door_io(Door& door, const DoorTexts& texts, const DoorSettings& settings,
                           int16_t& requested_mode, int16_t& flow_control, int16_t& irq);
  friend void comm_open(Door& door, int16_t& requested_mode, int16_t flow_control, int16_t& irq);
  friend void set_door_text(Door& door, int k, std::string text);
  friend void set_door_setting(Door& door, int k, int16_t value);
  DoorTexts texts_;
  DoorSettings settings_;
  // Set at start from the drop file's number, held to ANSI for a UTF-8
  // caller, changed by the program: every one through set_terminal_mode.
  friend void set_terminal_mode(Door& door, int16_t mode);
  int16_t terminal_mode_ = terminal_plain;
  // Each written by one function: the alert by set_alert, the start-up
  // findings by init_door_io, the message by fatal_exit, the display's
  // switch by set_display_interruptible.
  friend void set_alert(Door& door, int16_t on);
  friend void fatal_exit(Door& door, std::string_view message);
  friend void set_display_interruptible(Door& door, int16_t flag);
  std::string alert_text_ = "\a";
  int16_t multitasker_ = 0;
  int16_t video_adapter_ = 0;
  std::string after_exit_message_;
  int16_t display_interruptible_ = 1;
};

// The caller's emulation, as the door library's interface reads and sets it.
int16_t get_terminal_mode(const Door& door);
void set_terminal_mode(Door& door, int16_t mode);

// Notes an event for the sysop; nothing when there is no log.
inline void log_event(Door& door, std::string_view event, std::string_view details) {
  if (door.log != nullptr) door.log->record(event, details);
}

// The session clock's turn, when the session layer has installed it. May
// throw DoorExit (see SendHooks).
inline void run_after_every_send(Door& door, ClockTurn turn) {
  if (door.hooks.after_every_send != nullptr) door.hooks.after_every_send(door, turn);
}

}  // namespace qw
