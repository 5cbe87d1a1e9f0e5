// The state table that both key decoders (the sysop's terminal's and the
// caller's) read their bytes with: plain bytes, ESC, CSI (ESC [ ...), the
// Linux console's ESC [ [ A..E, SS3 (ESC O x) and UTF-8 characters, with the
// deadline past which a lone ESC or a half sequence is settled.
//
// What a decoder makes of what is read, it says itself. The reader calls it
// back (no virtual call: the decoder is a template argument) with:
// - `ends_last_key(b)`: true for a byte that only ends the key before it (the
//   LF of a CR LF); it then reaches no state.
// - `ground(b)`: a byte that starts neither ESC nor a UTF-8 character.
// - `ordinary(b)`: a byte that is a key as it stands: the ESC key, the bytes
//   of what turned out to be no sequence, a keypad character, a character
//   from `from_unicode`.
// - `extended(scan)`: a cursor or function key, by its PC scan code.
// - `alt_key(b)`: ESC and then `b`, which starts no sequence; true when the
//   decoder took the two as one key typed with Alt.
// - `lone_esc_o()`: ESC O with nothing after it that makes an SS3 sequence.
// - `finish_csi(final_byte, params)`: a whole CSI sequence with well-formed
//   parameters; which finals are keys differs between the decoders.
//
// Shared rules:
// - A control byte inside a CSI or SS3 sequence (most likely the ESC of the
//   next key) cuts it short: what there was is dropped and the byte read
//   anew. A sequence with spoilt parameters is dropped whole.
// - ESC [ [ A..E are F1-F5; any other final there ends the sequence as no key.
// - ESC O and a cursor letter is that key; ESC O and a keypad letter, with no
//   parameters, is the keypad's character.
// - UTF-8 for a character above U+007F is the byte `from_unicode` gives it
//   (0x80 and up), or nothing; without `from_unicode` it is nothing. Bytes
//   that are no valid UTF-8 pass as typed.
// - Once the deadline passes, a lone ESC is the ESC key, a lone ESC O is
//   `lone_esc_o()`, a half UTF-8 character its bytes as typed; any other
//   unfinished sequence is dropped.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/key_codes.h"
#include "platform/sequence_parts.h"
#include "platform/utf8.h"

namespace qw {

class SequenceReader {
 public:
  // The byte of a character above U+007F, or nothing.
  using FromUnicode = std::optional<uint8_t> (*)(char32_t code_point);

  SequenceReader(int deadline_ms, FromUnicode from_unicode)
      : deadline_ms_(deadline_ms), from_unicode_(from_unicode) {}

  // Bytes read at `now_ms` (any monotonic millisecond count). What waited
  // past its deadline is settled before the new bytes, so an ESC followed
  // much later by "x" is ESC and x, not a sequence or an Alt key.
  template <class Decoder>
  void feed(std::string_view bytes, int64_t now_ms, Decoder& d) {
    if (bytes.empty()) return;
    expire(now_ms, d);
    for (char c : bytes) {
      const auto b = static_cast<uint8_t>(c);
      if (!d.ends_last_key(b)) byte(b, d);
    }
    last_byte_ms_ = now_ms;
  }

  template <class Decoder>
  void expire(int64_t now_ms, Decoder& d) {
    if (pending() && now_ms - last_byte_ms_ >= deadline_ms_) settle(d);
  }

  int ms_to_deadline(int64_t now_ms) const {
    if (!pending()) return -1;
    return static_cast<int>(std::max<int64_t>(0, last_byte_ms_ + deadline_ms_ - now_ms));
  }

  // Part of a key has come and the rest may follow.
  bool pending() const { return state_ != State::ground; }

  // Forgets what was half read.
  void reset() { state_ = State::ground; }

 private:
  static constexpr uint8_t kEsc = 0x1b;

  enum class State { ground, escape, csi, csi_bracket, ss3, utf8 };

  template <class Decoder>
  void byte(uint8_t b, Decoder& d) {
    switch (state_) {
      case State::ground: return on_ground(b, d);
      case State::escape: return on_escape(b, d);
      case State::csi: return on_csi(b, d);
      case State::csi_bracket: return on_csi_bracket(b, d);
      case State::ss3: return on_ss3(b, d);
      case State::utf8: return on_utf8(b, d);
    }
  }

  // One function a state; each consumes the byte or hands it back to byte().
  template <class Decoder>
  void on_ground(uint8_t b, Decoder& d) {
    if (b == kEsc) {
      state_ = State::escape;
    } else if (Utf8Char::starts(b)) {
      state_ = State::utf8;
      utf8_.start(b);
    } else {
      d.ground(b);
    }
  }

  template <class Decoder>
  void on_escape(uint8_t b, Decoder& d) {
    if (b == '[' || b == 'O') {
      state_ = b == '[' ? State::csi : State::ss3;
      params_.clear();
      return;
    }
    state_ = State::ground;
    if (d.alt_key(b)) return;
    d.ordinary(kEsc);
    byte(b, d);
  }

  template <class Decoder>
  void on_csi(uint8_t b, Decoder& d) {
    if (params_.empty() && params_.ok() && b == '[') {
      state_ = State::csi_bracket;
    } else if (is_sequence_param(b)) {
      params_.add_csi(b);
    } else if (is_sequence_intermediate(b)) {
      params_.spoil();
    } else if (is_sequence_final(b)) {
      state_ = State::ground;
      if (params_.ok()) d.finish_csi(b, params_);
    } else {
      state_ = State::ground;
      byte(b, d);
    }
  }

  template <class Decoder>
  void on_csi_bracket(uint8_t b, Decoder& d) {  // the Linux console's F1-F5: ESC [ [ A..E
    state_ = State::ground;
    if (b >= 'A' && b <= 'E')
      d.extended(static_cast<uint8_t>(scan::kF1 + (b - 'A')));
    else if (!is_sequence_final(b))
      byte(b, d);
  }

  template <class Decoder>
  void on_ss3(uint8_t b, Decoder& d) {
    if (is_sequence_param(b)) {
      params_.add_ss3(b);
    } else if (is_sequence_final(b)) {
      state_ = State::ground;
      finish_ss3(b, d);
    } else {
      state_ = State::ground;
      if (params_.empty()) d.lone_esc_o();
      byte(b, d);
    }
  }

  template <class Decoder>
  void on_utf8(uint8_t b, Decoder& d) {
    if (!utf8_.add(b)) {
      state_ = State::ground;
      as_typed(d);
      byte(b, d);
      return;
    }
    if (!utf8_.complete()) return;
    state_ = State::ground;
    finish_utf8(d);
  }

  template <class Decoder>
  void finish_ss3(uint8_t final_byte, Decoder& d) {
    if (!params_.ok()) return;
    if (uint8_t scan = scan::for_final_letter(final_byte)) {
      d.extended(scan);
    } else if (uint8_t ch = scan::keypad_character(final_byte); ch != 0 && params_.empty()) {
      d.ordinary(ch);
    }
  }

  template <class Decoder>
  void finish_utf8(Decoder& d) {
    if (!utf8_.well_formed()) return as_typed(d);  // not UTF-8 after all
    // A character the character set cannot show is dropped.
    if (from_unicode_ == nullptr) return;
    if (auto b = from_unicode_(utf8_.code_point()); b && *b >= 0x80) d.ordinary(*b);
  }

  template <class Decoder>
  void as_typed(Decoder& d) {  // the UTF-8 character's bytes so far
    for (char c : utf8_.bytes()) d.ordinary(static_cast<uint8_t>(c));
  }

  template <class Decoder>
  void settle(Decoder& d) {
    const State was = state_;
    state_ = State::ground;
    switch (was) {
      case State::escape: d.ordinary(kEsc); break;
      case State::ss3:
        if (params_.empty()) d.lone_esc_o();
        break;
      case State::utf8: as_typed(d); break;
      case State::csi:
      case State::csi_bracket:
      case State::ground: break;  // an unfinished sequence is dropped
    }
  }

  int deadline_ms_;
  FromUnicode from_unicode_;
  State state_ = State::ground;
  int64_t last_byte_ms_ = 0;
  SequenceParams params_;  // of a CSI or SS3 sequence
  Utf8Char utf8_;          // a UTF-8 character so far
};

}  // namespace qw
