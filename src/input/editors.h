// Asking the caller for more than one key: a line of text, a boxed menu, a
// bar of choices, a masked digit field and a block of wrapped lines. Every key
// is read through the key input core, so hot keys, the carrier watch and the
// time and inactivity limits stay in force while the caller types; every echo
// goes through the send operations, so both screens show the same.
//
// Item lists are 0-based vectors; the indexes the editors report are 1-based.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/door.h"

namespace qw {

// Reads one line of at most abs(max) characters into `result` inside a field
// bar drawn in fg on bg; a negative max makes every letter a capital. Ends on
// CR, with the colour in force at entry restored and a line end sent. BS and
// ESC edit; every other byte below 32, and 127, is refused, so the result
// holds exactly what both screens show.
void input_line(Door& door, std::string_view prompt, std::string& result, int fg, int bg,
                int16_t max);

// A centred box below row `top` listing the first `count` items, with a
// marker moved by the cursor keys (or 8, 2, 7, 1); CR or an item's first
// character chooses. `chosen` receives the 1-based index (0 for no items).
void menu_select(Door& door, std::string_view title, const std::vector<std::string>& items,
                 int16_t count, int16_t& chosen, int text_color, int key_color, int bg, int top,
                 int box_style, int box_shadow);

// A bar of at most 10 items separated by ";" drawn from the cursor; the
// bracketed choice moves with the cursor keys or blank, CR takes it.
// `chosen` receives the 1-based index (0 when there are no items).
void choose_from_line(Door& door, std::string_view choices, int16_t initial, int16_t& chosen);

// The items of `text` between separators; a non-empty text that ends in a
// separator has an empty last item, an empty text has none.
void split_text(std::string_view text, std::vector<std::string>& items, int16_t& count,
                std::string_view separator);

// Fills the positions marked "9" (digits) and "x" in `mask`; every other
// character of the mask is fixed and skipped. Ends on CR once every position
// is filled; `result` is the mask with the typed characters in place.
void edit_masked_field(Door& door, std::string_view mask, std::string& result);

// 1 when the 1-based position of the mask is typed into ("9" or "x") or lies
// beyond its end, else 0.
int16_t mask_position_editable(std::string_view mask, int position);

// Up to `max` lines of at most `width` characters typed from column `left`,
// wrapped at a word. ESC ends the entry when esc_flag is 0.
void enter_text_block(Door& door, std::vector<std::string>& lines, int16_t max, int left, int width,
                      int16_t esc_flag);

}  // namespace qw
