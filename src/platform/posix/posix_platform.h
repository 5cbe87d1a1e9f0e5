// The door's platform on Linux, built once by main() and kept alive for as
// long as any Door uses it.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_keyboard.h"
#include "platform/posix/posix_waiter.h"

namespace qw {

class PosixTerminal;
class PosixShell;
class WatchServer;

struct PosixPlatformOptions {
  // The sysop's terminal. Empty: run headless. A door that a BBS starts on a
  // pseudo-terminal has the caller's line as its controlling terminal, so
  // main() must not take /dev/tty as the sysop's screen then.
  std::string terminal_path = "/dev/tty";
  int esc_deadline_ms = KeyDecoder::kDefaultDeadlineMs;
  // Whether Alt-J may start a shell (start-up's shell_allowed()): off unless main
  // says so, as the terminal may be a remote caller's.
  bool shell_allowed = false;
  // The node whose watchers the door serves (see WatchServer); 0 for none.
  int watch_node = 0;
};

class PosixPlatform {
 public:
  // Takes the terminal when there is one; without it (no controlling
  // terminal, or none asked for) the console and keyboard are headless and
  // the shell refuses to run. `files` must outlive the platform.
  explicit PosixPlatform(FileSystem& files, const PosixPlatformOptions& options = {});
  ~PosixPlatform();
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

  // The bundle for a Door; its references stay valid while this lives.
  Platform platform();

  bool has_terminal() const { return terminal_ != nullptr; }
  // For add_line() of the caller's line.
  PosixWaiter& waiter() { return *waiter_; }
  PosixClock& clock() { return clock_; }
  // Gives the terminal back early (settings, main screen), for a message to
  // the sysop after the door has ended; nothing is drawn afterwards. The
  // destructor does the same.
  void release_terminal();
  // The node's watch socket, when one was asked for and could be made.
  WatchServer* watch_server() { return watch_.get(); }
  // Why there is none although one was asked for; empty otherwise.
  const std::string& watch_error() const { return watch_error_; }

 private:
  PosixClock clock_;
  std::unique_ptr<PosixTerminal> terminal_;
  std::unique_ptr<SysopConsole> console_;
  std::unique_ptr<LocalKeyboard> keyboard_;
  std::unique_ptr<PosixWaiter> waiter_;
  std::unique_ptr<PosixShell> shell_;
  std::unique_ptr<WatchServer> watch_;
  std::string watch_error_;
  FileSystem& files_;
};

}  // namespace qw
