// QUIPWALL.CFG, the sysop's seven-line set-up of the wall:
//   1 (ignored)   2 sysop's first name   3 sysop's last name (empty or "-"
//   for a one-word name)   4 (ignored)
//   5 base name of the generated screens (".ANS"/".ASC" are added)
//   6 how many records the wall keeps (at most 18)
//   7 "Name" to show every line with its author's name
// Lines end in CR LF or, as files written on Linux do, in LF alone.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/status.h"

namespace qw {

inline constexpr int kMaxWallLines = 18;

struct WallConfig {
  std::array<std::string, 7> lines;  // as read, without line ends; line 6 capped
  std::string sysop_name;            // see sysop_name_from()
  std::string display_base_name;     // line 5 as it stands
  int max_lines = 0;                 // numeric value of line 6, at most 18
  std::string name_option;           // proper-cased line 7
  // What the sysop should hear of, though the door goes on: a wall size that
  // is no number or lies outside 1 to 18, and what the wall keeps instead.
  std::vector<std::string> notes;
};

// The numeric value of a wall-size line: leading blanks skipped, then the
// decimal digits up to the first other byte; a fraction (".5" and up) rounds
// up. No digits give 0, so a sign makes the value 0 too, which the wall
// treats as any value below 1. Values too large for 16 bits count as 32767:
// they are only ever capped to 18.
int wall_size_value(std::string_view line);

// The sysop's name from configuration lines 2 and 3: both proper-cased,
// joined by a blank. A last-name line that is empty or only "-" (blanks
// aside) names a one-word sysop, as a BBS alias often is: the first line
// alone.
std::string sysop_name_from(std::string_view first, std::string_view last);

// Reads the configuration file. Nothing when it is missing, cannot be read
// (a pipe or a device is never read), holds fewer than seven lines, names
// no screen file on line 5 or puts the screens in a directory that does not
// exist; the status then says, on one line, which file, what is wrong and
// what it must hold. Lines after the seventh are not used.
Result<WallConfig> read_wall_config(FileSystem& files, std::string_view path = "QUIPWALL.CFG");

}  // namespace qw
