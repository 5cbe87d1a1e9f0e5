// The command interpreter for the sysop's shell.
#pragma once

#include <string_view>

#include "platform/status.h"

namespace qw {

class CommandInterpreter {
 public:
  virtual ~CommandInterpreter() = default;
  // Runs an interactive shell on the sysop's terminal and waits for it to end.
  // `notice` (code page 437, CR LF line ends) is shown on the screen the
  // shell runs on, just before it starts, so the sysop sees it there. Fails,
  // saying why, when no shell could be started or the sysop's shell is not
  // allowed in this session; nothing is shown then.
  virtual Status run_interactive(std::string_view notice) = 0;
};

}  // namespace qw
