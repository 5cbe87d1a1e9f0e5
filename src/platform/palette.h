// Whether a terminal shows colour. The door's screen always holds the
// caller's colours; each terminal it is drawn on takes them or leaves them.
#pragma once

namespace qw {

enum class Palette { colour, monochrome };

}  // namespace qw
