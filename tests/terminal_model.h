// What a terminal shows after the bytes written to it: the few sequences
// the console's renderer uses (cursor place and forward, colours, clear
// screen, the private modes) on an 80x25 grid. Enough to read a watched
// screen back as rows of text and colours. It draws UTF-8 by default, or
// each byte as a CP437 terminal does, or as a Latin-1 one (0x80-0x9F are C1
// controls there, drawn as nothing); it answers the cursor-position query
// as a real terminal would, from where its cursor is.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace qw::testing {

class TerminalModel {
 public:
  static constexpr int kRows = 25, kCols = 80;
  enum class Drawing { utf8, cp437, latin1 };

  // What SGR set for a cell: ANSI colour numbers (30-37 or 90-97, 40-47),
  // and the attributes that are not colour.
  struct Pen {
    int fg = 39, bg = 49;  // the terminal's defaults
    bool bold = false, blink = false, reverse = false;
    bool operator==(const Pen&) const = default;
    bool coloured() const { return fg != 39 || bg != 49; }
  };

  explicit TerminalModel(Drawing drawing = Drawing::utf8) : drawing_(drawing) { clear(); }

  void feed(std::string_view bytes) {
    for (char ch : bytes) byte(static_cast<unsigned char>(ch));
  }

  // Row 1..25 as text, trailing blanks kept.
  std::string row(int r) const {
    std::string s;
    for (const std::string& cell : cells_[r - 1]) s += cell;
    return s;
  }
  bool shows(std::string_view text) const {
    for (int r = 1; r <= kRows; ++r)
      if (row(r).find(text) != std::string::npos) return true;
    return false;
  }
  Pen pen_at(int r, int c) const { return pens_[r - 1][c - 1]; }
  // What the terminal sent back (answers to ESC [ 6 n), taken once.
  std::string take_answers() { return std::exchange(answers_, {}); }
  std::string dump() const {
    std::string s;
    for (int r = 1; r <= kRows; ++r) s += row(r) + "|\n";
    return s;
  }

 private:
  enum class State { ground, escape, csi, utf8 };

  void clear() {
    for (auto& r : cells_) r.fill(" ");
    for (auto& r : pens_) r.fill(pen_);
  }

  void put(std::string glyph) {
    if (row_ >= 1 && row_ <= kRows && col_ >= 1 && col_ <= kCols) {
      cells_[row_ - 1][col_ - 1] = std::move(glyph);
      pens_[row_ - 1][col_ - 1] = pen_;
    }
    if (col_ < kCols) ++col_;  // autowrap is off
  }

  void sgr() {
    for (size_t i = 0;; ++i) {
      const int p = param(i, i == 0 ? 0 : -1);
      if (p < 0) break;
      if (p == 0) pen_ = Pen{};
      else if (p == 1) pen_.bold = true;
      else if (p == 5) pen_.blink = true;
      else if (p == 7) pen_.reverse = true;
      else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97)) pen_.fg = p;
      else if (p >= 40 && p <= 47) pen_.bg = p;
    }
  }

  int param(size_t i, int fallback) const {
    size_t start = 0;
    for (size_t k = 0; k < i; ++k) {
      start = params_.find(';', start);
      if (start == std::string::npos) return fallback;
      ++start;
    }
    const size_t end = params_.find(';', start);
    const std::string p = params_.substr(start, end - start);
    return p.empty() || p[0] == '?' ? fallback : std::stoi(p);
  }

  void csi(char final_byte) {
    switch (final_byte) {
      case 'H':
        row_ = param(0, 1);
        col_ = param(1, 1);
        break;
      case 'C': col_ = std::min(kCols, col_ + param(0, 1)); break;
      case 'J':
        if (param(0, 0) == 2) clear();
        break;
      case 'm': sgr(); break;
      case 'n':
        if (param(0, 0) == 6)
          answers_ += "\x1b[" + std::to_string(row_) + ";" + std::to_string(col_) + "R";
        break;
      default: break;  // modes change no text
    }
  }

  void byte(unsigned char b) {
    switch (state_) {
      case State::ground:
        if (b == 0x1b) {
          state_ = State::escape;
        } else if (b >= 0x80 && drawing_ == Drawing::cp437) {
          put(std::string(1, static_cast<char>(b)));
        } else if (b >= 0x80 && drawing_ == Drawing::latin1) {
          if (b >= 0xA0) put(std::string(1, static_cast<char>(b)));
        } else if (b >= 0xC0) {
          utf8_ = std::string(1, static_cast<char>(b));
          need_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
          state_ = State::utf8;
        } else if (b >= 0x20) {
          put(std::string(1, static_cast<char>(b)));
        } else if (b == '\r') {
          col_ = 1;
        } else if (b == '\n' && row_ < kRows) {
          ++row_;
        }
        break;
      case State::escape:
        params_.clear();
        state_ = b == '[' ? State::csi : State::ground;
        break;
      case State::csi:
        if (b >= 0x40 && b <= 0x7E) {
          csi(static_cast<char>(b));
          state_ = State::ground;
        } else {
          params_ += static_cast<char>(b);
        }
        break;
      case State::utf8:
        utf8_ += static_cast<char>(b);
        if (--need_ == 0) {
          put(utf8_);
          state_ = State::ground;
        }
        break;
    }
  }

  Drawing drawing_;
  std::array<std::array<std::string, kCols>, kRows> cells_;
  Pen pen_;
  std::array<std::array<Pen, kCols>, kRows> pens_;
  std::string answers_;
  State state_ = State::ground;
  std::string params_;
  std::string utf8_;
  int need_ = 0;
  int row_ = 1, col_ = 1;
};

}  // namespace qw::testing
