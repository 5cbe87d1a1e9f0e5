#include "startup/command_line.h"

#include <array>

#include "startup/start_door.h"

namespace qw {

namespace {

// What each entry of kOptions means, by its place in the table.
enum OptionIndex : size_t {
  option_dir,
  option_help,
  option_version,
  option_watch,
  option_toss,
  option_poll
};

constexpr std::array<OptionSpec, 6> kOptions = {{
    {"dir", 'd', OptionSpec::Value::required},
    {"help", 'h', OptionSpec::Value::none},
    {"version", 'V', OptionSpec::Value::none},
    {"watch", 0, OptionSpec::Value::optional},
    {"toss", 0, OptionSpec::Value::none},
    {"poll", 0, OptionSpec::Value::none},
}};

constexpr const char kUsage[] =
    "Usage: quipwall [OPTION]... [DROP-FILE]\n"
    "       quipwall [--dir DIR] --watch [NODE]\n"
    "       quipwall [--dir DIR] --toss | --poll\n"
    "\n"
    "A BBS door keeping a wall of one-line messages. Started with the path of\n"
    "the drop file the BBS wrote for the caller (DOOR32.SYS, DOOR.SYS,\n"
    "DORINFO1.DEF, INFO.BBS, CALLINFO.BBS, SFDOORS.DAT, CHAIN.TXT or\n"
    "PCBOARD.SYS), it serves that caller; with none, it runs a local session\n"
    "at the console. Arguments after the options are joined by blanks into\n"
    "the one path.\n"
    "\n"
    "  -d, --dir DIR  the directory holding QUIPWALL.CFG and the wall\n"
    "                 (default: the working directory)\n"
    "  --watch        list the nodes running in that directory\n"
    "  --watch N      watch node N and take its sysop's keys; Ctrl-] detaches\n"
    "  --toss         add the InterBBS one-liners in the inbound to the wall\n"
    "  --poll         exchange packets with the boss node (QUIPWALL.NET), then toss\n"
    "  -h, --help     show this text and exit\n"
    "  -V, --version  show the version and exit\n"
    "  --             end of the options: what follows is the path\n";

// The exit status of a command line the door cannot make sense of, apart
// from the 0 a BBS always gets once the door has run.
constexpr int kUsageStatus = 2;

CommandLine usage_error(const std::string& what) {
  CommandLine command;
  command.action = CommandAction::usage_error;
  command.error = "quipwall: " + what + "; see 'quipwall --help'\n";
  command.exit_status = kUsageStatus;
  return command;
}

// The largest node number --watch takes.
constexpr int kLargestNode = 99999;

// --watch's node: its value ("--watch=3") or what follows the options
// ("--watch 3"), which may be nothing (list the nodes).
CommandLine watch_command(const ParsedOptions::Found& found, const ParsedOptions& parsed) {
  const std::string node = found.has_value ? found.value : command_line_tail(parsed.operands);
  CommandLine command;
  command.action = CommandAction::watch;
  if (node.empty()) return command;
  int value = 0;
  for (const char c : node) {
    if (c < '0' || c > '9' || value > kLargestNode) {
      value = -1;
      break;
    }
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > kLargestNode) return usage_error("not a node number: " + node);
  command.watch_node = value;
  return command;
}

}  // namespace

std::span<const OptionSpec> door_options() { return kOptions; }

std::string version_text() {
  return std::string("quipwall ") + QW_VERSION + "\nCopyright (C) 2026 the QuipWall project\n";
}

CommandLine interpret_command_line(const ParsedOptions& parsed) {
  switch (parsed.problem) {
    case ParsedOptions::Problem::none: break;
    case ParsedOptions::Problem::unknown:
      return usage_error("unknown option '" + parsed.offending + "'");
    case ParsedOptions::Problem::missing_value:
      return usage_error("option '" + parsed.offending + "' needs a value");
    case ParsedOptions::Problem::unwanted_value:
      return usage_error("option '" + parsed.offending + "' takes no value");
  }
  CommandLine command;
  const ParsedOptions::Found* watch = nullptr;
  for (const ParsedOptions::Found& found : parsed.options) {
    switch (found.spec) {
      case option_help:
        command.action = CommandAction::help;
        command.output = kUsage;
        return command;
      case option_version:
        command.action = CommandAction::version;
        command.output = version_text();
        return command;
      case option_dir:
        if (found.value.empty()) return usage_error("option '--dir' needs a directory");
        command.directory = found.value;
        break;
      case option_watch: watch = &found; break;
      case option_toss: command.action = CommandAction::toss; break;
      case option_poll: command.action = CommandAction::poll; break;
      default: break;
    }
  }
  if (watch != nullptr) {
    CommandLine watching = watch_command(*watch, parsed);
    watching.directory = command.directory;
    return watching;
  }
  if (command.action != CommandAction::run) {
    if (!parsed.operands.empty()) return usage_error("--toss and --poll take no drop file");
    return command;
  }
  command.drop_file_args = parsed.operands;
  return command;
}

}  // namespace qw
