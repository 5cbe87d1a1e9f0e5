// quipwall [--dir DIR] [drop file]: a BBS door. With no drop file, a local
// session at the sysop's console.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "door/text.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/posix_line.h"
#include "platform/posix/posix_options.h"
#include "platform/posix/posix_platform.h"
#include "platform/posix/posix_signals.h"
#include "platform/telnet_filter.h"
#include "startup/command_line.h"
#include "startup/door32_line.h"
#include "startup/shell_policy.h"
#include "door/door.h"
#include "startup/start_door.h"

namespace {

// The caller's line for a remote session, or the reason there is none.
qw::Result<std::unique_ptr<qw::PosixLine>> open_caller_line(const qw::DoorSession& session,
                                                            int port,
                                                            qw::PosixPlatformOptions& options) {
  const bool telnet = qw::telnet_switch_on(std::getenv(qw::kTelnetVariable));
  if (session.drop_file_kind == qw::kind_door32) {
    // The BBS named the line itself: a socket or terminal it holds (what
    // settle_door32_line let through), else standard input and output.
    // Either way the controlling terminal may be the caller's, so there is
    // no sysop's console.
    options.terminal_path.clear();
    const int fd = session.line_handle;
    if (fd > 2) return qw::PosixLine::adopt(fd, fd, telnet);
    return qw::PosixLine::adopt(0, 1, telnet);
  }
  const qw::LineChoice choice = qw::choose_line(port);
  if (choice.standard_io) {
    // A BBS starts a remote session on the caller's pseudo-terminal, which is
    // then the controlling terminal too: taking it as the sysop's screen and
    // keyboard would show the caller the sysop's view and hand the caller the
    // sysop's hot keys, the shell among them.
    options.terminal_path.clear();
    return qw::PosixLine::adopt(0, 1, telnet);
  }
  // On a serial device the terminal the door was started from, if any, is the
  // sysop's console, as in a local session.
  constexpr int kRtsCts = 2;
  auto line = qw::PosixLine::open_device(choice.device_path, kRtsCts);
  if (!line)
    return qw::Status::error("ERROR: cannot open the caller's line " + line.status().message());
  return line;
}

// Everything that can end the door before it takes the terminal or the
// line: the drop file (missing, of no known kind, naming a descriptor that
// is no line) and the door's directory. The drop file is read from where
// the door was started, so a path given relative to it still holds.
qw::Status prepare(qw::PosixFileSystem& files, const qw::CommandLine& command,
                   qw::DoorSession& session) {
  if (qw::Status s = qw::prepare_session(files, command.drop_file_args, session); !s.ok()) return s;
  if (qw::door32_names_descriptor(session)) {
    const qw::DescriptorKind kind = qw::descriptor_kind(session.line_handle);
    if (qw::Status s = qw::settle_door32_line(session, kind); !s.ok()) return s;
  }
  if (!command.directory.empty()) {
    if (qw::Status s = files.enter_directory(command.directory); !s.ok())
      return qw::Status::error("ERROR: cannot use the door's directory " + s.message());
  }
  return qw::StatusCode::ok;
}

int run_door(const qw::CommandLine& command) {
  qw::PosixFileSystem files;
  qw::DoorSession session;
  // The message goes to the console, never the caller: no line is open.
  if (const qw::Status prepared = prepare(files, command, session); !prepared.ok()) {
    std::cerr << "\n" << prepared.message() << "\n";
    return 0;
  }
  qw::PosixPlatformOptions options;
  // A drop file saying port 0 may still come with a remote caller on the
  // controlling terminal: only a session the sysop started by hand, or one
  // the sysop allowed, gets a shell.
  const bool drop_file_named = session.drop_file_kind != qw::kind_local;
  options.shell_allowed =
      qw::shell_allowed(drop_file_named, std::getenv(qw::kShellAllowedVariable));
  std::unique_ptr<qw::PosixLine> line;
  const int port = qw::port_number(session.port_text);
  if (port != 0) {
    auto opened = open_caller_line(session, port, options);
    if (!opened) {
      std::cerr << "\n" << opened.status().message() << "\n";
      return 0;
    }
    line = std::move(*opened);
    qw::set_hangup_is_carrier_loss(true);
  }
  int code = 0;
  std::string after_exit;
  {
    qw::PosixPlatform os(files, options);
    if (line) os.waiter().add_line(*line);
    qw::Door door(os.platform(), std::move(line));
    const char* term = std::getenv("TERM");
    door.video_facts = qw::VideoFacts{os.has_terminal(), std::getenv("NO_COLOR") != nullptr,
                                      term != nullptr ? term : ""};
    try {
      qw::start_door(door, session);
    } catch (const qw::DoorExit& exit) {
      code = exit.code;
      after_exit = door.after_exit_message;
    }
  }  // the line and the sysop's terminal are handed back here
  if (!after_exit.empty()) std::cerr << after_exit << "\n";
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  qw::install_door_signals();
  qw::install_fault_signals();
  // Nothing the BBS left open (its sockets, other nodes' lines) may reach the
  // sysop's shell.
  qw::close_inherited_descriptors_on_exec();
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const qw::CommandLine command =
        qw::interpret_command_line(qw::parse_options(args, qw::door_options()));
    if (command.action != qw::CommandAction::run) {
      std::cout << command.output;
      std::cerr << command.error;
      return command.exit_status;  // 0 for help and version, 2 for an unknown option
    }
    return run_door(command);
  } catch (const std::bad_alloc&) {
    std::cerr << "\nERROR: out of memory\n";
  } catch (const std::exception& fault) {
    // Nothing the door does is meant to throw; if something does, the
    // terminal and the line are still handed back (the destructors ran on
    // the way here) and the BBS still gets its exit code.
    std::cerr << "\nERROR: " << fault.what() << "\n";
  } catch (...) {
    std::cerr << "\nERROR: unexpected fault\n";
  }
  return 0;
}
