// Drives the watcher's rendering with what a hostile door could send: its
// screen messages, the words of a listing row and of a refusal. Besides what
// the sanitizers catch, it checks that the bytes the watcher would write to
// the sysop's terminal are only its own renderer's (CP437 glyphs, cursor
// moves, SGR colours, a clear), at every terminal size and however the
// stream is cut, and that the screen rebuilt is the same for every cut.
//
// Input layout: byte 0 the terminal's rows, byte 1 its columns, byte 2 the
// size of the pieces (0: one byte each), the rest what the door sends.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../tests/watch_output_check.h"
#include "platform/posix/posix_console.h"
#include "platform/watch_screen.h"
#include "startup/watch_words.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool same(const qw::TextScreen& a, const qw::TextScreen& b) {
  return a.cells() == b.cells() && a.cursor_row() == b.cursor_row() &&
         a.cursor_col() == b.cursor_col();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const qw::TerminalSize terminal{data[0] % 40, data[1] % 120};
  const size_t piece = std::max<size_t>(data[2], 1);
  const std::string_view wire(reinterpret_cast<const char*>(data) + 3, size - 3);

  qw::watch::WatchedScreen whole;
  whole.feed(wire);
  qw::watch::WatchedScreen cut;
  qw::TextScreen shown;
  qw::Redraw redraw = qw::Redraw::all;
  for (size_t at = 0; at < wire.size(); at += piece) {
    cut.feed(wire.substr(at, piece));
    const std::string out = qw::console_frame(shown, cut.screen(), redraw, terminal);
    check(qw::testing::foreign_bytes(out).empty());
    shown = cut.screen();
    redraw = qw::Redraw::changes;
  }
  check(same(whole.screen(), cut.screen()));

  // The same bytes as the door's words.
  const std::string text = qw::watch::plain_text(wire, data[2] % 3 == 0 ? 0 : data[2]);
  check(qw::testing::foreign_bytes(text).empty());
  const std::string row =
      qw::node_row({data[0], std::string(wire), data[1], std::string(wire.substr(wire.size() / 2)),
                    data[2]});
  check(!row.empty() && row.back() == '\n');
  check(qw::testing::foreign_bytes(std::string_view(row).substr(0, row.size() - 1)).empty());
  return 0;
}
