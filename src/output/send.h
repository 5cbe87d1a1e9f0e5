// Sending: every character the door shows leaves through these. The caller's
// line gets the bytes, the local screen emulator gets the very same bytes,
// and then the session clock gets one turn (Door::hooks.after_every_send), so
// the status line stays current and the time limit holds even while the door
// only writes.
//
// That turn is a way out: once the time is up it runs the door's exit, which
// throws DoorExit, so a send marked "May end the door" may not return. Code
// that sends between two steps that belong together must leave its state
// consistent before the send, as nothing after it is sure to run.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "door/door.h"

namespace qw {

inline constexpr std::string_view kCrLfText = "\r\n";
inline constexpr std::string_view kBackspaceText = "\b \b";
inline constexpr std::string_view kBackspaceByteText = "\b";
inline constexpr std::string_view kFormfeedText = "\f";
inline constexpr std::string_view kAnsiResetText = "\x1b[0m";
inline constexpr std::string_view kAnsiBoldText = "\x1b[1m";

// To the caller and the local screen, then the session clock's turn. May end
// the door (throws DoorExit).
void send_text(Door& door, std::string_view text);
// The text and CR LF, as one send_text. May end the door (throws DoorExit).
void send_line(Door& door, std::string_view text);
// n CR LFs, each its own send_text. May end the door (throws DoorExit).
void send_newlines(Door& door, int n);
// n destructive backspaces, each its own send_text. May end the door (throws
// DoorExit).
void send_backspaces(Door& door, int n);
// To the caller and the local screen, without the session clock's turn: for
// the clock's own messages, which must not re-enter it. Never ends the door.
void send_text_direct(Door& door, std::string_view text);
// A long display's pieces (as much as the line writes at once): each to the
// caller and the local screen, with the session clock's turn and the sysop's
// screen brought up to date only by serve_pieces, which the display calls
// every few KB, before a key acts and at its end. The line gathers that much
// before it writes, and it is in those writes that time passes for the door,
// so the clock sees the same moments; what is sent and shown is the same.
// send_piece never ends the door; serve_pieces may (throws DoorExit).
void send_piece(Door& door, std::string_view text);
void serve_pieces(Door& door);
// To the caller only, without the clock's turn. Never ends the door.
void send_remote(Door& door, std::string_view text);
// The alert (a bell, or nothing) to the caller only. Never ends the door.
void send_alert(Door& door);
void set_alert(Door& door, int16_t on);
// Local screen only; the sysop's terminal is brought up to date. Never ends
// the door.
void show_local(Door& door, std::string_view text);

// By entry number, as programs built on the library count them, or by name.
void set_door_text(Door& door, int k, std::string text);
void set_door_setting(Door& door, int k, int16_t value);
inline void set_door_text(Door& door, DoorText k, std::string text) {
  set_door_text(door, static_cast<int>(k), std::move(text));
}
inline void set_door_setting(Door& door, DoorSetting k, int16_t value) {
  set_door_setting(door, static_cast<int>(k), value);
}
void set_carrier_watch(Door& door, int16_t value);

}  // namespace qw
