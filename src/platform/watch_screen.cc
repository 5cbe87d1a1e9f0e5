#include "platform/watch_screen.h"

#include <algorithm>

#include "platform/cp437.h"

namespace qw::watch {

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kBel = 0x07;
constexpr uint8_t kPlainAttr = 7;
constexpr char kNoGlyph = '?';

// ANSI's colour numbers back to the PC's: the swap is its own inverse.
uint8_t pc_colour(int ansi) { return kPcAnsiColour[ansi & 7]; }

}  // namespace

void WatchedScreen::feed(std::string_view bytes) {
  for (const char c : bytes) take(static_cast<uint8_t>(c));
}

void WatchedScreen::take(uint8_t b) {
  switch (state_) {
    case State::ground: return ground(b);
    case State::escape: return escape(b);
    case State::csi: return csi(b);
    case State::control_string:
      // Its text is the peer's business, never a cell: up to BEL, or ESC
      // (the start of ST or of whatever comes next).
      if (b == kBel) state_ = State::ground;
      if (b == kEsc) state_ = State::escape;
      return;
    case State::utf8: return utf8(b);
  }
}

void WatchedScreen::ground(uint8_t b) {
  if (b == kEsc) {
    state_ = State::escape;
  } else if (b >= 0x20 && b < 0x7F) {
    draw(b);
  } else if (Utf8Char::starts(b)) {
    char_.start(b);
    state_ = State::utf8;
  }
  // Other C0 controls, DEL and bytes that start no character: dropped.
}

void WatchedScreen::escape(uint8_t b) {
  switch (b) {
    case '[':
      param_count_ = 0;
      params_ok_ = true;
      state_ = State::csi;
      return;
    case ']': case 'P': case 'X': case '^': case '_':
      state_ = State::control_string;
      return;
    case kEsc: return;  // a new escape in place of this one
    default: state_ = State::ground;  // ESC and the byte after it, dropped
  }
}

void WatchedScreen::csi(uint8_t b) {
  if (is_sequence_param(b)) {
    add_param_byte(b);
  } else if (is_sequence_intermediate(b)) {
    params_ok_ = false;
  } else if (is_sequence_final(b)) {
    state_ = State::ground;
    if (params_ok_) dispatch(b);
  } else if (b == kEsc) {
    state_ = State::escape;
  } else if (b >= 0x80) {
    state_ = State::ground;  // no sequence has such a byte: it starts text
    ground(b);
  }
  // C0 controls inside a sequence: dropped, the sequence goes on.
}

void WatchedScreen::add_param_byte(uint8_t b) {
  // Private sequences ("?25l" and the like) and sub-parameters: none is
  // the door's, so none is obeyed.
  if ((b < '0' || b > '9') && b != ';') {
    params_ok_ = false;
    return;
  }
  if (param_count_ == 0) {
    param_count_ = 1;
    params_[0] = 0;
  }
  if (b == ';') {
    if (param_count_ < kMaxParams) params_[param_count_++] = 0;
    return;
  }
  int& p = params_[param_count_ - 1];
  p = std::min(p * 10 + (b - '0'), 9999);  // no screen is larger
}

void WatchedScreen::utf8(uint8_t b) {
  if (!char_.add(b)) {
    draw(static_cast<uint8_t>(kNoGlyph));
    state_ = State::ground;
    return ground(b);
  }
  if (!char_.complete()) return;
  state_ = State::ground;
  const char32_t cp = char_.code_point();
  if (!char_.well_formed()) return draw(static_cast<uint8_t>(kNoGlyph));
  if (cp >= 0x80 && cp < 0xA0) return;  // C1 controls act on nothing here
  draw(cp437_cell_from_unicode(cp).value_or(static_cast<uint8_t>(kNoGlyph)));
}

void WatchedScreen::draw(uint8_t cell) {
  const int row = screen_.cursor_row(), col = screen_.cursor_col();
  screen_.put(row, col, cell, attr_);
  // No autowrap: the last column is written over and over.
  move_to(row, col + 1);
}

void WatchedScreen::move_to(int row, int col) {
  screen_.set_cursor(std::clamp(row, 1, TextScreen::kRows), std::clamp(col, 1, TextScreen::kCols));
}

void WatchedScreen::dispatch(uint8_t final_byte) {
  const int row = screen_.cursor_row(), col = screen_.cursor_col();
  const int n = std::max(param(0), 1);
  switch (final_byte) {
    case 'H': case 'f': return move_to(std::max(param(0), 1), std::max(param(1), 1));
    case 'A': return move_to(row - n, col);
    case 'B': return move_to(row + n, col);
    case 'C': return move_to(row, col + n);
    case 'D': return move_to(row, col - n);
    case 'J':
      if (param(0) == 2) screen_.wipe(attr_);
      return;
    case 'K': return screen_.blank(row, col, row, TextScreen::kCols, attr_);
    case 'm': return select_graphic_rendition();
    default: return;  // nothing else the door's renderer writes
  }
}

void WatchedScreen::select_graphic_rendition() {
  // No parameter at all is a reset, as an empty one is.
  for (int i = 0; i < std::max(param_count_, 1); ++i) {
    const int p = param(i);
    if (p == 0) attr_ = kPlainAttr;
    else if (p == 1) attr_ |= 0x08;
    else if (p == 5) attr_ |= 0x80;
    else if (p == 22) attr_ &= 0xF7;
    else if (p == 25) attr_ &= 0x7F;
    else if (p >= 30 && p <= 37) attr_ = static_cast<uint8_t>((attr_ & 0xF8) | pc_colour(p - 30));
    else if (p == 39) attr_ = static_cast<uint8_t>((attr_ & 0xF0) | kPlainAttr);
    else if (p >= 40 && p <= 47) attr_ = static_cast<uint8_t>((attr_ & 0x8F) | pc_colour(p - 40) << 4);
    else if (p == 49) attr_ &= 0x8F;
    else if (p >= 90 && p <= 97) attr_ = static_cast<uint8_t>((attr_ & 0xF0) | 0x08 | pc_colour(p - 90));
  }
}

std::string plain_text(std::string_view utf8, size_t columns) {
  std::string out;
  size_t shown = 0;
  const auto add = [&](uint8_t cell) {
    if (columns != 0 && shown == columns) return;
    out += cp437_utf8(cell);
    ++shown;
  };
  Utf8Char ch;
  bool in_char = false;
  for (const char c : utf8) {
    const uint8_t b = static_cast<uint8_t>(c);
    if (in_char && ch.add(b)) {
      if (!ch.complete()) continue;
      in_char = false;
      const auto cell = !ch.well_formed() ? std::nullopt : cp437_cell_from_unicode(ch.code_point());
      add(cell.value_or(static_cast<uint8_t>(kNoGlyph)));
      continue;
    }
    if (in_char) add(static_cast<uint8_t>(kNoGlyph));  // broken off
    in_char = Utf8Char::starts(b);
    if (in_char) ch.start(b);
    else add(b >= 0x20 && b < 0x7F ? b : static_cast<uint8_t>(kNoGlyph));
  }
  if (in_char) add(static_cast<uint8_t>(kNoGlyph));
  while (columns != 0 && shown < columns) add(' ');
  return out;
}

}  // namespace qw::watch
