// The status-line writer: bytes straight into text-screen cells, every byte a
// glyph, no cursor movement and no parser state. It never writes past column
// 80 of its row: a text that would run on is cut there.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/text_screen.h"

namespace qw {

void write_status_cells(TextScreen& screen, std::string_view text, int row, int col, uint8_t attr);

}  // namespace qw
