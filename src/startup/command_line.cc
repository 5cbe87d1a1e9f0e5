#include "startup/command_line.h"

#include "startup/start_door.h"

namespace qw {

namespace {

constexpr const char kUsage[] =
    "Usage: quipwall [DROP-FILE]\n"
    "       quipwall --watch [NODE]\n"
    "       quipwall --help | --version\n"
    "\n"
    "A BBS door keeping a wall of one-line messages. Started with the path of\n"
    "the drop file the BBS wrote for the caller (DOOR32.SYS, DOOR.SYS,\n"
    "DORINFO1.DEF, INFO.BBS, CALLINFO.BBS, SFDOORS.DAT, CHAIN.TXT or\n"
    "PCBOARD.SYS), it serves that caller; with none, it runs a local session\n"
    "at the console.\n"
    "\n"
    "  --watch    list the nodes running in this directory (the wall's)\n"
    "  --watch N  watch node N and take its sysop's keys; Ctrl-] detaches\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n";

constexpr const char kVersion[] = "quipwall 1.0\n";

// The exit status of a command line the door cannot make sense of, apart
// from the 0 a BBS always gets once the door has run.
constexpr int kUsageStatus = 2;

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
  // Seen as prepare_session sees the path, so that every command line that
  // names a drop file today still does.
  const std::string tail = command_line_tail(args);
  CommandLine command;
  if (tail.empty() || tail[0] != '-') return command;
  if (tail == "--help") {
    command.action = CommandAction::help;
    command.output = kUsage;
  } else if (tail == "--watch" || tail.starts_with("--watch ")) {
    const std::string node = tail.substr(std::string_view("--watch").size());
    const size_t first = node.find_first_not_of(' ');
    command.action = CommandAction::watch;
    if (first == std::string::npos) return command;
    const std::string digits = node.substr(first);
    if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(digits) == 0) {
      command.action = CommandAction::usage_error;
      command.error = "quipwall: not a node number: " + digits + "\n" + kUsage;
      command.exit_status = kUsageStatus;
      return command;
    }
    command.watch_node = std::stoi(digits);
  } else if (tail == "--version") {
    command.action = CommandAction::version;
    command.output = kVersion;
  } else {
    command.action = CommandAction::usage_error;
    command.error = "quipwall: unknown option: " + tail + "\n" + kUsage;
    command.exit_status = kUsageStatus;
  }
  return command;
}

}  // namespace qw
