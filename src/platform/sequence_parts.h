// The pieces of terminal input that both key decoders (the sysop's terminal's
// and the caller's) gather byte by byte: the parameters of an escape
// sequence here, the bytes of one UTF-8 character in platform/utf8.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qw {

// ECMA-48's byte classes inside a control sequence.
inline bool is_sequence_final(uint8_t b) { return b >= 0x40 && b <= 0x7E; }
inline bool is_sequence_param(uint8_t b) { return b >= 0x30 && b <= 0x3F; }
inline bool is_sequence_intermediate(uint8_t b) { return b >= 0x20 && b <= 0x2F; }

// The parameter bytes of a CSI (ESC [) or SS3 (ESC O) sequence. A key's are
// plain digits and ';' and short; anything else spoils them (the sequence is
// then no key), and a long run is kept only to its bound.
class SequenceParams {
 public:
  static constexpr size_t kMaxBytes = 16;

  void clear() {
    text_.clear();
    ok_ = true;
  }
  void add_csi(uint8_t b) {
    ok_ = ok_ && text_.size() < kMaxBytes && ((b >= '0' && b <= '9') || b == ';');
    keep(b);
  }
  void add_ss3(uint8_t b) {
    ok_ = ok_ && text_.size() < kMaxBytes;
    keep(b);
  }
  // Intermediate bytes: no key has them.
  void spoil() { ok_ = false; }

  bool ok() const { return ok_; }
  bool empty() const { return text_.empty(); }
  // The index-th number of "n;m;...", 0 when missing. No key or report
  // needs more than four digits; the count stops before it could overflow.
  int number(int index) const {
    int n = 0;
    for (char c : text_) {
      if (c == ';') {
        if (index-- == 0) break;
        continue;
      }
      if (index == 0 && n < 1000) n = n * 10 + (c - '0');
    }
    return n;
  }

 private:
  void keep(uint8_t b) {
    if (text_.size() < kMaxBytes) text_ += static_cast<char>(b);
  }
  std::string text_;
  bool ok_ = true;
};

}  // namespace qw
