// The sysop's keyboard on a terminal: bytes turned back into the keys of a PC
// keyboard, with their scan codes where the door tells keys by them.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/keyboard.h"

namespace qw {

// Terminal input bytes to whole keys. Pure: time is an argument, so a test
// can step past the ESC deadline without sleeping.
//
// - An ordinary byte is a key of its own. DEL (0x7F, what Backspace sends)
//   becomes BS (8), the byte the door's editors take as backspace. NUL is
//   dropped: as a key code it would read as "no key".
// - Cursor keys, Home, End, Ins, Del, PgUp, PgDn and F1-F10, as CSI
//   (ESC [ ...), SS3 (ESC O x) or Linux console (ESC [ [ A..E) sequences,
//   become byte 0 + PC scan code with code = -scan. Modifier parameters
//   (ESC [ 1 ; 5 A) are ignored: the key is the key.
// - ESC followed by a key that has an Alt scan code (letters, digits, minus,
//   equals) is that key typed with Alt: that is what terminals send for
//   Alt. A byte with the eighth bit set is never taken as Alt, since it is
//   text on a UTF-8 or 8-bit terminal. ESC followed by any other byte is an
//   ESC key and then that byte, as typed.
// - An ESC with nothing after it is a lone ESC once `deadline_ms` has passed
//   without more input. A sequence left unfinished that long is dropped,
//   except ESC O alone, which is Alt-O.
// - A sequence that is well formed but means no key here (Shift-Tab, F11,
//   a mouse report) is dropped whole, never leaked as keys.
// - UTF-8 for a character of code page 437 above 0x7F becomes that byte (the
//   console shows CP437 as UTF-8, so the terminal types UTF-8 back); other
//   characters are dropped. Bytes that are no valid UTF-8 pass as typed, so
//   an 8-bit terminal still works.
class KeyDecoder {
 public:
  static constexpr int kDefaultDeadlineMs = 40;

  explicit KeyDecoder(int deadline_ms = kDefaultDeadlineMs) : deadline_ms_(deadline_ms) {}

  // Bytes read at `now_ms` (any monotonic millisecond count).
  void feed(std::string_view bytes, int64_t now_ms);
  // Settles what waits for more input if the deadline has passed by now_ms.
  void expire(int64_t now_ms);
  // Milliseconds from now_ms until expire() would settle pending input; -1
  // when nothing is pending.
  int ms_to_deadline(int64_t now_ms) const;
  bool pending() const { return state_ != State::ground; }

  bool has_key() const { return !keys_.empty(); }
  const LocalKey* peek() const { return keys_.empty() ? nullptr : &keys_.front(); }
  std::optional<LocalKey> take();

 private:
  enum class State { ground, escape, csi, csi_bracket, ss3, utf8 };

  void byte(uint8_t b);
  void ordinary(uint8_t b);
  void extended(uint8_t scan, bool alt = false);
  void finish_csi(uint8_t final_byte);
  void finish_ss3(uint8_t final_byte);
  void settle();

  int deadline_ms_;
  State state_ = State::ground;
  int64_t last_byte_ms_ = 0;
  std::string params_;      // parameter bytes of a CSI or SS3 sequence
  bool params_ok_ = true;   // false once they are no plain digits and ';'
  std::string utf8_;        // the bytes of a UTF-8 character so far
  int utf8_needed_ = 0;
  uint32_t utf8_code_ = 0;
  std::deque<LocalKey> keys_;
};

// Reads the terminal's descriptor without blocking (the terminal is set up
// with VMIN = VTIME = 0) and decodes with a KeyDecoder.
class PosixKeyboard : public LocalKeyboard {
 public:
  // `fd` must stay open while the keyboard lives; it is not closed here.
  explicit PosixKeyboard(int fd, int deadline_ms = KeyDecoder::kDefaultDeadlineMs);

  // Waits (up to the deadline) only when an ESC or an unfinished sequence is
  // pending with no key before it.
  bool key_waiting() override;
  bool alt_held() override;
  std::optional<LocalKey> read_key() override;

  int fd() const { return fd_; }
  // Keys already read from the descriptor: polling it would not see them, so
  // a waiter must not sleep while there are any.
  bool has_buffered_keys() const { return decoder_.has_key(); }
  // Milliseconds until a pending ESC or partial sequence becomes a key (or
  // is dropped); -1 when none is pending. A waiter wakes by then.
  int ms_to_deadline() const;

 private:
  void pump();

  int fd_;
  KeyDecoder decoder_;
};

// The keyboard of a door without a terminal.
class NullKeyboard : public LocalKeyboard {
 public:
  bool key_waiting() override { return false; }
  bool alt_held() override { return false; }
  std::optional<LocalKey> read_key() override { return std::nullopt; }
};

}  // namespace qw
