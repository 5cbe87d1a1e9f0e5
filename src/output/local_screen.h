// The sysop's mirror of the caller's screen. It is fed exactly the bytes the
// caller is sent and interprets them as a terminal would: plain text, ANSI
// control sequences (ANSI music swallowed) and AVATAR commands, drawing inside
// a window of the TextScreen. Its cursor and attribute are also the door's
// record of the caller's screen state, which the output operations consult.
//
// The parser is a byte-at-a-time state machine; a sequence split across two
// texts simply continues with the next one. Every byte has a defined effect,
// and no byte sequence reads or writes outside the 80x25 grid.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text_screen.h"

namespace qw {

class LocalScreen {
 public:
  // `screen` must outlive this object.
  explicit LocalScreen(TextScreen& screen);

  // local_put_char: interprets one byte.
  void put_char(uint8_t byte);
  // Every byte of the text, first to last; the hardware cursor is not moved.
  void put_text(std::string_view text);

  // local_screen_init: attribute 7, parser states reset, the ANSI colour map
  // restored, the window rows 1-23 and the cursor at its top left.
  void init();
  // set_local_window: exactly these bounds when 1 <= left <= right <= 80 and
  // 1 <= top <= bottom <= 25, else the whole screen; cursor and saved
  // position go to the window's top left.
  void set_window(int left, int top, int right, int bottom);
  // local_clear_window: blanks the window in current_attr, cursor top left.
  void clear_window();
  // local_scroll_up: the window up by one line; the cursor stays.
  void scroll_up();
  // local_scroll_area: direction 0 up, 1 down; lines 0 stands for
  // `window_lines` lines.
  void scroll_area(int direction, int top, int left, int bottom, int right, int lines,
                   uint8_t attr);
  // Places the TextScreen's hardware cursor on the emulator's cursor.
  void place_hardware_cursor();

  int cursor_row() const { return row_; }
  int cursor_col() const { return col_; }
  void set_cursor(int row, int col);  // brought into the window
  uint8_t current_attr() const { return attr_; }
  void set_current_attr(uint8_t attr) { attr_ = attr; }

  // Inputs from the door's settings and environment.
  bool avatar_enabled = true;   // avatar_local
  bool mono_display = false;    // colours ignored
  int window_lines = 23;        // for scroll_area's "0 lines"
  bool insert_mode() const { return insert_mode_; }

  TextScreen& screen() { return screen_; }

 private:
  // Implementation detail, chosen by the implementer of the .cc.
  struct Parser;
  TextScreen& screen_;
  int row_ = 1, col_ = 1;
  int left_ = 1, top_ = 1, right_ = 80, bottom_ = 23;
  int saved_row_ = 1, saved_col_ = 1;
  uint8_t attr_ = 7;
  bool insert_mode_ = false;
  // Parser state (escape, music, AVATAR, ANSI parameters, repeat pattern).
  enum class State : uint8_t {
    normal,
    after_esc,
    ansi,
    music_start,
    music,
    avatar_command,
    avatar_args,
  };
  State state_ = State::normal;
  uint8_t avatar_command_ = 0;
  int avatar_needed_ = 0;
  std::string avatar_args_;
  std::string repeat_pattern_;
  int repeat_depth_ = 0;
  int params_[11] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  int param_count_ = 0;
  int number_ = 0;
  bool digit_seen_ = false;
  uint8_t color_map_[8] = {0, 4, 2, 6, 1, 5, 3, 7};
};

}  // namespace qw
