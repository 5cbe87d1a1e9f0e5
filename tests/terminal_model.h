// What a sysop's terminal shows after the bytes a watcher wrote to it: the
// few sequences the console's renderer uses (cursor place and forward,
// colours, clear screen, the private modes) on an 80x25 grid of UTF-8
// glyphs. Enough to read a watched screen back as rows of text.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace qw::testing {

class TerminalModel {
 public:
  static constexpr int kRows = 25, kCols = 80;

  TerminalModel() { clear(); }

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
  std::string dump() const {
    std::string s;
    for (int r = 1; r <= kRows; ++r) s += row(r) + "|\n";
    return s;
  }

 private:
  enum class State { ground, escape, csi, utf8 };

  void clear() {
    for (auto& r : cells_) r.fill(" ");
  }

  void put(std::string glyph) {
    if (row_ >= 1 && row_ <= kRows && col_ >= 1 && col_ <= kCols)
      cells_[row_ - 1][col_ - 1] = std::move(glyph);
    if (col_ < kCols) ++col_;  // autowrap is off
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
      default: break;  // colours and modes change no text
    }
  }

  void byte(unsigned char b) {
    switch (state_) {
      case State::ground:
        if (b == 0x1b) {
          state_ = State::escape;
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

  std::array<std::array<std::string, kCols>, kRows> cells_;
  State state_ = State::ground;
  std::string params_;
  std::string utf8_;
  int need_ = 0;
  int row_ = 1, col_ = 1;
};

}  // namespace qw::testing
