// Showing prepared screens and text files to the caller and the sysop at
// once, with pause, stop and the More prompt, and short prompts that wait for
// one of a list of keys. While a display runs, keys can pause it, stop it or
// end it with a listed key, which the display reports back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/door.h"

namespace qw {

// What display_content shows and which keys act during it.
enum DisplayMode : int16_t {
  display_text = 0,         // the text; nothing waits
  display_prompt = 1,       // the text, then a wait for a listed key
  display_text_2 = 2,       // as 0
  display_text_3 = 3,       // as 0
  display_screen_wait = 4,  // the file raw; listed keys end it, else it waits for one
  display_screen = 5,       // the file raw; listed keys end it
  display_file = 6,         // header, the file raw; pause and stop keys
  display_file_plain = 7,   // plain header, the file raw; pause key
  display_paged = 8,        // as 6, by lines with the More prompt; becomes 6
  display_paged_plain = 9,  // as 7, by lines with the More prompt; becomes 7
};

// Shows `content` (the text itself in modes 0-3, else a file name). The key
// list is upper-cased; a listed key that ends the display replaces it.
// Modes 8 and 9 are changed to 6 and 7 in the caller's variable.
void display_content(Door& door, std::string_view content, int16_t& mode, std::string& keys);

// The file raw with the stop header (flag 1: the plain header, no stop key).
void show_file(Door& door, std::string_view name, int16_t flag);
// The file by lines with the More prompt (flag 0: with the stop header).
void show_text_file(Door& door, std::string_view name, int16_t flag);
// base + ".ANS" for an ANSI or AVATAR caller when it exists, else base +
// ".ASC". Flag 0 or less waits after the file for a listed key; above 0 it
// returns. `pressed` gets the key that ended it, or the upper-cased list.
void show_screen_file(Door& door, std::string_view base, std::string_view keys,
                      std::string& pressed, int16_t flag);
// The text, then (flag 0) a wait for one of the keys; `answer` gets the key
// (or the upper-cased list when none ended it).
void prompt_for_key(Door& door, std::string_view text, std::string& keys, std::string& answer,
                    int16_t flag);
// The file line by line to the caller only: nothing shown here, no keys.
void send_file_remote(Door& door, std::string_view name);
// The missing-file message, then a short wait so it can be read.
void show_missing_file(Door& door);

}  // namespace qw
