// UTF-8 as the door takes it, wherever bytes come in that may be UTF-8 (a
// caller's keys, the sysop's terminal, a name on its way into the log): a
// character is the shortest form of a code point up to U+10FFFF that is no
// surrogate half. Anything else is no UTF-8, and each reader says what it
// does with such bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qw {

// One UTF-8 character as its bytes come: a lead byte 0xC2-0xF4, then its
// continuation bytes.
class Utf8Char {
 public:
  static bool starts(uint8_t b) { return b >= 0xC2 && b <= 0xF4; }

  void start(uint8_t lead) {
    bytes_.assign(1, static_cast<char>(lead));
    needed_ = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    code_ = lead & (lead >= 0xF0 ? 0x07 : lead >= 0xE0 ? 0x0F : 0x1F);
  }
  // False when `b` is no continuation byte: the character is broken off, and
  // `b` belongs to what follows.
  bool add(uint8_t b) {
    if ((b & 0xC0) != 0x80) return false;
    bytes_ += static_cast<char>(b);
    code_ = (code_ << 6) | (b & 0x3F);
    --needed_;
    return true;
  }
  bool complete() const { return needed_ == 0; }
  // Whether the complete character is UTF-8: not written with more bytes
  // than it needs, no surrogate half, not above U+10FFFF.
  bool well_formed() const {
    const uint32_t shortest = bytes_.size() == 2 ? 0x80 : bytes_.size() == 3 ? 0x800 : 0x10000;
    return code_ >= shortest && (code_ < 0xD800 || code_ > 0xDFFF) && code_ <= 0x10FFFF;
  }
  char32_t code_point() const { return static_cast<char32_t>(code_); }
  // The bytes so far, as they came.
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  int needed_ = 0;
  uint32_t code_ = 0;
};

// The length of the UTF-8 character that `text` begins with (1 for ASCII),
// or 0 when it begins with none: a byte that leads nothing, a character cut
// short or broken off, or one that is not well formed.
inline size_t utf8_char_length(std::string_view text) {
  if (text.empty()) return 0;
  const auto lead = static_cast<uint8_t>(text[0]);
  if (lead < 0x80) return 1;
  if (!Utf8Char::starts(lead)) return 0;
  Utf8Char c;
  c.start(lead);
  for (size_t i = 1; !c.complete(); ++i)
    if (i == text.size() || !c.add(static_cast<uint8_t>(text[i]))) return 0;
  return c.well_formed() ? c.bytes().size() : 0;
}

}  // namespace qw
