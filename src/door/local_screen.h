// The sysop's mirror of the caller's screen. It is fed exactly the bytes the
// caller is sent and interprets them as a terminal would: plain text, ANSI
// control sequences (ANSI music swallowed) and AVATAR commands, drawing inside
// a window of the TextScreen. Its cursor and attribute are also the door's
// record of the caller's screen state, which the output operations consult.
//
// The parser is a byte-at-a-time state machine; a sequence split across two
// texts continues with the next one (an ANSI sequence cut short is held, as
// bytes, until the next text completes it). Every byte has a defined effect,
// and no byte sequence reads or writes outside the 80x25 grid.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text_screen.h"

namespace qw {

class LocalScreen {
 public:
  // `screen` must outlive this object.
  explicit LocalScreen(TextScreen& screen);

  // Interprets one byte.
  void put_char(uint8_t byte);
  // Every byte of the text, first to last; the hardware cursor is not moved.
  void put_text(std::string_view text);

  // Attribute 7, parser states reset, the ANSI colour map restored, the
  // window rows 1-23 and the cursor at its top left.
  void init();
  // Exactly these bounds when 1 <= left <= right <= 80 and 1 <= top <=
  // bottom <= 25, else the whole screen; cursor and saved position go to the
  // window's top left.
  void set_window(int left, int top, int right, int bottom);
  // Blanks the window in current_attr, cursor top left.
  void clear_window();
  // The window up by one line; the cursor stays.
  void scroll_up();
  // Direction 0 up, 1 down; lines 0 stands for `window_lines` lines.
  void scroll_area(int direction, int top, int left, int bottom, int right, int lines,
                   uint8_t attr);
  // Places the TextScreen's hardware cursor on the emulator's cursor.
  void place_hardware_cursor();

  int cursor_row() const { return row_; }
  int cursor_col() const { return col_; }
  void set_cursor(int row, int col);  // brought into the window
  uint8_t current_attr() const { return attr_; }
  void set_current_attr(uint8_t attr) { attr_ = attr; }

  // Inputs from the door's settings.
  bool avatar_enabled = true;  // DoorSetting::avatar_local
  int window_lines = 23;       // for scroll_area's "0 lines"
  // The work one AVATAR pattern repeat may do, in bytes fed plus cells
  // written, moved or blanked. The fuzzer lowers it so that its kept inputs
  // replay quickly; the door keeps the default.
  static constexpr long kPatternWorkBudget = 255L * 255 * 255;
  long pattern_work_budget = kPatternWorkBudget;
  bool insert_mode() const { return insert_mode_; }

  TextScreen& screen() { return screen_; }

 private:
  // The parser's states, each with its handler (on_normal, on_after_esc,
  // ...). Music and the AVATAR command and argument phases are states of
  // their own, so the dispatch is a single switch.
  enum class State : uint8_t {
    normal,
    after_esc,
    ansi,
    music_start,
    music,
    avatar_command,
    avatar_args,
  };
  // AVATAR commands that collect argument bytes. The character repeat comes
  // from the bare byte 25, the pattern repeat from 22, 25.
  enum class Command : uint8_t {
    set_attr,
    move_to,
    scroll_up,
    scroll_down,
    clear_area,
    fill_area,
    char_repeat,
    pattern_repeat,
  };

  // Feeds bytes; the loop shared by put_text and the pattern repeat.
  void feed(const uint8_t* p, const uint8_t* end);
  // Keeps [p, end) in held_ when it is the start of an ANSI sequence that the
  // text's end cut, short enough to hold; false when it is not. The text
  // began at `begin`.
  bool hold_cut_sequence(const uint8_t* begin, const uint8_t* p, const uint8_t* end);
  // Holds the first `length` bytes of w0 and w1 (the first lowest, zeros
  // after them), known to be such a start.
  void hold(uint64_t w0, uint64_t w1, int length);
  // Completes the held sequence with the text at p: carried out whole where
  // the plain-text loop would take it whole, else the held bytes go through
  // the states. Returns where the text goes on.
  const uint8_t* resume_held(const uint8_t* p, const uint8_t* end);
  // What resume_held does when the sequence is no colour met before.
  const uint8_t* resume_held_sequence(const uint8_t* p, const uint8_t* end);
  void step(uint8_t byte);

  // State handlers. Those returning bool return false for a byte that ends
  // the sequence without belonging to it; step() then shows it as ordinary.
  void on_normal(uint8_t byte);
  bool on_after_esc(uint8_t byte);
  bool on_ansi(uint8_t byte);
  bool on_music_start(uint8_t byte);
  bool on_music(uint8_t byte);
  bool on_avatar_command(uint8_t byte);
  void on_avatar_args(uint8_t byte);

  void begin_args(Command command, int count);
  void run_command();
  void run_pattern_repeat(uint8_t count);
  void expand_nested_repeats();
  void store_param();
  void apply_colors();
  // `attr` with one "m" parameter applied.
  uint8_t colored(uint8_t attr, int param) const;
  // The sequence at the ESC at p taken whole, on `attr` and `col`; where it
  // ends, or nullptr when it is left to the states.
  const uint8_t* whole_sequence(const uint8_t* p, const uint8_t* end, uint8_t& attr,
                                int& col) const;
  // A colour sequence met before, at the start of `bytes` (eight of them,
  // the first lowest): `attr` changed as it changes it, and its length;
  // else 0.
  int known_color(uint64_t bytes, uint8_t& attr) const;
  // Remembers the colour sequence [p, end), whose bytes (from p on, as for
  // known_color) are `bytes`, when it is short enough and its effect is one
  // of bits kept and bits set.
  void learn_color(const uint8_t* p, const uint8_t* end, uint64_t bytes);
  // known_color for a colour sequence of 9 to 16 bytes: its first eight are
  // `first`, the rest at the start of `rest`.
  int known_long_color(uint64_t first, uint64_t rest, uint8_t& attr) const;
  // learn_color for those.
  void learn_long_color(const uint8_t* p, const uint8_t* end, uint64_t first, uint64_t rest);
  // A move right met before (ESC [ n C), at the start of `bytes` as for
  // known_color: `col` moved as it moves it, and its length; else 0.
  int known_move(uint64_t bytes, int& col) const;
  // Remembers the move right [p, end), whose bytes are `bytes`, when it is
  // at most eight bytes.
  void learn_move(const uint8_t* p, const uint8_t* end, uint64_t bytes);
  // The effect of the colour sequence [p, end) as bits it keeps and bits it
  // sets; false when it swaps bits.
  bool color_effect(const uint8_t* p, const uint8_t* end, uint8_t& keep, uint8_t& set) const;

  // Drawing at the cursor.
  void write_glyph(uint8_t byte);  // no insert shift
  // Takes the plain text at the start of [p, end): glyphs, CR, LF and whole
  // colour and move-right sequences, and holds a sequence the text's end
  // cut; returns where it ends. The text began at `begin`, which it may
  // read back to.
  const uint8_t* write_run(const uint8_t* begin, const uint8_t* p, const uint8_t* end);
  void next_line();  // cursor to the next row, scrolling at the bottom
  void shift_right();
  void delete_char();
  void blank_to_eol();
  static long area(int top, int left, int bottom, int right);
  int clamp_row(int row) const;
  int clamp_col(int col) const;

  TextScreen& screen_;
  int row_ = 1, col_ = 1;
  int left_ = 1, top_ = 1, right_ = 80, bottom_ = 23;
  int saved_row_ = 1, saved_col_ = 1;
  uint8_t attr_ = 7;
  bool insert_mode_ = false;

  State state_ = State::normal;

  // The start of an ANSI sequence cut by the end of a text (ESC, "[", digits
  // and ";"), not yet fed to the states; only held in the normal state.
  // A display's 12-byte pieces cut two in five of its colour changes;
  // taking each whole once the next piece comes is cheaper than parsing it
  // byte by byte, and does the same.
  static constexpr int kHeldMax = 15;
  uint64_t held_[2] = {};  // the bytes, the first lowest
  int held_length_ = 0;

  // ANSI parameters.
  int params_[11] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  int param_count_ = 0;
  int number_ = 0;
  bool digit_seen_ = false;

  // AVATAR arguments (at most five) and the pattern repeat's collection.
  Command command_ = Command::set_attr;
  uint8_t args_[5] = {};
  int arg_count_ = 0;
  int args_needed_ = 0;
  bool pattern_length_known_ = false;
  std::string repeat_pattern_;

  // Colour sequences by their bytes (ESC to "m", at most 8), each with its
  // effect as the attribute bits it keeps and the bits it sets. ANSI art
  // uses a few dozen to a few hundred sequences thousands of times over;
  // taking each at one look spares the parse, whose shape changes from one
  // sequence to the next. A slot keeps the first sequence met for it, so
  // there are several slots to a sequence: with 256, one in five of a long
  // show's sequences found its slot taken and was parsed at every turn.
  // An empty slot's bytes are 0.
  struct KnownColor {
    uint64_t bytes = 0;
    uint8_t keep = 0, set = 0;
  };
  static constexpr int kKnownColorBits = 10;
  std::array<KnownColor, size_t{1} << kKnownColorBits> known_colors_{};
  // And those of 9 to 16 bytes (ESC [ 4 3 ; 1 ; 3 1 m), by their first
  // eight and the rest; an empty slot's are 0.
  struct KnownLongColor {
    uint64_t first = 0, rest = 0;
    uint8_t keep = 0, set = 0;
  };
  static constexpr int kKnownLongColorBits = 8;
  std::array<KnownLongColor, size_t{1} << kKnownLongColorBits> known_long_colors_{};
  // Moves right (ESC [ 5 C), which ANSI art uses for its blank spans, by
  // their bytes (at most 8), each with the columns it moves: at most a row's
  // width, as the window's edge stops it. A table of their own, looked in
  // when the colours' miss: a look for either final byte at once would
  // lengthen every colour's look. An empty slot's bytes are 0.
  struct KnownMove {
    uint64_t bytes = 0;
    uint8_t columns = 0;
  };
  static constexpr int kKnownMoveBits = 8;
  std::array<KnownMove, size_t{1} << kKnownMoveBits> known_moves_{};

  // Pattern repeat execution: the expanded pattern, whether it is being fed,
  // and what is left of the work one pattern repeat may do (see charge()).
  std::string expanded_;
  bool feeding_pattern_ = false;
  long work_left_ = 0;
  // Counts a byte fed or a cell touched against the pattern repeat's budget.
  void charge(long units) {
    if (feeding_pattern_) work_left_ -= units;
  }
};

}  // namespace qw
