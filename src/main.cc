// quipwall [--dir DIR] [drop file]: a BBS door. With no drop file, a local
// session at the sysop's console. quipwall --watch [node]: the sysop's view
// of running nodes.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "door/sysop_log_writer.h"
#include "door/text.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/posix_line.h"
#include "platform/posix/posix_log_file.h"
#include "platform/posix/posix_options.h"
#include "platform/posix/posix_platform.h"
#include "platform/posix/posix_signals.h"
#include "platform/posix/posix_system_log.h"
#include "platform/posix/watch_client.h"
#include "platform/posix/watch_server.h"
#include "platform/telnet_filter.h"
#include "startup/command_line.h"
#include "startup/door32_line.h"
#include "startup/shell_policy.h"
#include "door/door.h"
#include "startup/node_state.h"
#include "startup/start_door.h"
#include "startup/traced_log.h"
#include "startup/watch_words.h"

namespace {

constexpr int kStandardInput = 0, kStandardOutput = 1;

// What the environment says of the sysop's terminal's colours, for the
// door's own console or a watcher's.
qw::VideoFacts terminal_facts(bool has_terminal) {
  const char* term = std::getenv("TERM");
  return {has_terminal, std::getenv("NO_COLOR") != nullptr, term != nullptr ? term : ""};
}

// The caller's line for a remote session, or the reason there is none.
qw::Result<std::unique_ptr<qw::PosixLine>> open_caller_line(const qw::DoorSession& session,
                                                            int port,
                                                            qw::PosixPlatformOptions& options) {
  const char* telnet_setting = std::getenv(qw::kTelnetVariable);
  const bool telnet = qw::telnet_switch_on(telnet_setting, false);
  if (session.drop_file_kind == qw::kind_door32) {
    // The BBS named the line itself: a socket or terminal it holds (what
    // settle_door32_line let through), else standard input and output.
    // Either way the controlling terminal may be the caller's, so there is
    // no sysop's console.
    options.terminal_path.clear();
    const int fd = session.line_handle;
    if (fd > 2 && qw::descriptor_kind(fd) == qw::DescriptorKind::socket) {
      // The caller's own telnet connection: nobody has put the client in
      // character mode unless the door does.
      auto line = qw::PosixLine::adopt(fd, fd, qw::telnet_switch_on(telnet_setting, true));
      line->ask_for_character_mode();
      return line;
    }
    if (fd > 2) return qw::PosixLine::adopt(fd, fd, telnet);
    auto line = qw::PosixLine::adopt(0, 1, telnet);
    if (session.hang_up_handle > 2) line->hang_up_through(session.hang_up_handle);
    return line;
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

// Where the sysop hears what went wrong: the log always (the system's log
// when the log cannot take it), and standard error too unless it is the
// caller's line (most BBS software starts a door with standard error on the
// caller's pseudo-terminal). Paths and system errors are for the sysop; the
// caller is shown only what the door's screens say.
class SysopDiagnostics {
 public:
  explicit SysopDiagnostics(qw::SysopLog& log) : log_(log) {}

  // The descriptors that carry the caller, or may: standard error is kept
  // off them.
  void set_caller_line(std::vector<int> fds) { caller_fds_ = std::move(fds); }

  // A failure: `event` and the message in the log, the message on standard
  // error where that is safe.
  void report(std::string_view event, std::string_view message) {
    log_.record(event, without_prefix(message));
    to_standard_error(message);
  }
  // The message alone, to standard error where that is safe (the log has it
  // already, or it is about the log).
  void to_standard_error(std::string_view message) const {
    for (const int fd : caller_fds_)
      if (qw::standard_error_reaches(fd)) return;
    std::cerr << "\n" << message << "\n";
  }

 private:
  // The log says what kind of failure it is; the prefix is for the screen.
  static std::string_view without_prefix(std::string_view message) {
    constexpr std::string_view kPrefix = "ERROR: ";
    if (message.substr(0, kPrefix.size()) == kPrefix) message.remove_prefix(kPrefix.size());
    return message;
  }

  qw::SysopLog& log_;
  std::vector<int> caller_fds_;
};

int run_door(const qw::CommandLine& command, qw::SysopLogWriter& log, qw::SysopLog& traced_log,
             SysopDiagnostics& diagnostics) {
  const std::vector<std::string>& args = command.drop_file_args;
  qw::PosixFileSystem files;
  qw::DoorSession session;
  // Until the drop file has been read the door cannot tell where the caller
  // is. A door started with one is started by a BBS, most often on the
  // caller's standard input and output; by hand with none, there is no
  // caller.
  if (!args.empty()) diagnostics.set_caller_line({kStandardInput, kStandardOutput});
  // A missing or unknown drop file ends the door before it takes the
  // terminal or the line.
  if (const qw::Status prepared = qw::prepare_session(files, args, session); !prepared.ok()) {
    diagnostics.report("drop-file-error", prepared.message());
    return 0;
  }
  // A descriptor the drop file names is looked at before a byte goes over
  // it: only a socket or a terminal may be driven as the caller's line.
  if (qw::door32_names_descriptor(session)) {
    const qw::DescriptorKind kind = qw::descriptor_kind(session.line_handle);
    const qw::DescriptorKind standard_input = qw::descriptor_kind(kStandardInput);
    if (const qw::Status settled = qw::settle_door32_line(session, kind, standard_input);
        !settled.ok()) {
      diagnostics.report("line-error", settled.message());
      return 0;
    }
  }
  // Only now: the drop file's path may be relative to where the door was
  // started.
  if (!command.directory.empty()) {
    if (const qw::Status entered = files.enter_directory(command.directory); !entered.ok()) {
      diagnostics.report("directory-error",
                         "ERROR: cannot use the door's directory " + entered.message());
      return 0;
    }
  }
  const int node = qw::node_number(session);
  log.set_node(qw::int_text(node));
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
      diagnostics.report("line-error", opened.status().message());
      return 0;
    }
    line = std::move(*opened);
    diagnostics.set_caller_line({line->read_fd(), line->write_fd()});
    qw::set_hangup_is_carrier_loss(true);
    // A caller's line: the sysop may watch the node from elsewhere.
    options.watch_node = node;
  }
  int code = 0;
  std::string after_exit;
  {
    qw::PosixPlatform os(files, options);
    if (line) os.waiter().add_line(*line);
    qw::Door door(os.platform(), std::move(line));
    door.log = &traced_log;
    door.video_facts = terminal_facts(os.has_terminal());
    const char* charset = std::getenv(qw::kCharsetVariable);
    door.charset.request = qw::charset_request_from(charset);
    door.charset.request_source =
        charset != nullptr ? qw::kCharsetVariable : std::string(qw::kCharsetVariable) + " unset";
    qw::WatchServer* watch = os.watch_server();
    if (watch != nullptr) {
      watch->set_words(qw::watcher_words(node));
      watch->set_state_source([&door] { return qw::node_state(door); });
      watch->set_reporter([&door](std::string_view what) { qw::log_event(door, "watch", what); });
    } else if (!os.watch_error().empty()) {
      qw::log_event(door, "watch", "not watchable: " + os.watch_error());
    }
    try {
      qw::start_door(door, session);
    } catch (const qw::DoorExit& exit) {
      code = exit.code;
      after_exit = door.after_exit_message();
    }
    // The watchers see the last screen ("Returning to BBS...") and hear
    // that the session is over.
    if (watch != nullptr) watch->end_session();
  }  // the line and the sysop's terminal are handed back here
  // The fatal exit's message is in the log already.
  if (!after_exit.empty()) diagnostics.to_standard_error(after_exit);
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
    if (command.action == qw::CommandAction::watch) {
      // The nodes' watch sockets lie in the door's directory.
      const std::string dir = command.directory.empty() ? "." : command.directory;
      const qw::Palette palette =
          qw::monochrome_adapter(qw::video_adapter_for(terminal_facts(true)))
              ? qw::Palette::monochrome
              : qw::Palette::colour;
      const int node = command.watch_node;
      const qw::WatchOutcome outcome =
          node == 0 ? qw::listing_outcome(dir, qw::list_nodes(dir))
                    : qw::watch_outcome(dir, node, qw::watch_node(dir, node, palette));
      std::cout << outcome.output;
      std::cerr << outcome.error;
      return outcome.exit_status;
    }
    if (command.action != qw::CommandAction::run) {
      std::cout << command.output;
      std::cerr << command.error;
      return command.exit_status;  // 0 for help and version, 2 for an unknown option
    }
    // The log lies in the door's directory: --dir, else the working
    // directory. The path is fixed now, so a failure before the door has
    // entered its directory is logged there too.
    qw::PosixLogFile log_file(command.directory);
    qw::SysopLogWriter log(log_file);
    qw::PosixSystemLog system_log;
    qw::TracedSysopLog traced_log(log, system_log);
    SysopDiagnostics diagnostics(traced_log);
    try {
      const int code = run_door(command, log, traced_log, diagnostics);
      // Said once, at the end: the log itself has no way to say it.
      if (!log.last_status().ok())
        diagnostics.to_standard_error("the sysop's log could not be written: " +
                                      log.last_status().message());
      return code;
    } catch (const std::bad_alloc&) {
      diagnostics.report("fault", "ERROR: out of memory");
    } catch (const std::exception& fault) {
      // Nothing the door does is meant to throw; if something does, the
      // terminal and the line are still handed back (the destructors ran on
      // the way here) and the BBS still gets its exit code.
      diagnostics.report("fault", std::string("ERROR: ") + fault.what());
    } catch (...) {
      diagnostics.report("fault", "ERROR: unexpected fault");
    }
  } catch (const std::bad_alloc&) {
    std::cerr << "\nERROR: out of memory\n";
  } catch (...) {
    std::cerr << "\nERROR: unexpected fault\n";
  }
  return 0;
}
