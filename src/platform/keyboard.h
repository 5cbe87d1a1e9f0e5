// The sysop's local keyboard, as the door's key code wants it: whole keys, not
// terminal bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qw {

struct LocalKey {
  // The key string: one byte for an ordinary key, byte 0 followed by the PC
  // scan code for an extended key (cursor keys, function keys, Del).
  std::string text;
  // Character code 1..255 for an ordinary key; minus the PC scan code for an
  // extended key or a key typed with Alt (Alt-X is -45).
  int16_t code = 0;
  bool alt = false;
};

class LocalKeyboard {
 public:
  virtual ~LocalKeyboard() = default;
  // True when a whole key waits; never blocks for longer than the short
  // deadline that tells a lone ESC from an escape sequence.
  virtual bool key_waiting() = 0;
  // A terminal cannot report the Alt key itself, so "Alt is held" means: the
  // next waiting key was typed with Alt.
  virtual bool alt_held() = 0;
  // Takes the next waiting key, or nothing.
  virtual std::optional<LocalKey> read_key() = 0;
};

}  // namespace qw
