// Drives the local screen emulator and the status-line writer with arbitrary
// bytes. Besides what the sanitizers catch, it checks the emulator's promises
// after every input: the cursor inside the window, nothing written outside
// the window, and the same result whether the text comes in one piece, in
// two, or byte by byte (which keeps the fast paths honest).
//
// Input layout: byte 0 flags (avatar, unused, window, cut), bytes 1-4 the
// window, byte 5 window_lines, byte 6 where the text is cut into two
// put_text calls, bytes 7-9 row, column and attribute for the status writer,
// the rest the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "door/local_screen.h"
#include "output/status_writer.h"
#include "platform/text_screen.h"

namespace {

constexpr size_t kHeader = 10;

void check(bool ok) {
  if (!ok) std::abort();
}

void set_up(qw::LocalScreen& local, const uint8_t* head) {
  local.init();
  // Worst-case repeats cost a tenth of a second at the door's budget; a
  // smaller one reaches the same code in a fraction of it.
  local.pattern_work_budget = 255L * 255;
  const uint8_t flags = head[0];
  local.avatar_enabled = (flags & 1) == 0;
  if (flags & 4) {
    // Raw values, so that invalid windows (and the whole-screen fallback)
    // come up as often as valid ones.
    local.set_window(head[1] % 90, head[2] % 30, head[3] % 90, head[4] % 30);
  }
  local.window_lines = static_cast<int8_t>(head[5]);
}

void fuzz_local_screen(const uint8_t* head, std::string_view text) {
  qw::TextScreen screen;
  for (int r = 1; r <= qw::TextScreen::kRows; ++r)
    for (int c = 1; c <= qw::TextScreen::kCols; ++c)
      screen.put(r, c, static_cast<uint8_t>(r * 7 + c), static_cast<uint8_t>(r + c));
  const qw::TextScreen before = screen;
  qw::TextScreen twin_screen = screen;

  qw::LocalScreen local(screen);
  set_up(local, head);

  // Where the window is, as the emulator's cursor reports after homing it.
  local.put_text("\x1b[H");
  const int top = local.cursor_row(), left = local.cursor_col();
  local.put_text("\x1b[999;999H");
  const int bottom = local.cursor_row(), right = local.cursor_col();
  local.put_text("\x1b[H");
  check(1 <= left && left <= right && right <= qw::TextScreen::kCols);
  check(1 <= top && top <= bottom && bottom <= qw::TextScreen::kRows);

  const size_t cut = (head[0] & 8) && !text.empty() ? head[6] % text.size() : text.size();
  local.put_text(text.substr(0, cut));
  local.put_text(text.substr(cut));

  qw::LocalScreen twin(twin_screen);
  set_up(twin, head);
  for (char b : text) twin.put_char(static_cast<uint8_t>(b));
  check(twin_screen.cells() == screen.cells());
  check(twin.cursor_row() == local.cursor_row() && twin.cursor_col() == local.cursor_col());
  check(twin.current_attr() == local.current_attr());

  check(local.cursor_row() >= top && local.cursor_row() <= bottom);
  check(local.cursor_col() >= left && local.cursor_col() <= right);
  for (int r = 1; r <= qw::TextScreen::kRows; ++r)
    for (int c = 1; c <= qw::TextScreen::kCols; ++c)
      if (r < top || r > bottom || c < left || c > right) check(screen.at(r, c) == before.at(r, c));

  local.place_hardware_cursor();
  check(screen.cursor_row() == local.cursor_row() && screen.cursor_col() == local.cursor_col());
}

void fuzz_status_writer(const uint8_t* head, std::string_view text) {
  qw::TextScreen screen;
  const qw::TextScreen before = screen;
  const int row = static_cast<int8_t>(head[7]);
  const int col = static_cast<int8_t>(head[8]) * 2;
  qw::write_status_cells(screen, text, row, col, head[9]);
  // Only cells of `row`, from `col` on, may change.
  for (int r = 1; r <= qw::TextScreen::kRows; ++r)
    for (int c = 1; c <= qw::TextScreen::kCols; ++c)
      if (r != row || c < col) check(screen.at(r, c) == before.at(r, c));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + kHeader, size - kHeader);
  fuzz_local_screen(data, text);
  fuzz_status_writer(data, text);
  return 0;
}
