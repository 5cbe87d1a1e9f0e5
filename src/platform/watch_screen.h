// The watcher's side of what the door shows: the door's screen bytes read
// back into cells, and the door's words made into plain text. The watcher
// draws its terminal from these cells with its own renderer, so no byte the
// door sends is written as it came: a broken or hostile peer on the socket
// can change which glyphs and colours are shown, never what the terminal
// does (no title, clipboard, query or mode of its own choosing).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sequence_parts.h"
#include "platform/utf8.h"
#include "platform/text_screen.h"

namespace qw::watch {

// Reads what the door's renderer writes (CP437 glyphs in UTF-8, cursor
// positions and moves, SGR colours, erases), as a terminal without autowrap
// would, into an 80x25 screen. Anything else is consumed and dropped: other
// control sequences, control strings (OSC, DCS, APC, PM, SOS) up to their end,
// C0 and C1 controls. A character that no CP437 cell shows becomes '?'. A
// sequence cut between two feeds carries on in the next.
class WatchedScreen {
 public:
  void feed(std::string_view bytes);
  const TextScreen& screen() const { return screen_; }

 private:
  enum class State { ground, escape, csi, control_string, utf8 };

  void take(uint8_t b);
  void ground(uint8_t b);
  void escape(uint8_t b);
  void csi(uint8_t b);
  void utf8(uint8_t b);
  void draw(uint8_t cell);
  void dispatch(uint8_t final_byte);
  void select_graphic_rendition();
  void move_to(int row, int col);
  void add_param_byte(uint8_t b);
  // The index-th parameter of the sequence, 0 when it was not given.
  int param(int index) const { return index < param_count_ ? params_[index] : 0; }

  // A control sequence's parameters, as many as the door's renderer ever
  // writes and more; the rest are not kept.
  static constexpr int kMaxParams = 16;
  TextScreen screen_;
  State state_ = State::ground;
  std::array<int, kMaxParams> params_{};
  int param_count_ = 0;
  bool params_ok_ = true;
  Utf8Char char_;
  uint8_t attr_ = 7;
};

// `utf8` as text for the watcher's own lines (a listing's columns, a
// refusal), cut or padded to `columns` when that is not 0: every character a
// CP437 cell shows kept, anything else (controls, C1, escape sequences'
// bytes, characters of no cell, broken UTF-8) a '?'.
std::string plain_text(std::string_view utf8, size_t columns = 0);

}  // namespace qw::watch
