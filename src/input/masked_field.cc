#include "input/editor_steps.h"
#include "input/editors.h"
#include "input/keys.h"
#include "output/screen_control.h"
#include "output/send.h"

namespace qw {

using namespace editor;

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
    const KeyPress press = next_cursor_key_press(door);
    // The caller's Delete at the end of the field can only mean Backspace.
    const bool delete_at_end = press.from_caller && press.text == kDelKey && pos == len + 1;
    const std::string key = delete_at_end ? std::string(1, kBs) : press.text;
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

}  // namespace qw
