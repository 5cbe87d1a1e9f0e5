// Starts a program as BBS software starts a door: on a fresh 80x25
// pseudo-terminal that is its standard input and output and its controlling
// terminal, in a directory of its own. Shared by the end-to-end tests and
// the benchmarks, so both run the door the same way.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qw::testing {

using PtyEnv = std::vector<std::pair<std::string, std::string>>;

struct PtyLaunch {
  std::filesystem::path dir;
  // argv[0] is looked up on PATH when it has no slash.
  std::vector<std::string> argv;
  PtyEnv env = {};
  // Standard error to /dev/null rather than the terminal, for a reader that
  // counts every byte it gets.
  bool quiet_stderr = false;
  // Or standard error to this file, as a BBS that keeps the door's errors
  // would give it.
  std::string stderr_path = {};
  // Run in the child just before the program starts, in its directory: to
  // hand it descriptors as a BBS does. Only calls that are safe after fork()
  // belong there (open, dup2, fcntl, close).
  std::function<void()> in_child = {};
};

// The child's pid (-1 when it could not be started); `master` receives the
// terminal's master side, which the caller closes.
inline pid_t launch_on_pty(const PtyLaunch& how, int& master) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid != 0) return pid;
  if (chdir(how.dir.c_str()) != 0) _exit(99);
  if (how.quiet_stderr) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
  } else if (!how.stderr_path.empty()) {
    const int err = open(how.stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err < 0 || dup2(err, 2) != 2) _exit(97);
  }
  setenv("TERM", "xterm", 1);
  for (const auto& [name, value] : how.env) setenv(name.c_str(), value.c_str(), 1);
  if (how.in_child) how.in_child();
  std::vector<char*> args;
  for (const std::string& a : how.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(98);
}

}  // namespace qw::testing
