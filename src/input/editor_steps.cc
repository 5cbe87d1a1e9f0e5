#include "input/editor_steps.h"

#include <algorithm>

#include "input/keys.h"
#include "input/session_clock.h"

namespace qw::editor {

std::string blanks(int n) { return std::string(static_cast<size_t>(std::max(n, 0)), ' '); }

bool shows(char c) {
  const auto byte = static_cast<uint8_t>(c);
  return byte >= 32 && byte != 127;
}

Color color_in_force(const Door& door) {
  const uint8_t attr = door.local.current_attr();
  return {attr % 16, attr / 16};
}

std::string next_cursor_key(Door& door) { return next_cursor_key_press(door).text; }

KeyPress next_cursor_key_press(Door& door) {
  wait_for_key(door);
  return read_cursor_key_press(door);
}

int select_item(Door& door, int current, const std::function<void(int item, bool on)>& mark,
                const std::function<Move(const std::string& key, int current)>& move) {
  for (;;) {
    const std::string key = next_cursor_key(door);
    if (key.empty()) continue;
    if (key == "\r") return current;
    const Move m = move(key, current);
    if (m.next != current) {
      mark(current, false);
      current = m.next;
      mark(current, true);
    }
    if (m.chosen) return current;
  }
}

}  // namespace qw::editor
