#include <algorithm>

#include "input/editor_steps.h"
#include "input/editors.h"
#include "input/keys.h"
#include "output/screen_control.h"
#include "output/send.h"

namespace qw {

using namespace editor;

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
    set_color(door, color_grey, color_blue);
    send_text(door, "  " + items[i] + "  ");
    set_color(door, color_grey, color_black);
    send_text(door, " ");
  }
  // The brackets take the places of the blanks right beside the item, so
  // the bar keeps its layout while the choice moves.
  auto mark = [&](int i, bool on) {
    const Place& p = places[i - 1];
    move_cursor(door, p.row, p.col + 1);
    if (on) {
      set_color(door, color_yellow, color_blue);
      send_text(door, "[");
      set_color(door, color_white, color_blue);
      send_text(door, items[i - 1]);
      set_color(door, color_yellow, color_blue);
      send_text(door, "]");
    } else {
      set_color(door, color_grey, color_blue);
      send_text(door, " " + items[i - 1] + " ");
    }
  };
  auto move = [&](const std::string& key, int current) -> Move {
    if (key == kRightKey || key == kDownKey || key == "6" || key == " ")
      return {next_item(current, n)};
    if (key == kLeftKey || key == kUpKey || key == "4") return {previous_item(current, n)};
    if (key == kHomeKey || key == "7") return {1};
    if (key == kEndKey || key == "1") return {n};
    return {current};
  };

  const int first = initial >= 1 && initial <= n ? initial : 1;
  mark(first, true);
  chosen = static_cast<int16_t>(select_item(door, first, mark, move));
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

}  // namespace qw
