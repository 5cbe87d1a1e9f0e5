// What the editors share: the blanks and colours they draw with, which
// typed bytes may enter a field, and the selection step of the two choosers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "door/door.h"
#include "input/keys.h"

namespace qw::editor {

constexpr char kCr = '\r';
constexpr char kBs = '\b';
constexpr char kEsc = '\x1b';

std::string blanks(int n);

// A byte that shows as a character on the screen. A control byte typed into
// a field would act on both screens instead (a form feed clears them, byte 22
// starts an AVATAR command on the local one), so the editors refuse them.
bool shows(char c);

struct Color {
  int fg, bg;
};
Color color_in_force(const Door& door);

// A cursor key from either side, or "" when what arrived was none.
std::string next_cursor_key(Door& door);
KeyPress next_cursor_key_press(Door& door);

// The item after and before `current` among n, wrapping at both ends.
inline int next_item(int current, int n) { return current == n ? 1 : current + 1; }
inline int previous_item(int current, int n) { return current == 1 ? n : current - 1; }

// What a key does to a chooser's current item: the item it moves to (the
// same one when it does nothing), and whether it also ends the choice.
struct Move {
  int next;
  bool chosen = false;
};

// The choosers' loop: reads cursor keys until CR, or until a key's move says
// chosen; each move to another item redraws the old one unmarked and the new
// one marked. `mark(i, on)` draws item i; `move(key, current)` says what a key
// does. Returns the item chosen.
int select_item(Door& door, int current, const std::function<void(int item, bool on)>& mark,
                const std::function<Move(const std::string& key, int current)>& move);

}  // namespace qw::editor
