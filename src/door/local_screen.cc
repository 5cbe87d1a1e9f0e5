#include "door/local_screen.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

namespace qw {

namespace {

constexpr uint8_t kBs = 8, kTab = 9, kLf = 10, kFf = 12, kCr = 13, kCtrlN = 14;
constexpr uint8_t kAvatar = 22, kRepeat = 25, kEsc = 27;

// ANSI colour number to PC colour number.

// The "m" parameters below 48, each as the bits kept and the bits set. 7
// (reverse) is not of this form; all others not listed change nothing.
struct ColorOp {
  uint8_t keep = 0xFF, set = 0;
};
constexpr std::array<ColorOp, 48> make_color_ops() {
  std::array<ColorOp, 48> ops{};
  ops[0] = {0x00, 0x07};
  ops[1] = {0xFF, 0x08};  // bright
  ops[5] = {0xFF, 0x80};  // blink
  for (int c = 0; c < 8; ++c) {
    ops[30 + c] = {0xF8, kPcAnsiColour[c]};
    ops[40 + c] = {0x8F, static_cast<uint8_t>(kPcAnsiColour[c] << 4)};
  }
  return ops;
}
constexpr std::array<ColorOp, 48> kColorOps = make_color_ops();

// Bytes that the normal state writes as glyphs, whatever the settings. The
// rest (22 and 25 included, which depend on avatar_enabled) go through
// on_normal.
constexpr std::array<bool, 256> make_glyph_table() {
  std::array<bool, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = true;
  for (uint8_t b : {kBs, kTab, kLf, kFf, kCr, kAvatar, kRepeat, kEsc}) t[b] = false;
  return t;
}
constexpr std::array<bool, 256> kGlyph = make_glyph_table();

// The work one pattern repeat may do, in bytes fed plus cells written,
// moved or blanked. Without it a single command, nested once, could feed
// 251 * 255 * 255 bytes, each of which may scroll or clear the window, or run
// character repeats of 255 for every 3 bytes fed: seconds of work for 260
// bytes of input. A pattern that draws thousands of full screens stays below
// it; with it the worst command costs about a tenth of a second. (The
// default is LocalScreen::kPatternWorkBudget.)
// The pattern is fed in pieces of this many bytes, between which the budget
// is looked at; the overrun past the budget is at most one piece's work.
constexpr size_t kFeedPiece = 64;

// The eight bytes at p, the first in the lowest byte.
uint64_t eight_bytes(const uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }
  uint64_t w = 0;
  for (int i = 7; i >= 0; --i) w = (w << 8) | p[i];
  return w;
}

// Up to eight bytes at p, as eight_bytes; zeros for those past `end`.
uint64_t first_bytes(const uint8_t* p, const uint8_t* end) {
  if (end - p >= 8) return eight_bytes(p);
  uint64_t w = 0;
  for (const uint8_t* q = end; q > p;) w = (w << 8) | *--q;
  return w;
}

// The eight bytes at p as eight_bytes when there are eight before `end`;
// else, when [begin, end) holds eight, those up to `end`, with zeros for
// the rest: read as the text's last eight and shifted down.
uint64_t bytes_at(const uint8_t* begin, const uint8_t* p, const uint8_t* end) {
  const ptrdiff_t left = end - p;
  if (left >= 8) return eight_bytes(p);
  if (end - begin >= 8) return eight_bytes(end - 8) >> (8 * (8 - left));
  return first_bytes(p, end);
}

// The bytes of w at out, the lowest first.
void put_eight_bytes(uint8_t* out, uint64_t w) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &w, sizeof w);
    return;
  }
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(w >> (8 * i));
}

// Cells read and written as 64-bit words, four to a word, character in the
// low byte: so on a little-endian machine, where the first byte in memory
// is the lowest.
static_assert(sizeof(Cell) == 2);
constexpr bool kCellsInWords = std::endian::native == std::endian::little;

// Four glyphs (half 0: bytes 0 to 3 of w, half 1: bytes 4 to 7) as four
// cells in `attr`.
uint64_t four_cells(uint64_t w, int half, uint8_t attr) {
  uint64_t x = (w >> (32 * half)) & 0xFFFFFFFFULL;
  x = (x | (x << 16)) & 0x0000FFFF0000FFFFULL;
  x = (x | (x << 8)) & 0x00FF00FF00FF00FFULL;
  return x | uint64_t{attr} * 0x0100010001000100ULL;
}

// Up to eight glyphs, the bytes of w from the lowest, into the first n of
// the eight cells at `at` in `attr`; the other cells keep what they hold.
void put_glyphs(Cell* at, uint64_t w, uint8_t attr, int n) {
  uint64_t cells[2];
  std::memcpy(cells, at, sizeof cells);
  for (int half = 0; half < 2; ++half) {
    const int k = std::clamp(n - 4 * half, 0, 4);
    const uint64_t mask = k == 4 ? ~uint64_t{0} : (uint64_t{1} << (16 * k)) - 1;
    cells[half] = (cells[half] & ~mask) | (four_cells(w, half, attr) & mask);
  }
  std::memcpy(at, cells, sizeof cells);
}

// All eight glyphs of w, without reading the cells they replace.
void put_eight_glyphs(Cell* at, uint64_t w, uint8_t attr) {
  const uint64_t cells[2] = {four_cells(w, 0, attr), four_cells(w, 1, attr)};
  std::memcpy(at, cells, sizeof cells);
}

// The bytes of the sequence at the start of w (an ESC) up to its first
// `final` byte, as a key, and their count. With no such byte among the
// eight: all eight, and 9. Without a branch, as it runs at every ESC; a key
// without its final byte matches no known sequence, and no key is 0.
uint64_t key_to(uint64_t w, uint8_t final, int& length) {
  const uint64_t v = w ^ (final * 0x0101010101010101ULL);  // 0 where a byte is `final`
  const uint64_t m = (v - 0x0101010101010101ULL) & ~v & 0x8080808080808080ULL;
  length = std::countr_zero(m) / 8 + 1;
  return w & (m ^ (m - 1));  // the bits up to the first one's top bit
}
uint64_t color_key(uint64_t w, int& length) { return key_to(w, 'm', length); }

// The bytes of w (the first lowest) that are no parameter byte, each as
// its top bit.
uint64_t non_param_bytes(uint64_t w) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  const uint64_t x = w ^ 0x3030303030303030ULL;  // digits 0 to 9, ";" 11
  const uint64_t past_semicolon = ((x & kLow7) + 0x7474747474747474ULL) | x;
  const uint64_t y = x ^ 0x0A0A0A0A0A0A0A0AULL;  // 0 for ":"
  const uint64_t colon = ~(((y & kLow7) + kLow7) | y);
  return (past_semicolon | colon) & 0x8080808080808080ULL;
}

// Where the ANSI sequence in the sixteen bytes of w0 and w1 (ESC and "["
// first) has its final byte: the first from the third on that is no
// parameter byte; 16 when there is none among them.
int final_at(uint64_t w0, uint64_t w1) {
  if (const uint64_t e0 = non_param_bytes(w0) & 0x8080808080800000ULL)
    return __builtin_ctzll(e0) / 8;
  const uint64_t e1 = non_param_bytes(w1);
  return e1 != 0 ? 8 + __builtin_ctzll(e1) / 8 : 16;
}

// Whether the `left` (1 to 15) bytes of w0 and w1 up to a text's end, from
// an ESC on and zeros past the end, are an ANSI sequence the end cut: ESC,
// "[" and parameter bytes. (The zeros are no parameter bytes.)
bool cut_by_end(uint64_t w0, uint64_t w1, ptrdiff_t left) {
  if (left == 1) return true;
  return ((w0 >> 8) & 0xFF) == '[' && final_at(w0, w1) >= left;
}

// The slot of a key in a table of 2^bits slots.
size_t color_slot(uint64_t key, int bits) {
  return static_cast<size_t>((key * 0x9E3779B97F4A7C15ULL) >> (64 - bits));
}
size_t long_color_slot(uint64_t first, uint64_t rest, int bits) {
  return color_slot(first ^ (rest * 0xC2B2AE3D27D4EB4FULL), bits);
}

}  // namespace

LocalScreen::LocalScreen(TextScreen& screen) : screen_(screen) { repeat_pattern_.reserve(255); }

// ---------------------------------------------------------------------------
// Public operations

void LocalScreen::put_char(uint8_t byte) { feed(&byte, &byte + 1); }

void LocalScreen::put_text(std::string_view text) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  feed(p, p + text.size());
}

void LocalScreen::init() {
  attr_ = 7;
  state_ = State::normal;
  held_length_ = 0;
  repeat_pattern_.clear();
  set_window(1, 1, 80, 23);
}

void LocalScreen::set_window(int left, int top, int right, int bottom) {
  if (1 <= left && left <= right && right <= TextScreen::kCols && 1 <= top && top <= bottom &&
      bottom <= TextScreen::kRows) {
    left_ = left, top_ = top, right_ = right, bottom_ = bottom;
  } else {
    left_ = 1, top_ = 1, right_ = TextScreen::kCols, bottom_ = TextScreen::kRows;
  }
  row_ = saved_row_ = top_;
  col_ = saved_col_ = left_;
}

void LocalScreen::clear_window() {
  screen_.blank(top_, left_, bottom_, right_, attr_);
  charge(area(top_, left_, bottom_, right_));
  row_ = top_;
  col_ = left_;
}

void LocalScreen::scroll_up() { screen_.scroll_up(top_, left_, bottom_, right_, 1, attr_); }

void LocalScreen::scroll_area(int direction, int top, int left, int bottom, int right, int lines,
                              uint8_t attr) {
  if (lines == 0) lines = window_lines;
  if (direction == 1)
    screen_.scroll_down(top, left, bottom, right, lines, attr);
  else
    screen_.scroll_up(top, left, bottom, right, lines, attr);
}

void LocalScreen::place_hardware_cursor() { screen_.set_cursor(row_, col_); }

void LocalScreen::set_cursor(int row, int col) {
  row_ = clamp_row(row);
  col_ = clamp_col(col);
}

// ---------------------------------------------------------------------------
// Dispatch

void LocalScreen::feed(const uint8_t* p, const uint8_t* end) {
  const uint8_t* const begin = p;
  if (held_length_ != 0) p = resume_held(p, end);
  while (p < end) {
    // Most of a screen is plain text and colour changes: runs of glyphs and
    // of ANSI parameters are taken without the per-byte dispatch. Both loops
    // do exactly what step() would.
    if (state_ == State::normal && !insert_mode_) {
      p = write_run(begin, p, end);
      if (p == end) return;
      if (*p == kEsc) {
        if (hold_cut_sequence(begin, p, end)) return;
        if (p + 1 < end && p[1] == '[') {
          on_after_esc(p[1]);
          p += 2;
        }
      }
    }
    if (state_ == State::ansi) {
      // In locals: a store through `this` could alias the bytes read.
      int number = number_;
      bool digit_seen = digit_seen_;
      for (; p < end; ++p) {
        const unsigned digit = *p - unsigned{'0'};
        if (digit <= 9 && number < 199) {
          number = number * 10 + static_cast<int>(digit);
          digit_seen = true;
        } else if (*p == ';') {
          if (param_count_ < 10 && digit_seen) {  // as store_param()
            params_[param_count_++] = number;
            number = 0;
            digit_seen = false;
          }
        } else {
          break;
        }
      }
      number_ = number;
      digit_seen_ = digit_seen;
      if (p == end) return;
      if (!on_ansi(*p)) {
        state_ = State::normal;
        on_normal(*p);
      }
      ++p;
      continue;
    }
    step(*p++);
  }
}

bool LocalScreen::hold_cut_sequence(const uint8_t* begin, const uint8_t* p, const uint8_t* end) {
  const ptrdiff_t length = end - p;
  if (length > kHeldMax) return false;
  const uint64_t w0 = bytes_at(begin, p, end);
  const uint64_t w1 = length > 8 ? bytes_at(begin, p + 8, end) : 0;
  if (!cut_by_end(w0, w1, length)) return false;
  hold(w0, w1, static_cast<int>(length));
  return true;
}

void LocalScreen::hold(uint64_t w0, uint64_t w1, int length) {
  // Kept as words: the next text's first look at them is a word load, which
  // a store of single bytes just before would stall.
  held_[0] = w0;
  held_[1] = w1;
  held_length_ = length;
}

[[gnu::always_inline]] inline const uint8_t* LocalScreen::resume_held(const uint8_t* p,
                                                                      const uint8_t* end) {
  // The usual case, a colour met before, at one look at the held bytes and
  // the text's. The held bytes hold no "m", so the one found is the text's.
  const int held = held_length_;
  if (held < 8) {
    uint8_t attr = attr_;
    if (const int length = known_color(held_[0] | (first_bytes(p, end) << (8 * held)), attr)) {
      held_length_ = 0;
      attr_ = attr;
      return p + (length - held);
    }
  }
  return resume_held_sequence(p, end);
}

const uint8_t* LocalScreen::resume_held_sequence(const uint8_t* p, const uint8_t* end) {
  const int held = held_length_;
  held_length_ = 0;
  const ptrdiff_t size = end - p;
  // The held bytes and the text's as sixteen, zeros past the text's end.
  uint64_t w0 = held_[0], w1 = held_[1];
  const uint64_t first = first_bytes(p, end);
  if (held < 8) {
    w0 |= first << (8 * held);
    w1 = size > 8 - held ? bytes_at(p, p + (8 - held), end) : 0;
  } else {
    w1 |= first << (8 * (held - 8));
  }
  uint8_t attr = attr_;
  // A long colour or a move met before (the zeros past the text's end hold
  // no "m" or "C").
  if (const int length = known_long_color(w0, w1, attr)) {
    attr_ = attr;
    return p + (length - held);
  }
  int col = col_;
  if (const int length = held < 8 ? known_move(w0, col) : 0) {
    col_ = col;
    return p + (length - held);
  }
  uint8_t bytes[16];
  put_eight_bytes(bytes, w0);
  put_eight_bytes(bytes + 8, w1);
  const int final = final_at(w0, w1);
  if ((held >= 2 || bytes[1] == '[') && final < 16) {
    const int length = final + 1;
    if (length - held > size) {
      hold(w0, w1, held + static_cast<int>(size));  // the text ended first
      return end;
    }
    if (whole_sequence(bytes, bytes + length, attr, col) == bytes + length) {
      attr_ = attr;
      col_ = col;
      return p + (length - held);
    }
  }
  // Not one the plain-text loop takes whole (or longer than sixteen bytes):
  // the states take the held bytes as they would have when they came, and
  // the text from its start.
  for (int i = 0; i < held; ++i) step(bytes[i]);
  return p;
}

void LocalScreen::step(uint8_t byte) {
  switch (state_) {
    case State::normal: on_normal(byte); return;
    case State::after_esc:
      if (on_after_esc(byte)) return;
      break;
    case State::ansi:
      if (on_ansi(byte)) return;
      break;
    case State::music_start:
      if (on_music_start(byte)) return;
      break;
    case State::music:
      if (on_music(byte)) return;
      break;
    case State::avatar_command:
      if (on_avatar_command(byte)) return;
      break;
    case State::avatar_args:
      on_avatar_args(byte);  // every byte is an argument
      return;
  }
  // The byte ended the sequence without belonging to it: it is shown as any
  // ordinary byte would be, which is also how ESC starts the next sequence.
  state_ = State::normal;
  on_normal(byte);
}

// ---------------------------------------------------------------------------
// States

void LocalScreen::on_normal(uint8_t byte) {
  switch (byte) {
    case kAvatar:
      if (avatar_enabled) state_ = State::avatar_command;
      return;
    case kRepeat:
      if (avatar_enabled) begin_args(Command::char_repeat, 2);
      return;
    case kFf:
      // The AVATAR default attribute, so a cleared screen matches a caller's
      // AVATAR terminal.
      attr_ = 3;
      clear_window();
      return;
    case kEsc: state_ = State::after_esc; return;
    case kCr: col_ = left_; return;
    case kLf: next_line(); return;
    case kBs:
      if (col_ > left_) {
        --col_;
        screen_.put(row_, col_, ' ', attr_);
        charge(1);
      }
      return;
    case kTab: col_ = std::min(col_ / 8 * 8 + 8, right_); return;
    default:
      if (insert_mode_) shift_right();
      write_glyph(byte);
      return;
  }
}

bool LocalScreen::on_after_esc(uint8_t byte) {
  if (byte != '[') return false;
  state_ = State::ansi;
  std::fill(std::begin(params_), std::end(params_), 1);
  param_count_ = 0;
  number_ = 0;
  digit_seen_ = false;
  return true;
}

bool LocalScreen::on_ansi(uint8_t byte) {
  if (byte >= '0' && byte <= '9') {
    // Past 199 the sequence is given up and the rest of it shows as text,
    // which keeps every parameter below 2000.
    if (number_ >= 199) return false;
    number_ = number_ * 10 + (byte - '0');
    digit_seen_ = true;
    return true;
  }
  // A 0 or a missing parameter counts as 1 for movements.
  auto p = [this](int i) { return params_[i] == 0 ? 1 : params_[i]; };
  switch (byte) {
    case ';': store_param(); return true;
    case 'M': state_ = State::music_start; return true;
    case 'H':
    case 'f':
      store_param();
      row_ = std::min(p(0) + top_ - 1, bottom_);
      col_ = std::min(p(1) + left_ - 1, right_);
      break;
    case 'A':
      store_param();
      row_ = std::max(row_ - p(0), top_);
      break;
    case 'B':
      store_param();
      row_ = std::min(row_ + p(0), bottom_);
      break;
    case 'C':
      store_param();
      col_ = std::min(col_ + p(0), right_);
      break;
    case 'D':
      store_param();
      col_ = std::max(col_ - p(0), left_);
      break;
    case 's':
      saved_row_ = row_;
      saved_col_ = col_;
      break;
    case 'u':
      row_ = saved_row_;
      col_ = saved_col_;
      break;
    case 'J': clear_window(); break;
    case 'K': blank_to_eol(); break;
    case 'm':
      store_param();
      if (param_count_ == 0) {
        params_[0] = 0;
        param_count_ = 1;
      }
      apply_colors();
      break;
    case 'n': break;  // status reports are not answered
    default: return false;
  }
  state_ = State::normal;
  return true;
}

bool LocalScreen::on_music_start(uint8_t byte) {
  if (byte != 'F') return false;
  state_ = State::music;
  return true;
}

bool LocalScreen::on_music(uint8_t byte) {
  if (byte == kEsc) return false;  // ends the music and starts a sequence
  if (byte == kCtrlN) state_ = State::normal;
  return true;
}

bool LocalScreen::on_avatar_command(uint8_t byte) {
  switch (byte) {
    case 1: begin_args(Command::set_attr, 1); return true;
    case 8: begin_args(Command::move_to, 2); return true;
    case 10: begin_args(Command::scroll_up, 5); return true;
    case 11: begin_args(Command::scroll_down, 5); return true;
    case 12: begin_args(Command::clear_area, 3); return true;
    case 13: begin_args(Command::fill_area, 4); return true;
    case kRepeat:
      begin_args(Command::pattern_repeat, 0);
      pattern_length_known_ = false;
      repeat_pattern_.clear();
      return true;
    case 2: attr_ |= 0x80; break;
    case 3: row_ = std::max(row_ - 1, top_); break;
    case 4: row_ = std::min(row_ + 1, bottom_); break;
    case 5: col_ = std::max(col_ - 1, left_); break;
    case 6: col_ = std::min(col_ + 1, right_); break;
    case 7: blank_to_eol(); break;
    case 9:
      insert_mode_ = true;
      state_ = State::normal;
      return true;
    case 14: delete_char(); break;
    default: return false;
  }
  insert_mode_ = false;
  state_ = State::normal;
  return true;
}

void LocalScreen::on_avatar_args(uint8_t byte) {
  if (command_ == Command::pattern_repeat) {
    // Length byte, then that many pattern bytes, then the count. A length of
    // 0 still takes its count byte, as a sender keeping to the command's
    // layout sends one, and repeats nothing.
    if (!pattern_length_known_) {
      args_needed_ = byte;
      pattern_length_known_ = true;
    } else if (static_cast<int>(repeat_pattern_.size()) < args_needed_) {
      repeat_pattern_.push_back(static_cast<char>(byte));
    } else {
      state_ = State::normal;
      run_pattern_repeat(byte);
    }
    return;
  }
  args_[arg_count_++] = byte;
  if (arg_count_ == args_needed_) {
    state_ = State::normal;
    run_command();
  }
}

// ---------------------------------------------------------------------------
// Commands

void LocalScreen::begin_args(Command command, int count) {
  command_ = command;
  arg_count_ = 0;
  args_needed_ = count;
  state_ = State::avatar_args;
}

void LocalScreen::run_command() {
  switch (command_) {
    case Command::set_attr: attr_ = args_[0]; break;
    case Command::move_to:
      row_ = clamp_row(args_[0]);
      col_ = clamp_col(args_[1]);
      break;
    case Command::scroll_up:
    case Command::scroll_down: {
      const int top = clamp_row(args_[1]), left = clamp_col(args_[2]);
      const int bottom = clamp_row(args_[3]), right = clamp_col(args_[4]);
      scroll_area(command_ == Command::scroll_down ? 1 : 0, top, left, bottom, right, args_[0],
                  attr_);
      charge(area(top, left, bottom, right));
      break;
    }
    case Command::clear_area: {
      const int bottom = clamp_row(row_ + args_[1]), right = clamp_col(col_ + args_[2]);
      scroll_area(0, row_, col_, bottom, right, 0, args_[0]);
      charge(area(row_, col_, bottom, right));
      break;
    }
    case Command::fill_area: {
      const int bottom = clamp_row(row_ + args_[2]), right = clamp_col(col_ + args_[3]);
      for (int r = row_; r <= bottom; ++r)
        for (int c = col_; c <= right; ++c) screen_.put(r, c, args_[1], args_[0]);
      charge(area(row_, col_, bottom, right));
      break;
    }
    case Command::char_repeat:
      for (int i = 0; i < args_[1] && !(feeding_pattern_ && work_left_ <= 0); ++i)
        write_glyph(args_[0]);
      return;                              // insert mode unchanged
    case Command::pattern_repeat: return;  // carried out by run_pattern_repeat
  }
  insert_mode_ = false;
}

// A pattern repeat met while a pattern is being fed is read to its end, so
// that the bytes after it keep their meaning, and dropped. The one level of
// nesting a pattern may carry has already been expanded by then; a repeat
// that only turns up during feeding comes from a pattern expanding into
// another, and letting it run would multiply the bytes fed by 255 for every
// level. This also bounds the recursion: feeding never re-enters here.
void LocalScreen::run_pattern_repeat(uint8_t count) {
  if (feeding_pattern_) {
    repeat_pattern_.clear();
    return;
  }
  expand_nested_repeats();
  repeat_pattern_.clear();

  feeding_pattern_ = true;
  work_left_ = pattern_work_budget;
  state_ = State::normal;
  const auto* begin = reinterpret_cast<const uint8_t*>(expanded_.data());
  const auto* end = begin + expanded_.size();
  for (int i = 0; i < count && work_left_ > 0; ++i) {
    for (const uint8_t* p = begin; p < end && work_left_ > 0;) {
      const size_t n = std::min(kFeedPiece, static_cast<size_t>(end - p));
      charge(static_cast<long>(n));
      feed(p, p + n);
      p += n;
    }
  }
  feeding_pattern_ = false;
  // A sequence the pattern left open ends with the command.
  state_ = State::normal;
  held_length_ = 0;
  repeat_pattern_.clear();
}

// Replaces every complete 22, 25, n, <n bytes>, c inside the pattern by its n
// bytes repeated c times, left to right; the expansion is not scanned again.
// An incomplete one at the end is left as it stands.
void LocalScreen::expand_nested_repeats() {
  const std::string& pat = repeat_pattern_;
  expanded_.clear();
  size_t i = 0;
  while (i < pat.size()) {
    if (i + 2 < pat.size() && static_cast<uint8_t>(pat[i]) == kAvatar &&
        static_cast<uint8_t>(pat[i + 1]) == kRepeat) {
      const size_t n = static_cast<uint8_t>(pat[i + 2]);
      const size_t count_at = i + 3 + n;
      if (count_at < pat.size()) {
        const int count = static_cast<uint8_t>(pat[count_at]);
        for (int k = 0; k < count; ++k) expanded_.append(pat, i + 3, n);
        i = count_at + 1;
        continue;
      }
    }
    expanded_.push_back(pat[i++]);
  }
}

void LocalScreen::store_param() {
  if (param_count_ < 10 && digit_seen_) {
    params_[param_count_++] = number_;
    number_ = 0;
    digit_seen_ = false;
  }
}

[[gnu::always_inline]] inline uint8_t LocalScreen::colored(uint8_t attr, int param) const {
  if (param == 7) return (attr & 0x88) | ((attr & 0x07) << 4) | ((attr & 0x70) >> 4);
  if (static_cast<size_t>(param) < kColorOps.size())
    return (attr & kColorOps[param].keep) | kColorOps[param].set;
  return attr;
}

void LocalScreen::apply_colors() {
  for (int i = 0; i < param_count_; ++i) attr_ = colored(attr_, params_[i]);
}

void LocalScreen::write_glyph(uint8_t byte) {
  screen_.put(row_, col_, byte, attr_);
  charge(1);
  if (++col_ > right_) {
    col_ = left_;
    next_line();
  }
}

// ANSI art is mostly colour changes between short runs of glyphs. A colour
// or a move right that lies whole in the text is carried out here, with
// the parameters in locals, exactly as the states would carry it out byte
// by byte, on `attr` and `col`; anything else (a sequence cut by the
// text's end, a number past 199, another final byte) is left to them.
// Inlined into the plain-text loop, where it runs between most glyph runs.
[[gnu::always_inline]] inline const uint8_t* LocalScreen::whole_sequence(const uint8_t* p,
                                                                         const uint8_t* end,
                                                                         uint8_t& attr,
                                                                         int& col) const {
  if (end - p < 3 || p[1] != '[') return nullptr;
  // Most colour changes are one parameter of one or two digits.
  const unsigned d0 = p[2] - unsigned{'0'};
  if (d0 <= 9 && end - p >= 4) {
    if (p[3] == 'm') {
      attr = colored(attr, static_cast<int>(d0));
      return p + 4;
    }
    const unsigned d1 = p[3] - unsigned{'0'};
    if (d1 <= 9 && end - p >= 5 && p[4] == 'm') {
      attr = colored(attr, static_cast<int>(d0 * 10 + d1));
      return p + 5;
    }
    // Or a one-digit one and a second of two digits: ESC [ 0 ; 3 1 m.
    if (p[3] == ';' && end - p >= 7) {
      const unsigned e0 = p[4] - unsigned{'0'}, e1 = p[5] - unsigned{'0'};
      if (e0 <= 9 && e1 <= 9 && p[6] == 'm') {
        attr = colored(colored(attr, static_cast<int>(d0)), static_cast<int>(e0 * 10 + e1));
        return p + 7;
      }
    }
  }
  // Each parameter is applied as it is stored, on a copy that only an "m"
  // keeps; the first is kept for a move right.
  uint8_t new_attr = attr;
  int first = 0, count = 0, number = 0;
  bool digit_seen = false;
  const uint8_t* q = p + 2;
  for (; q < end; ++q) {
    const unsigned digit = *q - unsigned{'0'};
    if (digit <= 9) {
      if (number >= 199) return nullptr;
      number = number * 10 + static_cast<int>(digit);
      digit_seen = true;
    } else if (*q == ';') {
      if (count < 10 && digit_seen) {
        if (count++ == 0) first = number;
        new_attr = colored(new_attr, number);
        number = 0;
        digit_seen = false;
      }
    } else {
      break;
    }
  }
  if (q == end || (*q != 'm' && *q != 'C')) return nullptr;
  if (count < 10 && digit_seen) {
    if (count++ == 0) first = number;
    new_attr = colored(new_attr, number);
  }
  if (*q == 'm') {
    attr = count == 0 ? colored(new_attr, 0) : new_attr;
  } else {
    // A missing or 0 parameter moves by 1.
    const int n = count == 0 || first == 0 ? 1 : first;
    col = std::min(col + n, right_);
  }
  return q + 1;
}

int LocalScreen::known_color(uint64_t bytes, uint8_t& attr) const {
  int length = 0;
  const uint64_t key = color_key(bytes, length);
  const KnownColor& known = known_colors_[color_slot(key, kKnownColorBits)];
  if (known.bytes != key) return 0;
  attr = (attr & known.keep) | known.set;
  return length;
}

int LocalScreen::known_move(uint64_t bytes, int& col) const {
  int length = 0;
  const uint64_t key = key_to(bytes, 'C', length);
  const KnownMove& known = known_moves_[color_slot(key, kKnownMoveBits)];
  if (known.bytes != key) return 0;
  col = std::min(col + known.columns, right_);
  return length;
}

int LocalScreen::known_long_color(uint64_t first, uint64_t rest, uint8_t& attr) const {
  int length = 0;
  const uint64_t key = color_key(rest, length);
  const KnownLongColor& known =
      known_long_colors_[long_color_slot(first, key, kKnownLongColorBits)];
  if (known.first != first || known.rest != key) return 0;
  attr = (attr & known.keep) | known.set;
  return 8 + length;
}

bool LocalScreen::color_effect(const uint8_t* p, const uint8_t* end, uint8_t& keep,
                               uint8_t& set) const {
  // Every "m" parameter keeps, sets or swaps attribute bits; each bit of the
  // result is a constant or a copy of one bit of the attribute. It is one of
  // bits kept and bits set when each bit, alone, reaches only its own place.
  const auto effect = [&](uint8_t attr) {
    int col = 1;
    whole_sequence(p, end, attr, col);
    return attr;
  };
  set = effect(0);
  keep = 0;
  for (int bit = 0; bit < 8; ++bit) {
    const auto alone = static_cast<uint8_t>(1 << bit);
    const uint8_t reached = effect(alone) ^ set;
    if ((reached & ~alone) != 0) return false;  // a swap: left to the parse
    keep |= reached;
  }
  return true;
}

void LocalScreen::learn_color(const uint8_t* p, const uint8_t* end, uint64_t bytes) {
  int length = 0;
  const uint64_t key = color_key(bytes, length);
  KnownColor& slot = known_colors_[color_slot(key, kKnownColorBits)];
  // First come, first kept: a screen of more sequences than slots does not
  // learn them over and over.
  uint8_t keep = 0, set = 0;
  if (length > 8 || p + length != end || slot.bytes != 0 || !color_effect(p, end, keep, set))
    return;
  slot = KnownColor{key, keep, set};
}

void LocalScreen::learn_move(const uint8_t* p, const uint8_t* end, uint64_t bytes) {
  int length = 0;
  const uint64_t key = key_to(bytes, 'C', length);
  KnownMove& slot = known_moves_[color_slot(key, kKnownMoveBits)];
  if (length > 8 || p + length != end || slot.bytes != 0) return;
  // Moved from a column so far left that the window's edge is not reached
  // (no count reaches 2000). A row's width is as far as any move goes.
  constexpr int kFarLeft = -2000;
  uint8_t attr = 0;
  int col = kFarLeft;
  whole_sequence(p, end, attr, col);
  slot = KnownMove{key, static_cast<uint8_t>(std::min(col - kFarLeft, TextScreen::kCols))};
}

void LocalScreen::learn_long_color(const uint8_t* p, const uint8_t* end, uint64_t first,
                                   uint64_t rest) {
  int length = 0;
  const uint64_t key = color_key(rest, length);
  KnownLongColor& slot = known_long_colors_[long_color_slot(first, key, kKnownLongColorBits)];
  uint8_t keep = 0, set = 0;
  if (length > 8 || p + 8 + length != end || slot.first != 0 || !color_effect(p, end, keep, set))
    return;
  slot = KnownLongColor{first, key, keep, set};
}

[[gnu::always_inline]] inline const uint8_t* LocalScreen::write_run(const uint8_t* begin,
                                                                    const uint8_t* p,
                                                                    const uint8_t* end) {
  // The window lies inside the grid and the cursor inside the window; the
  // slow way keeps to put() when that ever does not hold.
  if (!TextScreen::in_grid(row_, col_) || col_ > right_) {
    for (; p < end && kGlyph[*p]; ++p) write_glyph(*p);
    return p;
  }
  // Locals throughout, written back before anything that reads the
  // members: a cell store may alias any member. The row is looked up again
  // after every line end, which may scroll.
  long glyphs = 0;
  // Texts of eight bytes or more are looked at eight bytes at a time up to
  // their last byte (see bytes_at).
  const bool wide = end - begin >= 8;
  uint8_t attr = attr_;
  const int right = right_, left = left_;
  int col = col_;
  Cell* cells = screen_.row_cells(row_).data();
  auto new_line = [&] {
    attr_ = attr;
    next_line();
    cells = screen_.row_cells(row_).data();
  };
  while (p < end) {
    const uint8_t byte = *p;
    if (kCellsInWords && kGlyph[byte] && wide && col + 7 <= TextScreen::kCols) {
      // Eight bytes at one look: the glyphs before the first byte below 32
      // (all of them, or up to the row's or the text's end) written in one
      // blend. The zeros past the text's end count as such bytes; one that
      // is a glyph is left to the loop below.
      const uint64_t w = bytes_at(begin, p, end);
      const uint64_t control = (w - 0x2020202020202020ULL) & ~w & 0x8080808080808080ULL;
      if (control == 0 && col + 7 <= right) {
        // Eight glyphs inside the row, the usual case: decided by a branch,
        // so that the next look need not wait for this one's count.
        put_eight_glyphs(cells + (col - 1), w, attr);
        p += 8;
        col += 8;
        glyphs += 8;
        if (col > right) {
          col = left;
          new_line();
        }
        continue;
      }
      int n = control == 0 ? 8 : __builtin_ctzll(control) / 8;
      if (n != 0) {
        n = std::min(n, right - col + 1);
        put_glyphs(cells + (col - 1), w, attr, n);
        p += n;
        col += n;
        glyphs += n;
        if (col > right) {
          col = left;
          new_line();
        }
        continue;
      }
    }
    if (kGlyph[byte]) {
      // The run of glyphs up to the row's end, in a loop of its own.
      const uint8_t* stop = p + std::min<ptrdiff_t>(right - col + 1, end - p);
      Cell* out = cells + (col - 1);
      const uint8_t* q = p;
      do {
        *out++ = Cell{*q++, attr};
      } while (q < stop && kGlyph[*q]);
      col += static_cast<int>(q - p);
      glyphs += q - p;
      p = q;
      if (col > right) {
        col = left;
        new_line();
      }
    } else if (byte == kCr) {
      col = left;
      ++p;
    } else if (byte == kLf) {
      new_line();
      ++p;
    } else if (byte == kEsc) {
      const uint64_t w = wide ? bytes_at(begin, p, end) : 0;
      if (wide) {
        // Cut by the text's end: held for the next text (which is what
        // feed() would do with it). Looked at first, as most sequences
        // near a short text's end are cut.
        if (end - p < 8 && cut_by_end(w, 0, end - p)) {
          hold(w, 0, static_cast<int>(end - p));
          p = end;
          break;
        }
        // No "m" or "C" among the zeros past the text's end: a sequence
        // found is whole.
        if (const int length = known_color(w, attr)) {
          p += length;
          continue;
        }
        if (end - p > 8) {
          if (const int length = known_long_color(w, bytes_at(begin, p + 8, end), attr)) {
            p += length;
            continue;
          }
        }
        if (const int length = known_move(w, col)) {
          p += length;
          continue;
        }
      }
      // Through copies, so that attr and col themselves stay in registers.
      uint8_t new_attr = attr;
      int new_col = col;
      const uint8_t* after = whole_sequence(p, end, new_attr, new_col);
      if (after == nullptr) break;
      if (wide && after[-1] == 'm') {
        if (after - p <= 8)
          learn_color(p, after, w);
        else if (after - p <= 16)
          learn_long_color(p, after, w, bytes_at(begin, p + 8, end));
      } else if (wide && after - p <= 8) {  // a move right
        learn_move(p, after, w);
      }
      attr = new_attr;
      col = new_col;
      p = after;
    } else {
      break;
    }
  }
  attr_ = attr;
  col_ = col;
  charge(glyphs);
  return p;
}

void LocalScreen::next_line() {
  if (row_ < bottom_) {
    ++row_;
  } else {
    scroll_up();
    charge(area(top_, left_, bottom_, right_));
  }
}

void LocalScreen::shift_right() {
  for (int c = right_; c > col_; --c) {
    const Cell cell = screen_.at(row_, c - 1);
    screen_.put(row_, c, cell.ch, cell.attr);
  }
  charge(right_ - col_);
}

void LocalScreen::delete_char() {
  for (int c = col_; c < right_; ++c) {
    const Cell cell = screen_.at(row_, c + 1);
    screen_.put(row_, c, cell.ch, cell.attr);
  }
  screen_.put(row_, right_, ' ', attr_);
  charge(right_ - col_ + 1);
}

void LocalScreen::blank_to_eol() {
  screen_.blank(row_, col_, row_, right_, attr_);
  charge(right_ - col_ + 1);
}

long LocalScreen::area(int top, int left, int bottom, int right) {
  return bottom < top || right < left ? 0 : long{bottom - top + 1} * (right - left + 1);
}

int LocalScreen::clamp_row(int row) const { return std::clamp(row, top_, bottom_); }
int LocalScreen::clamp_col(int col) const { return std::clamp(col, left_, right_); }

}  // namespace qw
