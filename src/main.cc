// quipwall [drop file]: a BBS door. With no argument, a local session at the
// sysop's console.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "output/text_utils.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/posix_platform.h"
#include "startup/door.h"
#include "startup/start_door.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  qw::PosixFileSystem files;
  qw::DoorSession session;
  std::string error;
  // A missing or unknown drop file ends the door before it takes the
  // terminal or the line; the message goes to the console, never the caller.
  if (!qw::prepare_session(files, args, session, error)) {
    std::cerr << "\n" << error << "\n";
    return 0;
  }
  int code = 0;
  std::string after_exit;
  {
    // A BBS starts a remote session on the caller's pseudo-terminal, which is
    // then the controlling terminal too: taking it as the sysop's screen and
    // keyboard would show the caller the sysop's view and hand the caller the
    // sysop's hot keys, the shell among them. Only a local session has one.
    qw::PosixPlatformOptions options;
    if (qw::parse_integer(session.port_text) != 0) options.terminal_path.clear();
    qw::PosixPlatform os(files, options);
    qw::Door door(os.platform());
    try {
      qw::start_door(door, session);
    } catch (const qw::DoorExit& exit) {
      code = exit.code;
      after_exit = door.after_exit_message;
    } catch (const std::exception& fault) {
      // Nothing the door does is meant to throw; if something does, the
      // terminal is still handed back and the BBS still gets the line.
      after_exit = std::string("ERROR: ") + fault.what();
    }
  }  // the sysop's terminal is handed back here
  if (!after_exit.empty()) std::cerr << after_exit << "\n";
  return code;
}
