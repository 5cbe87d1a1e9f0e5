// The command interpreter for the sysop's shell.
#pragma once

namespace qw {

class CommandInterpreter {
 public:
  virtual ~CommandInterpreter() = default;
  // Runs an interactive shell on the sysop's terminal and waits for it to end.
  // False when no shell could be started.
  virtual bool run_interactive() = 0;
};

}  // namespace qw
