// Terminal input bytes to the whole keys of a PC keyboard. Pure: time is an
// argument and the character set is given, so a test or a fuzzer can drive
// it without a terminal and step past the ESC deadline without sleeping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/keyboard.h"
#include "platform/sequence_reader.h"

namespace qw {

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
// - UTF-8 for a character above 0x7F becomes the byte `from_unicode` gives
//   it (the console's character set); a character it has no byte for is
//   dropped. Bytes that are no valid UTF-8 pass as typed, so an 8-bit
//   terminal still works.
// - Type-ahead is bounded: once `max_keys` wait, further ordinary keys are
//   dropped, so a paste of a whole file costs a few hundred keys' work and
//   not an hour of menu redraws. Alt keys are the sysop's hot keys and jump
//   a long queue: a few keys typed ahead keep their order with an Alt key
//   typed after them (a sysop who types Y and then Alt-X means it so), but
//   no Alt key waits behind more than `kTypeAheadInOrder` ordinary keys.
//   Alt keys keep their order among themselves, and in a full queue an Alt
//   key takes the place of the newest ordinary key.
class KeyDecoder {
 public:
  static constexpr int kDefaultDeadlineMs = 40;
  static constexpr size_t kMaxQueuedKeys = 256;
  static constexpr size_t kTypeAheadInOrder = 16;
  // The byte of a character above U+007F, or nothing.
  using FromUnicode = SequenceReader::FromUnicode;

  // Without `from_unicode` every character above U+007F is dropped.
  explicit KeyDecoder(int deadline_ms = kDefaultDeadlineMs, FromUnicode from_unicode = nullptr,
                      size_t max_keys = kMaxQueuedKeys)
      : reader_(deadline_ms, from_unicode), max_keys_(max_keys) {}

  // Bytes read at `now_ms` (any monotonic millisecond count).
  void feed(std::string_view bytes, int64_t now_ms);
  // Settles what waits for more input if the deadline has passed by now_ms.
  void expire(int64_t now_ms);
  // Milliseconds from now_ms until expire() would settle pending input; -1
  // when nothing is pending.
  int ms_to_deadline(int64_t now_ms) const;
  bool pending() const { return reader_.pending(); }

  bool has_key() const { return !keys_.empty(); }
  size_t queued() const { return keys_.size(); }
  const LocalKey* peek() const { return keys_.empty() ? nullptr : &keys_.front(); }
  std::optional<LocalKey> take();

 private:
  // What the shared reader hands over, and what this terminal makes of it.
  friend class SequenceReader;
  static bool ends_last_key(uint8_t) { return false; }
  void ground(uint8_t b) { ordinary(b); }
  void ordinary(uint8_t b);
  void extended(uint8_t scan, bool alt = false);
  bool alt_key(uint8_t b);
  void lone_esc_o();  // Alt-O
  void finish_csi(uint8_t final_byte, const SequenceParams& params);

  void queue(LocalKey key);

  SequenceReader reader_;
  size_t max_keys_;
  size_t alt_end_ = 0;  // keys_ up to just past the newest Alt key
  std::deque<LocalKey> keys_;
};

}  // namespace qw
