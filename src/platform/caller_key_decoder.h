// The caller's bytes to whole keys, as the caller's terminal means them. Pure
// like the local keyboard's decoder: time is an argument, so a test or a
// fuzzer steps past the ESC deadline without sleeping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sequence_reader.h"

namespace qw {

// - Enter: CR is a key at once; an LF or NUL directly after it is the rest of
//   the same Enter (telnet clients send CR LF or CR NUL) and is dropped. A
//   lone LF or NUL is a key as it was typed.
// - DEL (127), what most terminals send for Backspace, is BS (8).
// - Cursor keys, Home, End, Ins, Del, PgUp, PgDn and F1-F12, in CSI
//   (ESC [ ...), SS3 (ESC O x) or Linux console (ESC [ [ A..E) form, are one
//   extended key each: byte 0 and the PC scan code, as the local keyboard
//   gives them; ESC [ K is End, as ANSI-BBS terminals send it. Modifier parameters are ignored. A
//   sequence that is well formed but no key here (Shift-Tab, a mouse report) is dropped whole.
// - ESC [ row ; col R is the terminal's answer to a cursor-position query:
//   kept as the last position report, never a key.
// - The caller has no Alt key: ESC followed by a byte that starts no
//   sequence is the ESC key and then that byte. An ESC with nothing after it
//   is the ESC key once `deadline_ms` has passed; a sequence left unfinished
//   that long is dropped.
// - UTF-8 for a character above U+007F is one key: the byte `from_unicode`
//   gives it, or nothing (the character is refused) when it has none. Bytes
//   that are no valid UTF-8 are a CP437 terminal's own characters and pass
//   as typed.
class CallerKeyDecoder {
 public:
  static constexpr int kDefaultDeadlineMs = 50;
  static constexpr size_t kMaxQueuedKeys = 256;
  using FromUnicode = SequenceReader::FromUnicode;

  struct Position {
    int row = 0, col = 0;
  };

  explicit CallerKeyDecoder(FromUnicode from_unicode = nullptr,
                            int deadline_ms = kDefaultDeadlineMs)
      : reader_(deadline_ms, from_unicode) {}

  // Bytes read at `now_ms` (any monotonic millisecond count).
  void feed(std::string_view bytes, int64_t now_ms);
  // Settles what waits for more input if the deadline has passed by now_ms.
  void expire(int64_t now_ms);
  // Milliseconds from now_ms until expire() would settle pending input; -1
  // when nothing is pending.
  int ms_to_deadline(int64_t now_ms) const;
  // Part of a key has come and the rest may follow.
  bool pending() const { return reader_.pending(); }

  bool has_key() const { return !keys_.empty(); }
  std::optional<std::string> take();

  // The last position report since the last call, if any.
  std::optional<Position> take_position();

  // Forgets everything: what was queued, what was half read.
  void reset();

 private:
  // What the shared reader hands over, and what the caller's line makes of it.
  friend class SequenceReader;
  bool ends_last_key(uint8_t b);
  void ground(uint8_t b);
  void ordinary(uint8_t b);
  void extended(uint8_t scan);
  static bool alt_key(uint8_t) { return false; }  // the caller has no Alt key
  static void lone_esc_o() {}                     // dropped like any cut sequence
  void finish_csi(uint8_t final_byte, const SequenceParams& params);

  SequenceReader reader_;
  bool after_cr_ = false;  // the last byte was a CR, whose LF or NUL may follow
  std::optional<Position> position_;
  std::deque<std::string> keys_;
};

}  // namespace qw
