#include "input/editors.h"

#include <algorithm>
#include <cstdlib>

#include "input/keys.h"
#include "input/session_clock.h"
#include "output/screen_control.h"
#include "output/send.h"
#include "door/text.h"

namespace qw {

namespace {

constexpr char kCr = '\r';
constexpr char kBs = '\b';
constexpr char kEsc = '\x1b';

std::string blanks(int n) { return std::string(static_cast<size_t>(std::max(n, 0)), ' '); }

// A byte that shows as a character on the screen. A control byte typed into
// a field would act on both screens instead (a form feed clears them, byte 22
// starts an AVATAR command on the local one), so the editors refuse them.
bool shows(char c) {
  const auto byte = static_cast<uint8_t>(c);
  return byte >= 32 && byte != 127;
}

struct Color {
  int fg, bg;
};

Color color_in_force(const Door& door) {
  const uint8_t attr = door.local.current_attr();
  return {attr % 16, attr / 16};
}

// A cursor key from either side, or "" when what arrived was none.
std::string next_cursor_key(Door& door) {
  wait_for_key(door);
  return read_cursor_key(door);
}

}  // namespace

void input_line(Door& door, std::string_view prompt, std::string& result, int fg, int bg,
                int16_t max) {
  const Color before = color_in_force(door);
  send_text(door, prompt);
  result.clear();
  int limit = max;
  const bool upper = limit < 0;
  if (upper) limit = -limit;
  set_color(door, fg, bg);
  send_text(door, blanks(limit) + "\x1b[" + int_text(limit) + "D");
  for (;;) {
    wait_for_key(door);
    std::string key = get_key(door);
    if (upper) key = upper_case(key);
    const char c = key[0];
    if (c == kCr) {
      set_color(door, before.fg, before.bg);
      send_newlines(door, 1);
      return;
    }
    if (c == kEsc) {
      send_backspaces(door, static_cast<int>(result.size()));
      result.clear();
    } else if (c == kBs) {
      if (!result.empty()) {
        result.pop_back();
        send_backspaces(door, 1);
      }
    } else if (shows(c) && static_cast<int>(result.size()) < limit) {
      send_text(door, std::string(1, c));
      result.push_back(c);
    }
  }
}

void menu_select(Door& door, std::string_view title, const std::vector<std::string>& items,
                 int16_t count, int16_t& chosen, int text_color, int key_color, int bg, int top,
                 int box_style, int box_shadow) {
  const int n = std::clamp<int>(count, 0, static_cast<int>(items.size()));
  if (n == 0) {
    chosen = 0;
    return;
  }
  const Color before = color_in_force(door);
  int w = 0;
  for (int i = 0; i < n; ++i) w = std::max(w, static_cast<int>(items[i].size()));
  const int left = (80 - w) / 2;
  const int right = left + w;
  const int inner = w + 6;
  auto item_row = [&](int i) { return top + i + 1; };

  set_color(door, text_color, bg);
  draw_box(door, left - 3, top, right + 4, top + n + 3, box_style, box_shadow);
  move_cursor(door, top, left - 1);
  send_text(door, title);
  move_cursor(door, top + 1, left - 2);
  send_text(door, blanks(inner));
  for (int i = 1; i <= n; ++i) {
    const std::string& item = items[i - 1];
    move_cursor(door, item_row(i), left - 2);
    send_text(door, "   ");
    if (!item.empty()) {
      set_color(door, key_color, bg);
      send_text(door, item.substr(0, 1));
      set_color(door, text_color, bg);
    }
    const std::string rest = item.empty() ? "" : item.substr(1);
    send_text(door, rest + blanks(inner - 3 - static_cast<int>(item.size())));
  }
  move_cursor(door, top + n + 2, left - 2);
  send_text(door, blanks(inner));

  auto draw_marker = [&](int i, bool on) {
    move_cursor(door, item_row(i), left - 1);
    send_text(door, on ? ">" : " ");
    move_cursor(door, item_row(i), right + 2);
    // The cursor rests on the closing mark, where the caller looks.
    send_text(door, on ? "<\x1b[D" : " ");
  };

  int current = 1;
  draw_marker(current, true);
  for (;;) {
    const std::string key = next_cursor_key(door);
    if (key.empty()) continue;
    if (key == "\r") break;
    int next = current;
    bool picked = false;
    if (key == kUpKey || key == "8") {
      next = current == 1 ? n : current - 1;
    } else if (key == kDownKey || key == "2") {
      next = current == n ? 1 : current + 1;
    } else if (key == kHomeKey || key == "7") {
      next = 1;
    } else if (key == kEndKey || key == "1") {
      next = n;
    } else if (key.size() == 1) {
      for (int i = 1; i <= n; ++i) {
        if (!items[i - 1].empty() && items[i - 1][0] == key[0]) {
          next = i;
          picked = true;
          break;
        }
      }
    }
    if (next != current) {
      draw_marker(current, false);
      current = next;
      draw_marker(current, true);
    }
    if (picked) break;
  }
  set_color(door, before.fg, before.bg);
  chosen = static_cast<int16_t>(current);
}

void choose_from_line(Door& door, std::string_view choices, int16_t initial, int16_t& chosen) {
  std::vector<std::string> items;
  int16_t n = 0;
  split_text(choices, items, n, ";");
  n = std::min<int16_t>(n, 10);
  if (n == 0) {
    chosen = 0;
    return;
  }
  struct Place {
    int row, col;
  };
  std::vector<Place> places;
  for (int i = 0; i < n; ++i) {
    places.push_back({door.local.cursor_row(), door.local.cursor_col()});
    set_color(door, 7, 1);
    send_text(door, "  " + items[i] + "  ");
    set_color(door, 7, 0);
    send_text(door, " ");
  }
  // The brackets take the places of the blanks right beside the item, so
  // the bar keeps its layout while the choice moves.
  auto draw = [&](int i, bool on) {
    const Place& p = places[i - 1];
    move_cursor(door, p.row, p.col + 1);
    if (on) {
      set_color(door, 14, 1);
      send_text(door, "[");
      set_color(door, 15, 1);
      send_text(door, items[i - 1]);
      set_color(door, 14, 1);
      send_text(door, "]");
    } else {
      set_color(door, 7, 1);
      send_text(door, " " + items[i - 1] + " ");
    }
  };

  int current = initial >= 1 && initial <= n ? initial : 1;
  draw(current, true);
  for (;;) {
    const std::string key = next_cursor_key(door);
    if (key.empty()) continue;
    if (key == "\r") break;
    int next = current;
    if (key == kRightKey || key == kDownKey || key == "6" || key == " ") {
      next = current == n ? 1 : current + 1;
    } else if (key == kLeftKey || key == kUpKey || key == "4") {
      next = current == 1 ? n : current - 1;
    } else if (key == kHomeKey || key == "7") {
      next = 1;
    } else if (key == kEndKey || key == "1") {
      next = n;
    }
    if (next != current) {
      draw(current, false);
      current = next;
      draw(current, true);
    }
  }
  chosen = static_cast<int16_t>(current);
}

void split_text(std::string_view text, std::vector<std::string>& items, int16_t& count,
                std::string_view separator) {
  items.clear();
  if (!text.empty()) {
    if (separator.empty()) {
      items.emplace_back(text);
    } else {
      size_t from = 0;
      for (size_t at; (at = text.find(separator, from)) != std::string_view::npos;
           from = at + separator.size())
        items.emplace_back(text.substr(from, at - from));
      items.emplace_back(text.substr(from));
    }
  }
  count = static_cast<int16_t>(items.size());
}

int16_t mask_position_editable(std::string_view mask, int position) {
  if (position > static_cast<int>(mask.size())) return 1;
  if (position < 1) return 0;
  const char c = mask[static_cast<size_t>(position - 1)];
  return c == '9' || c == 'x' ? 1 : 0;
}

void edit_masked_field(Door& door, std::string_view mask, std::string& result) {
  const int len = static_cast<int>(mask.size());
  auto editable = [&](int p) { return mask_position_editable(mask, p) == 1; };
  result.assign(mask);
  for (int p = 1; p <= len; ++p)
    if (editable(p)) result[static_cast<size_t>(p - 1)] = ' ';
  send_text(door, result);
  if (len > 0) cursor_left(door, len);

  // The cursor stands before field position `pos`; len + 1 is the end.
  int pos = 1;
  auto skip_fixed = [&] {
    while (pos <= len && !editable(pos)) {
      send_text(door, result.substr(static_cast<size_t>(pos - 1), 1));
      ++pos;
    }
  };
  auto back_to = [&](int p) {
    if (pos > p) cursor_left(door, pos - p);
    pos = p;
  };
  auto previous_editable = [&] {
    for (int p = pos - 1; p >= 1; --p)
      if (editable(p)) return p;
    return 0;
  };
  // A "9" takes a digit. An "x" takes any character that shows on the
  // screen, so a mask can hold letters too; a blank typed there leaves the
  // position open.
  auto accepts = [&](int p, char c) {
    if (mask[static_cast<size_t>(p - 1)] == '9') return c >= '0' && c <= '9';
    return shows(c);
  };
  auto filled = [&] {
    for (int p = 1; p <= len; ++p)
      if (editable(p) && result[static_cast<size_t>(p - 1)] == ' ') return false;
    return true;
  };

  skip_fixed();
  for (;;) {
    const std::string key = next_cursor_key(door);
    if (key.empty()) continue;
    if (key == "\r") {
      if (filled()) return;
    } else if (key == "\b") {
      const int p = previous_editable();
      if (p == 0) continue;
      back_to(p + 1);
      send_backspaces(door, 1);
      result[static_cast<size_t>(p - 1)] = ' ';
      pos = p;
    } else if (key == kLeftKey) {
      if (const int p = previous_editable(); p != 0) back_to(p);
    } else if (key == kRightKey) {
      if (pos <= len) {
        cursor_right(door, 1);
        ++pos;
        skip_fixed();
      }
    } else if (key == kHomeKey) {
      back_to(1);
      skip_fixed();
    } else if (key == kEndKey) {
      if (pos <= len) cursor_right(door, len + 1 - pos);
      pos = len + 1;
    } else if (key.size() == 1 && pos <= len && accepts(pos, key[0])) {
      send_text(door, key);
      result[static_cast<size_t>(pos - 1)] = key[0];
      ++pos;
      skip_fixed();
    }
  }
}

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
    const std::string key = get_key(door);
    if (key.size() != 1) continue;
    const char c = key[0];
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
