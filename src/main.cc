// quipwall [--dir DIR] [drop file]: a BBS door. With no drop file, a local
// session at the sysop's console. quipwall --watch [node]: the sysop's view
// of running nodes. quipwall --list, --delete N, --post TEXT: the sysop's
// changes to the wall from outside the door.
#include <cstdlib>
#include <exception>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "door/sysop_log_writer.h"
#include "door/text.h"
#include "net/net_commands.h"
#include "net/net_link.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/posix_line.h"
#include "platform/posix/posix_log_file.h"
#include "platform/posix/posix_options.h"
#include "platform/posix/posix_platform.h"
#include "platform/posix/posix_program_runner.h"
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
#include "wall/wall_environment.h"

namespace {

constexpr int kStandardInput = 0, kStandardOutput = 1;

// What the environment says of the sysop's terminal's colours, for the
// door's own console or a watcher's.
qw::VideoFacts terminal_facts(bool has_terminal) {
  const char* term = std::getenv("TERM");
  return {has_terminal, std::getenv("NO_COLOR") != nullptr, term != nullptr ? term : ""};
}

// C's streams rather than the C++ ones: a door is started for every call,
// and setting up the C++ streams and their locale is a good part of what a
// start costs before the menu.
// True when all of `text` went.
bool print_to(std::FILE* to, std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), to) == text.size();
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
    std::string line = "\n";
    line.append(message).push_back('\n');
    print_to(stderr, line);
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

qw::WallEnvironment wall_environment() {
  return qw::wall_environment_from(std::getenv(qw::kMaxPerDayVariable),
                                   std::getenv(qw::kWebVariable));
}

// The commands outside a session work in the door's directory, as a
// session does: false, said on standard error, when it cannot be entered.
bool enter_door_directory(qw::PosixFileSystem& files, const std::string& directory) {
  if (directory.empty()) return true;
  const qw::Status entered = files.enter_directory(directory);
  if (!entered.ok())
    print_to(stderr, "quipwall: cannot use the door's directory " + entered.message() + "\n");
  return entered.ok();
}

// The sysop's commands run in the door's directory and log there, as a
// session does; what they print is for the sysop's terminal or a script.
int run_wall_command(const qw::CommandLine& command) {
  qw::PosixLogFile log_file(command.directory);
  qw::SysopLogWriter log(log_file);
  qw::PosixFileSystem files;
  if (!enter_door_directory(files, command.directory)) return qw::command_not_done;
  qw::PosixClock clock;
  qw::PostNetLink net_link(files, clock);
  const qw::WallCommandOutcome outcome =
      qw::run_wall_command(command.wall_command, files, clock, log, wall_environment(), &net_link);
  print_to(stdout, outcome.output);
  print_to(stderr, outcome.error);
  if (!log.last_status().ok())
    print_to(stderr,
             "quipwall: the sysop's log could not be written: " + log.last_status().message() + "\n");
  return outcome.exit_status;
}

// --toss and --poll, in the door's directory, without a caller or terminal.
int run_net_command(const qw::CommandLine& command, qw::SysopLog& log) {
  qw::PosixFileSystem files;
  if (!enter_door_directory(files, command.directory)) return 1;
  qw::PosixClock clock;
  qw::PosixProgramRunner programs;
  const qw::NetCommandOutcome outcome = command.action == qw::CommandAction::toss
                                            ? qw::toss_command(files, clock, log)
                                            : qw::poll_command(files, clock, programs, log);
  print_to(stdout, outcome.output);
  print_to(stderr, outcome.error);
  return outcome.exit_status;
}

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
    const bool standard_input_is_named =
        qw::same_file_or_device(kStandardInput, session.line_handle);
    if (const qw::Status settled =
            qw::settle_door32_line(session, kind, standard_input, standard_input_is_named);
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
    const std::optional<qw::CharsetRequest> asked = qw::charset_request_from(charset);
    door.charset.request = asked.value_or(qw::CharsetRequest::automatic);
    if (!asked)
      qw::log_event(door, "config",
                    std::string(qw::kCharsetVariable) + "=" + qw::log_quoted(charset) +
                        " is none of utf8, cp437, auto: auto is used");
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
    qw::NetLink net_link;
    try {
      qw::start_door(door, session, wall_environment(), &net_link);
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
      print_to(stdout, outcome.output);
      print_to(stderr, outcome.error);
      return outcome.exit_status;
    }
    if (command.action == qw::CommandAction::wall_command) return run_wall_command(command);
    if (command.action != qw::CommandAction::run && command.action != qw::CommandAction::toss &&
        command.action != qw::CommandAction::poll) {
      const bool written = print_to(stdout, command.output) && std::fflush(stdout) == 0;
      print_to(stderr, command.error);
      // Help or a version that did not all arrive (a full disk, a closed
      // pipe) is a failure the shell must see, as for any program whose
      // output is the whole of its work.
      if (!written) {
        print_to(stderr, "quipwall: cannot write to standard output\n");
        return 1;
      }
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
    if (command.action == qw::CommandAction::toss || command.action == qw::CommandAction::poll)
      return run_net_command(command, traced_log);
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
    print_to(stderr, "\nERROR: out of memory\n");
  } catch (...) {
    print_to(stderr, "\nERROR: unexpected fault\n");
  }
  return 0;
}
