// What the watcher may write to the sysop's terminal while it shows a node:
// the console renderer's own bytes and nothing else. Shared by the watch
// tests and the fuzzer of the watcher's rendering.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/cp437.h"

namespace qw::testing {

// Empty when `out` holds only CP437 glyphs in UTF-8 and the renderer's
// sequences: ESC [ r;c H, ESC [ n C, ESC [ 0...m (every SGR starts from a
// reset) and ESC [ 2 J. Otherwise what is wrong, and where.
inline std::string foreign_bytes(std::string_view out) {
  const auto at = [](size_t i, const char* what) {
    return std::string(what) + " at byte " + std::to_string(i);
  };
  for (size_t i = 0; i < out.size();) {
    const uint8_t b = static_cast<uint8_t>(out[i]);
    if (b == 0x1B) {
      size_t j = i + 1;
      if (j >= out.size() || out[j] != '[') return at(i, "an escape that is no CSI");
      const size_t params = ++j;
      while (j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';')) ++j;
      if (j >= out.size()) return at(i, "a cut sequence");
      const std::string_view p = out.substr(params, j - params);
      const char final_byte = out[j];
      const bool ok = final_byte == 'H' || final_byte == 'C' ||
                      (final_byte == 'm' && p.starts_with("0")) || (final_byte == 'J' && p == "2");
      if (!ok) return at(i, "a sequence the renderer never writes");
      i = j + 1;
      continue;
    }
    if (b < 0x20 || b == 0x7F) return at(i, "a control byte");
    if (b < 0x80) {
      ++i;
      continue;
    }
    // One whole UTF-8 character, of a glyph some CP437 cell shows.
    const int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (more < 0 || i + static_cast<size_t>(more) >= out.size()) return at(i, "broken UTF-8");
    char32_t cp = b & (more == 3 ? 0x07 : more == 2 ? 0x0F : 0x1F);
    for (int k = 1; k <= more; ++k) {
      const uint8_t c = static_cast<uint8_t>(out[i + k]);
      if ((c & 0xC0) != 0x80) return at(i, "broken UTF-8");
      cp = (cp << 6) | (c & 0x3F);
    }
    const auto cell = cp437_cell_from_unicode(cp);
    // The glyph's own bytes: an overlong form of it is no glyph.
    if (!cell || cp437_utf8(*cell) != out.substr(i, static_cast<size_t>(more) + 1))
      return at(i, "a character no cell shows");
    i += static_cast<size_t>(more) + 1;
  }
  return "";
}

}  // namespace qw::testing
