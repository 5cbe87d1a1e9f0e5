// The sysop's command shell, run on the sysop's terminal while the door
// waits.
#pragma once

#include <string>
#include <string_view>

#include "platform/command.h"

namespace qw {

class PosixTerminal;
class SysopConsole;

// The program a shell-out runs: COMSPEC when set (the door's own name for
// it), else SHELL, else /bin/sh. Empty values count as unset.
std::string shell_program();

class PosixShell : public CommandInterpreter {
 public:
  // `terminal` is nullptr when the door runs headless; then no shell is run.
  // Both must outlive the shell. With `allowed` false (start-up's shell
  // policy decides) no shell is ever run either.
  PosixShell(PosixTerminal* terminal, SysopConsole& console, bool allowed);

  // Suspends the console (cooked settings, main screen), shows `notice`
  // there, runs shell_program() with no arguments and the terminal as its
  // standard input, output and error, waits for it, then resumes the
  // console, which redraws everything at its next present(). The door
  // ignores SIGINT and SIGQUIT meanwhile, so a Ctrl-C in the shell does not
  // end it. False when the program could not be started (headless, not
  // allowed, fork or exec failed); the console is left alone when headless
  // or not allowed.
  Status run_interactive(std::string_view notice = {}) override;

 private:
  PosixTerminal* terminal_;
  SysopConsole& console_;
  bool allowed_;
};

}  // namespace qw
