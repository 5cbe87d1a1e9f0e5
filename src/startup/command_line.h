// What the command line asks for. The options are answered before the door
// touches the terminal, the line or any file; what remains after them is the
// drop file's path, its pieces joined by one blank as prepare_session joins
// them, so a path that the BBS split at its blanks still names its file.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/options.h"
#include "wall/wall_commands.h"

namespace qw {

enum class CommandAction { run, help, version, usage_error, watch, wall_command, toss, poll };

// The options the door knows, in the order --help lists them.
std::span<const OptionSpec> door_options();

struct CommandLine {
  CommandAction action = CommandAction::run;
  // For every action but run: what goes to standard output and to standard
  // error, and the exit status (2 for a usage error, else 0).
  std::string output;
  std::string error;
  int exit_status = 0;
  // For run, watch, wall_command, toss and poll: the directory of QUIPWALL.CFG and the wall (empty:
  // the working directory). For run: the arguments that name the drop file.
  std::string directory;
  std::vector<std::string> drop_file_args;
  // For watch: the node to attach to, or 0 to list the running nodes.
  int watch_node = 0;
  // For wall_command: --list, --delete or --post, with what goes with it.
  WallCommand wall_command;
};

// What the parsed options of door_options() ask for.
CommandLine interpret_command_line(const ParsedOptions& parsed);

// The version line and the copyright line, as --version prints them.
std::string version_text();

}  // namespace qw
