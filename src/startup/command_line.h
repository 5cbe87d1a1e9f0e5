// What the command line asks for. Anything that does not start with "-" is
// the drop file's path, read by prepare_session as before; the options are
// answered before the door touches the terminal, the line or any file.
#pragma once

#include <string>
#include <vector>

namespace qw {

enum class CommandAction { run, help, version, usage_error, watch };

struct CommandLine {
  CommandAction action = CommandAction::run;
  // For every action but run: what goes to standard output and to standard
  // error, and the exit status (2 for a usage error, else 0).
  std::string output;
  std::string error;
  int exit_status = 0;
  // For watch: the node to attach to, or 0 to list the running nodes.
  int watch_node = 0;
};

// args: the arguments after the program's name.
CommandLine parse_command_line(const std::vector<std::string>& args);

}  // namespace qw
