/*
 * Edits a line at its end only, sending and storing each accepted character together and erasing
 * from both, until CR returns.
 */
#include "door/text.h"
#include "input/editor_steps.h"
#include "input/editors.h"
#include "input/keys.h"
#include "input/session_clock.h"
#include "output/screen_control.h"
#include "output/send.h"

namespace qw {

using namespace editor;

void input_line(Door& door, std::string_view prompt, std::string& result, int fg, int bg,
                int16_t max) {
  const Color before = color_in_force(door);
  send_text(door, prompt);
  result.clear();
  // An int can hold the negation of -32768; a max of -20 gives capitals and a limit of 20.
  int limit = max;
  const bool upper = limit < 0;
  if (upper) limit = -limit;
  set_color(door, fg, bg);
  // A limit of 20 paints 20 blanks in the bar's colours, then moves the cursor back 20 columns.
  send_text(door, blanks(limit) + "\x1b[" + int_text(limit) + "D");
  for (;;) {
    wait_for_key(door);
    const KeyPress press = get_key_press(door);
    std::string key = press.text;
    if (upper) key = upper_case(key);
    // get_key_press never returns an empty text, so key[0] exists; an extended key gives byte 0
    // here unless it erases.
    const char c = erases_like_backspace(press) ? kBs : key[0];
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

}  // namespace qw
