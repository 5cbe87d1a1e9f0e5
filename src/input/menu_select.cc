/*
 * Shows a framed list and moves a marker over it until an item is chosen. menu_select sizes the
 * box from the longest item, has it drawn once, then hands select_item two callbacks: mark paints
 * or wipes the marker on one row, and move turns a key into the next item. Item numbers are
 * 1-based throughout, so the vector is read at i - 1.
 */
#include <algorithm>

#include "input/editor_steps.h"
#include "input/editors.h"
#include "input/keys.h"
#include "output/screen_control.h"
#include "output/send.h"

namespace qw {

using namespace editor;

namespace {

// The box's rows: title, a blank row, the items, a blank row. Every row
// inside the frame is `inner` cells wide, from column left - 2.
struct MenuBox {
  // With a longest item of 10, left is 35, right 45 and inner 16: the frame stands in columns 32
  // and 49, the markers in 34 and 47, the text from 36 to 45.
  int top, left, right, inner;
  int item_row(int i) const { return top + i + 1; }
};

void draw_menu_box(Door& door, const MenuBox& box, std::string_view title,
                   const std::vector<std::string>& items, int n, int text_color, int key_color,
                   int bg, int box_style, int box_shadow) {
  set_color(door, text_color, bg);
  // The frame goes first because the title is written over its top row.
  draw_box(door, box.left - 3, box.top, box.right + 4, box.top + n + 3, box_style, box_shadow);
  move_cursor(door, box.top, box.left - 1);
  send_text(door, title);
  move_cursor(door, box.top + 1, box.left - 2);
  send_text(door, blanks(box.inner));
  for (int i = 1; i <= n; ++i) {
    const std::string& item = items[i - 1];
    move_cursor(door, box.item_row(i), box.left - 2);
    send_text(door, "   ");
    if (!item.empty()) {
      set_color(door, key_color, bg);
      send_text(door, item.substr(0, 1));
      set_color(door, text_color, bg);
    }
    const std::string rest = item.empty() ? "" : item.substr(1);
    // The padding fills the row to the full inner width: with inner 16, an item of 4 gets 3 blanks
    // before it and 9 after.
    send_text(door, rest + blanks(box.inner - 3 - static_cast<int>(item.size())));
  }
  move_cursor(door, box.top + n + 2, box.left - 2);
  send_text(door, blanks(box.inner));
}

}  // namespace

void menu_select(Door& door, std::string_view title, const std::vector<std::string>& items,
                 int16_t count, int16_t& chosen, int text_color, int key_color, int bg, int top,
                 int box_style, int box_shadow) {
  // Keeps every index inside the vector: a count of 9 with 5 items gives 5, a negative count gives
  // 0.
  const int n = std::clamp<int>(count, 0, static_cast<int>(items.size()));
  if (n == 0) {
    chosen = 0;
    return;
  }
  const Color before = color_in_force(door);
  int w = 0;
  for (int i = 0; i < n; ++i) w = std::max(w, static_cast<int>(items[i].size()));
  const int left = (80 - w) / 2;
  const MenuBox box{top, left, left + w, w + 6};
  draw_menu_box(door, box, title, items, n, text_color, key_color, bg, box_style, box_shadow);

  auto mark = [&](int i, bool on) {
    move_cursor(door, box.item_row(i), box.left - 1);
    send_text(door, on ? ">" : " ");
    move_cursor(door, box.item_row(i), box.right + 2);
    // The cursor rests on the closing mark, where the caller looks.
    send_text(door, on ? "<\x1b[D" : " ");
  };
  // The movement keys are tested before the first characters, so 8, 2, 7 and 1 move the marker
  // even when an item starts with that digit. The match is exact in case, and the first of several
  // equal initials wins. Any other key leaves the marker where it is.
  auto move = [&](const std::string& key, int current) -> Move {
    if (key == kUpKey || key == "8") return {previous_item(current, n)};
    if (key == kDownKey || key == "2") return {next_item(current, n)};
    if (key == kHomeKey || key == "7") return {1};
    if (key == kEndKey || key == "1") return {n};
    if (key.size() == 1) {
      for (int i = 1; i <= n; ++i)
        if (!items[i - 1].empty() && items[i - 1][0] == key[0]) return {i, true};
    }
    return {current};
  };

  mark(1, true);
  const int current = select_item(door, 1, mark, move);
  set_color(door, before.fg, before.bg);
  chosen = static_cast<int16_t>(current);
}

}  // namespace qw
