// The sysop's commands outside the door: list the wall, delete a line, post
// one. Each works on the wall exactly as a session does (under its lock, the
// screens and web files written, the log told) and answers with an exit
// status: 0 done, 1 the change could not be made (the reason on standard
// error and in the log), 2 a command line that makes no sense.
#pragma once

#include <optional>
#include <string>

#include "door/sysop_log.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "wall/wall_colors.h"
#include "wall/wall_environment.h"
#include "wall/wall_file.h"

namespace qw {

enum WallCommandStatus { command_done = 0, command_not_done = 1, command_usage_error = 2 };

struct WallCommand {
  enum class Kind { list, delete_line, post };
  Kind kind = Kind::list;
  bool json = false;                   // --list: a JSON array
  int number = 0;                      // --delete: the line, numbered as --list numbers it
  std::optional<std::string> if_text;  // --delete: only while the line's text is this (UTF-8)
  std::string text;                    // --post (UTF-8)
  std::optional<std::string> author;   // --post --as (UTF-8); the sysop by default
  int color_code = color_white;        // --post --colour
};

struct WallCommandOutcome {
  int exit_status = command_done;
  std::string output;  // for standard output, UTF-8
  std::string error;   // for standard error
};

// What joins a posted line to walls elsewhere (InterBBS), as a session's
// link does for a caller's line: given the wall before the line is added.
class PostLink {
 public:
  virtual ~PostLink() = default;
  virtual void join(WallFiles& wall, SysopLog& log) = 0;
};

// Runs the command in the door's directory, whose QUIPWALL.CFG it reads.
// `link`, when given, takes a posted line on to other walls.
WallCommandOutcome run_wall_command(const WallCommand& command, FileSystem& files, Clock& clock,
                                    SysopLog& log, const WallEnvironment& env,
                                    PostLink* link = nullptr);

// The listing --list prints: one line each, number, date, author, colour
// and text in columns.
std::string wall_listing(const std::vector<std::string>& wall_lines);

}  // namespace qw
