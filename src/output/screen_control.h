// Screen control for the caller's terminal: the bytes depend on the terminal
// mode (plain, ANSI, AVATAR) and on the colour and cursor that the local
// screen emulator has derived from everything sent so far.
//
// Each of these that sends does it through send_text, so each may end the
// door as a send may (see output/send.h): it throws DoorExit once the time
// is up.
#pragma once

#include <string>
#include <string_view>

#include "door/door.h"
#include "door/pc_colors.h"

namespace qw {

inline bool is_ansi(const Door& door) { return door.terminal_mode() == terminal_ansi; }
inline bool is_avatar(const Door& door) { return door.terminal_mode() > terminal_ansi; }

// draw_box's frames: single lines, or double lines on the sides named.
enum BoxStyle : int {
  box_single = 0,
  box_double_top = 2,    // double horizontals, single verticals
  box_double_sides = 3,  // single horizontals, double verticals
  box_double = 4,
};
enum BoxShadow : int { box_no_shadow = 0, box_shadow = 1 };

// Also gives the session clock its turns with the status lines redrawn. May
// end the door (throws DoorExit).
void clear_screen(Door& door);
// Sends only what changes the colour in force. May end the door (throws
// DoorExit).
void set_color(Door& door, int fg, int bg);
// May end the door (throws DoorExit).
void reset_color(Door& door);
// May end the door (throws DoorExit).
void move_cursor(Door& door, int row, int col);
// May end the door (throws DoorExit).
void cursor_left(Door& door, int n);
// May end the door (throws DoorExit).
void cursor_right(Door& door, int n);
// May end the door (throws DoorExit).
void draw_box(Door& door, int left, int top, int right, int bottom, int style, int shadow);
// The text with the movement in front of it that centres it on the current
// row; the caller sends the result.
std::string centered(const Door& door, std::string_view text);

}  // namespace qw
