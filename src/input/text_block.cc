#include "input/editor_steps.h"
#include "input/editors.h"
#include "input/keys.h"
#include "output/screen_control.h"
#include "output/send.h"

namespace qw {

using namespace editor;

void enter_text_block(Door& door, std::vector<std::string>& lines, int16_t max, int left, int width,
                      int16_t esc_flag) {
  lines.clear();
  if (max <= 0 || width <= 0) return;
  const size_t limit = static_cast<size_t>(max);
  const size_t w = static_cast<size_t>(width);
  move_cursor(door, door.local.cursor_row(), left);
  auto new_row = [&] {
    send_newlines(door, 1);
    if (left > 1) cursor_right(door, left - 1);
  };
  // The last permitted line ends the entry once it is full.
  auto last_line_full = [&](const std::string& line) {
    return lines.size() + 1 == limit && line.size() == w;
  };

  std::string line;
  for (;;) {
    const KeyPress press = get_key_press(door);
    const std::string& key = press.text;
    if (key.size() != 1 && !erases_like_backspace(press)) continue;
    const char c = erases_like_backspace(press) ? kBs : key[0];
    if (c == kCr) {
      lines.push_back(line);
      line.clear();
      // CR on the last permitted line uses it up.
      if (lines.size() >= limit) return;
      new_row();
      continue;
    }
    if (c == kBs) {
      if (!line.empty()) {
        line.pop_back();
        send_text(door, kBackspaceByteText);
      }
      continue;
    }
    if (c == kEsc) {
      if (esc_flag != 0) continue;
      lines.push_back(line);
      return;
    }
    line.push_back(c);
    if (line.size() <= w) {
      send_text(door, key);
      if (last_line_full(line)) {
        lines.push_back(line);
        return;
      }
      continue;
    }
    // The line is one past its width (only while more lines may follow).
    // It breaks at its last blank; the word after it moves to the next row
    // and is rubbed out here. A blank typed at the edge is the break itself,
    // and a line without a blank is cut at the width. The character just
    // typed was never shown on this row.
    std::string kept, moved;
    const size_t blank = line.rfind(' ', w - 1);
    if (c == ' ') {
      kept = line.substr(0, w);
    } else if (blank != std::string::npos) {
      kept = line.substr(0, blank);
      moved = line.substr(blank + 1);
    } else {
      kept = line.substr(0, w);
      moved = line.substr(w);
    }
    if (!moved.empty()) send_backspaces(door, static_cast<int>(moved.size()) - 1);
    lines.push_back(kept);
    new_row();
    send_text(door, moved);
    line = moved;
    if (last_line_full(line)) {
      lines.push_back(line);
      return;
    }
  }
}

}  // namespace qw
