// Keys from both sides: the caller's bytes over the line and the sysop's
// local keyboard. Every poll also watches the carrier and the sysop's hot
// keys (Alt combinations), which may end the door from inside any wait.
#pragma once

#include <cstdint>
#include <string>

#include "door/door.h"

namespace qw {

// Extended-key strings of the local keyboard: byte 0 and the PC scan code.
inline const std::string kEscKey = "\x1b";
inline const std::string kUpKey = std::string("\0\x48", 2);
inline const std::string kDownKey = std::string("\0\x50", 2);
inline const std::string kRightKey = std::string("\0\x4D", 2);
inline const std::string kLeftKey = std::string("\0\x4B", 2);
inline const std::string kHomeKey = std::string("\0\x47", 2);
inline const std::string kEndKey = std::string("\0\x4F", 2);
inline const std::string kDelKey = std::string("\0\x53", 2);

// A key and the side it came from. The caller's cursor and function keys
// arrive as the same extended-key strings as the local keyboard's.
struct KeyPress {
  std::string text;
  bool from_caller = false;
};

void poll_sysop_keys(Door& door);
// The caller typed just now (for the sysop's listing of the nodes).
void note_caller_key(Door& door);
int16_t key_waiting(Door& door);
// A key of the sysop's keyboard for the program: one typed with Alt belongs
// to the hot-key poll, even when queued behind another.
bool local_key_waiting(Door& door);
std::string read_raw_key(Door& door);
KeyPress read_key_press(Door& door);
// Never empty.
std::string get_key(Door& door);
KeyPress get_key_press(Door& door);
// Cursor keys of either side as the extended-key strings; other extended
// keys and the ESC key give "".
std::string read_cursor_key(Door& door);
KeyPress read_cursor_key_press(Door& door);
// The caller's Left and Delete, in an editor whose cursor stays at the end
// of the text: there both can only mean Backspace. The local keyboard's
// cursor keys keep having no effect there.
bool erases_like_backspace(const KeyPress& key);

void set_display_interruptible(Door& door, int16_t flag);
void set_exit_keys(Door& door, int16_t flag);
void set_time_keys(Door& door, int16_t flag);

}  // namespace qw
