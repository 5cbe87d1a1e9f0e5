// The PC's colour numbers, as set_color takes them and as the attribute byte
// holds them: 0-7 the normal colours (the only backgrounds), 8-15 their
// bright forms.
#pragma once

namespace qw {

enum PcColor : int {
  color_black = 0,
  color_blue = 1,
  color_green = 2,
  color_cyan = 3,
  color_red = 4,
  color_magenta = 5,
  color_brown = 6,
  color_grey = 7,
  color_dark_grey = 8,
  color_light_blue = 9,
  color_light_green = 10,
  color_light_cyan = 11,
  color_light_red = 12,
  color_light_magenta = 13,
  color_yellow = 14,
  color_white = 15,
};

}  // namespace qw
