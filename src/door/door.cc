#include "door/door.h"

namespace qw {

Door::Door(const Platform& platform, std::unique_ptr<Line> caller_line)
    : os(platform), line(std::move(caller_line)) {}

}  // namespace qw
