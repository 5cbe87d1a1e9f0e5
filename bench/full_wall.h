// The wall the add benchmarks work on: full, so each add also drops the
// oldest line, as on a wall that has been in use for a while.
#pragma once

#include <string>
#include <string_view>

#include "door/text.h"
#include "platform/files.h"
#include "wall/wall_file.h"

namespace qw::bench {

inline constexpr int kFullWall = 18;
inline constexpr std::string_view kLongestText =
    "A line of fifty-six characters or so, the longest allowed";

// The settings of the node numbered `node` (on the port of that number).
inline WallSettings full_wall_settings(const std::string& dir, int node = 1) {
  return WallSettings{.port_text = std::to_string(node),
                      .display_base_name = "WALL",
                      .name_option = "Name",
                      .caller_name = "Node " + std::to_string(node),
                      .sysop_name = "Sysop Name",
                      .max_lines = kFullWall,
                      .directory = dir};
}

inline void seed_full_wall(FileSystem& files, const std::string& dir) {
  std::string wall;
  for (int i = 0; i < kFullWall; ++i)
    wall += new_record_line("05-17-1994", "John Smith", 9 + i % 7, kLongestText);
  (void)files.write_file(dir + "/QUIPWALL.DAT", wall);
}

}  // namespace qw::bench
