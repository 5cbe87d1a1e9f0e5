#include "output/status_writer.h"

namespace qw {

void write_status_cells(TextScreen& screen, std::string_view text, int row, int col, uint8_t attr) {
  if (row < 1 || row > TextScreen::kRows) return;
  for (unsigned char byte : text) {
    if (col > TextScreen::kCols) break;
    screen.put(row, col, byte, attr);  // columns left of 1 are dropped by put()
    ++col;
  }
}

}  // namespace qw
