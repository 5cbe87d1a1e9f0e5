// quipwall [drop file]: a BBS door. With no argument, a local session at the
// sysop's console. quipwall --watch [node]: the sysop's view of running nodes.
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
#include "platform/posix/posix_platform.h"
#include "platform/posix/posix_signals.h"
#include "platform/posix/watch_client.h"
#include "platform/posix/watch_server.h"
#include "platform/telnet_filter.h"
#include "startup/command_line.h"
#include "startup/shell_policy.h"
#include "door/door.h"
#include "startup/node_state.h"
#include "startup/start_door.h"

namespace {

// The caller's line for a remote session, or the reason there is none.
qw::Result<std::unique_ptr<qw::PosixLine>> open_caller_line(const qw::DoorSession& session,
                                                            int port,
                                                            qw::PosixPlatformOptions& options) {
  const bool telnet = qw::telnet_switch_on(std::getenv(qw::kTelnetVariable));
  if (session.drop_file_kind == qw::kind_door32) {
    // The BBS named the line itself: a socket or serial descriptor it holds,
    // else standard input and output. Either way the controlling terminal
    // may be the caller's, so there is no sysop's console.
    options.terminal_path.clear();
    const int fd = session.line_handle;
    if (fd > 2 && qw::descriptor_is_open(fd)) return qw::PosixLine::adopt(fd, fd, telnet);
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

int run_door(const std::vector<std::string>& args) {
  qw::PosixFileSystem files;
  qw::DoorSession session;
  // A missing or unknown drop file ends the door before it takes the
  // terminal or the line; the message goes to the console, never the caller.
  if (const qw::Status prepared = qw::prepare_session(files, args, session); !prepared.ok()) {
    std::cerr << "\n" << prepared.message() << "\n";
    return 0;
  }
  qw::PosixPlatformOptions options;
  // A drop file saying port 0 may still come with a remote caller on the
  // controlling terminal: only a session the sysop started by hand, or one
  // the sysop allowed, gets a shell.
  const bool drop_file_named = session.drop_file_kind != qw::kind_local;
  options.shell_allowed = qw::shell_allowed(drop_file_named, std::getenv(qw::kShellAllowedVariable));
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
    // A caller's line: the sysop may watch the node from elsewhere.
    options.watch_node = port;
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
    qw::WatchServer* watch = os.watch_server();
    if (watch != nullptr) {
      watch->set_state_source([&door] { return qw::node_state(door); });
      watch->set_reporter([&door](std::string_view what) { qw::log_event(door, "watch", what); });
    } else if (!os.watch_error().empty()) {
      qw::log_event(door, "watch", "not watchable: " + os.watch_error());
    }
    try {
      qw::start_door(door, session);
    } catch (const qw::DoorExit& exit) {
      code = exit.code;
      after_exit = door.after_exit_message;
    }
    // The watchers see the last screen ("Returning to BBS...") and hear
    // that the session is over.
    if (watch != nullptr) watch->end_session();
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
    const qw::CommandLine command = qw::parse_command_line(args);
    if (command.action == qw::CommandAction::watch) {
      const qw::WatchOutcome outcome =
          command.watch_node == 0 ? qw::list_nodes(".") : qw::watch_node(".", command.watch_node);
      std::cout << outcome.output;
      std::cerr << outcome.error;
      return outcome.exit_status;
    }
    if (command.action != qw::CommandAction::run) {
      std::cout << command.output;
      std::cerr << command.error;
      return command.exit_status;  // 0 for help and version, 2 for an unknown option
    }
    return run_door(args);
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
