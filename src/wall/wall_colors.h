// The seven colours a wall line may have, in the order the entry screen
// offers them: the key that picks one, its PC colour code (what the wall file
// stores), the SGR sequence after ESC that shows it in the generated ANSI
// screen, and its name on the entry screen.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "door/pc_colors.h"

namespace qw {

struct WallColor {
  char key;
  int code;
  std::string_view sequence;
  std::string_view name;
};

// clang-format off
inline constexpr WallColor kWallColors[] = {
    {'1', color_light_red,     "[1;31;40m", "Red on Black"},
    {'2', color_yellow,        "[1;33;40m", "Yellow on Black"},
    {'3', color_light_magenta, "[1;35;40m", "Magenta on Black"},
    {'4', color_light_blue,    "[1;34;40m", "Blue on Black"},
    {'5', color_light_green,   "[1;32;40m", "Green on Black"},
    {'6', color_white,         "[1;37;40m", "White on Black"},
    {'7', color_light_cyan,    "[1;36;40m", "Cyan on Black"},
};
// clang-format on

// The colour as the caller chose it, in lower case: "red" .. "cyan"; "none"
// for a line confirmed before any valid choice, the number for any other.
std::string wall_color_name(int code);
// The code of a colour named as wall_color_name names it, in any letter
// case, or given as its code (9 to 15); nothing for anything else.
std::optional<int> wall_color_from_name(std::string_view name);

}  // namespace qw
