// The sysop's keyboard on a terminal: bytes turned back into the keys of a PC
// keyboard, with their scan codes where the door tells keys by them.
#pragma once

#include <optional>

#include "platform/key_decoder.h"
#include "platform/keyboard.h"

namespace qw {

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
