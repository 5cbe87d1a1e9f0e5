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

// The environment variable with which the sysop allows the shell in
// sessions that a BBS started.
inline constexpr const char* kShellAllowedVariable = "QUIPWALL_SHELL";

// Whether the shell hot key may run a shell. Always in a session the sysop
// started by hand, with no drop file. In one started with a drop file only
// when `allowed_value` (the variable's value, nullptr when unset) is exactly
// "1": even a drop file that says port 0 may come from a BBS that runs a
// remote caller on a pseudo-terminal (network nodes written as COM0:), and
// that terminal, the door's controlling one, would hand the caller a shell
// on the BBS machine.
bool shell_allowed(bool drop_file_named, const char* allowed_value);

class PosixShell : public CommandInterpreter {
 public:
  // `terminal` is nullptr when the door runs headless; then no shell is run.
  // Both must outlive the shell. With `allowed` false (see shell_allowed())
  // no shell is ever run either.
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
