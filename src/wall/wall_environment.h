// What the sysop sets for the wall in the door's environment, as main reads
// it: the flood limit and the web files. The wall reads no environment
// itself.
#pragma once

#include <string>
#include <vector>

namespace qw {

// Lines one caller may add in 24 hours; unset, there is no limit.
inline constexpr const char* kMaxPerDayVariable = "QUIPWALL_MAX_PER_DAY";
// "0" turns the web files off.
inline constexpr const char* kWebVariable = "QUIPWALL_WEB";

struct WallEnvironment {
  int max_per_day = -1;  // below 0: no limit
  bool web_files = true;
  // What the sysop should hear of: a value that was not understood, and what
  // the wall does instead.
  std::vector<std::string> notes;
};

// From the variables' values, nullptr for one that is unset.
WallEnvironment wall_environment_from(const char* max_per_day, const char* web);

}  // namespace qw
