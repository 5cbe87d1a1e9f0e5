#include "wall/wall_colors.h"

#include "door/text.h"

namespace qw {

std::string wall_color_name(int code) {
  for (const WallColor& c : kWallColors) {
    if (c.code != code) continue;
    std::string name(c.name.substr(0, c.name.find(' ')));
    for (char& ch : name)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return name;
  }
  return code == 0 ? "none" : int_text(code);
}

std::optional<int> wall_color_from_name(std::string_view name) {
  std::string lower(name);
  for (char& ch : lower)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  for (const WallColor& c : kWallColors)
    if (lower == wall_color_name(c.code) || lower == int_text(c.code)) return c.code;
  return std::nullopt;
}

}  // namespace qw
