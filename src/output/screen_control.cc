#include "output/screen_control.h"

#include <algorithm>

#include "output/send.h"
#include "door/text.h"

namespace qw {

namespace {

// PC colour number -> ANSI colour digit.

std::string colour_sequence(char layer, int color) {
  return std::string("\x1b[") + layer + static_cast<char>('0' + kPcAnsiColour[color & 7]) + "m";
}
std::string fg_sequence(int color) { return colour_sequence('3', color); }
std::string bg_sequence(int color) { return colour_sequence('4', color); }

std::string ansi_right(int n) { return "\x1b[" + int_text(n) + "C"; }

struct BoxChars {
  char top_left, horizontal, top_right, bottom_right, bottom_left, vertical;
};

BoxChars box_chars(int style) {
  switch (style) {
    case 2: return {'\xD5', '\xCD', '\xB8', '\xBE', '\xD4', '\xB3'};
    case 3: return {'\xD6', '\xC4', '\xB7', '\xBD', '\xD3', '\xBA'};
    case 4: return {'\xC9', '\xCD', '\xBB', '\xBC', '\xC8', '\xBA'};
    default: return {'\xDA', '\xC4', '\xBF', '\xD9', '\xC0', '\xB3'};
  }
}

char avatar_byte(int value) { return static_cast<char>(std::clamp(value, 0, 255)); }

}  // namespace

void clear_screen(Door& door) {
  // ESC [ H after the clear: BBS terminals home the cursor on ESC [ 2 J, but
  // VT-style terminals (xterm, PuTTY, tmux) leave it where it was.
  send_text(door, is_ansi(door) ? std::string_view("\x1b[0m\x1b[2J\x1b[H") : kFormfeedText);
  run_after_every_send(door, ClockTurn::check_time);
  run_after_every_send(door, ClockTurn::redraw_status);
  door.os.console.present(door.screen);
}

void set_color(Door& door, int fg, int bg) {
  if (is_avatar(door)) {
    const int attr = bg * 16 + fg;
    if (attr != door.local.current_attr())
      send_text(door, std::string{'\x16', '\x01', static_cast<char>(attr & 255)});
    return;
  }
  if (!is_ansi(door)) return;
  const int old_fg = door.local.current_attr() % 16;
  if (old_fg != fg) {
    if (old_fg <= 7 && fg > 7)
      send_text(door, kAnsiBoldText);
    else if (old_fg > 7 && fg <= 7)
      send_text(door, kAnsiResetText);
    send_text(door, fg_sequence(fg));
  }
  // Read again: a reset above also reset the background, here and there.
  const int old_bg = door.local.current_attr() / 16;
  if (old_bg != bg) send_text(door, bg_sequence(bg));
}

void reset_color(Door& door) {
  if (door.terminal_mode() >= terminal_ansi) send_text(door, kAnsiResetText);
}

void move_cursor(Door& door, int row, int col) {
  if (is_ansi(door)) {
    send_text(door, "\x1b[" + int_text(row) + ";" + int_text(col) + "H");
  } else if (is_avatar(door)) {
    send_text(door, std::string{'\x16', '\x08', avatar_byte(row), avatar_byte(col)});
  } else {
    // A plain terminal only goes down and right: line ends, then blanks.
    send_newlines(door, row - door.local.cursor_row());
    const int k = col - door.local.cursor_col();
    if (k > 0) send_text(door, std::string(static_cast<size_t>(k), ' '));
  }
}

void cursor_left(Door& door, int n) { send_text(door, "\x1b[" + int_text(n) + "D"); }

void cursor_right(Door& door, int n) { send_text(door, ansi_right(n)); }

void draw_box(Door& door, int left, int top, int right, int bottom, int style, int shadow) {
  if (door.terminal_mode() < terminal_ansi) return;
  const BoxChars c = box_chars(style);
  const auto w = static_cast<size_t>(std::max(right - left - 1, 0));
  move_cursor(door, top, left);
  const int fg0 = door.local.current_attr() % 16;
  const int bg0 = door.local.current_attr() / 16;
  send_line(door, c.top_left + std::string(w, c.horizontal) + c.top_right);
  const std::string prefix = left > 1 ? ansi_right(left - 1) : "";
  for (int r = top + 1; r < bottom; ++r)
    send_line(door, prefix + c.vertical + std::string(w, ' ') + c.vertical);
  move_cursor(door, bottom, left);
  send_line(door, c.bottom_left + std::string(w, c.horizontal) + c.bottom_right);
  if (shadow != 0) {
    set_color(door, color_dark_grey, color_black);
    for (int r = top + 1; r <= bottom; ++r) {
      move_cursor(door, r, right + 1);
      send_text(door, "\xDB\xDB");
    }
    move_cursor(door, bottom + 1, left + 2);
    send_line(door, std::string(static_cast<size_t>(std::max(right - left + 1, 0)), '\xDB'));
    send_text(door, kAnsiResetText);
  }
  set_color(door, fg0, bg0);
}

std::string centered(const Door& door, std::string_view text) {
  // Column a + 1 in plain mode, column a otherwise; a text of 79 or 80
  // characters (or wider) starts at column 1, so it does not wrap.
  const int a = (80 - static_cast<int>(text.size())) / 2;
  std::string out;
  if (is_avatar(door)) {
    out = {'\x16', '\x08', avatar_byte(door.local.cursor_row()), avatar_byte(std::max(a, 1))};
  } else if (is_ansi(door)) {
    // A terminal takes ESC [0C for one column, the local screen for none:
    // no movement keeps both at column 1.
    if (a > 1) out = "\x1b[" + int_text(a - 1) + "C";
  } else {
    out = "\r" + std::string(static_cast<size_t>(std::max(a, 0)), ' ');
  }
  out.append(text);
  return out;
}

}  // namespace qw
