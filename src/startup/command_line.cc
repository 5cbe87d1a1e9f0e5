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
  option_list,
  option_json,
  option_delete,
  option_if_text,
  option_post,
  option_as,
  option_colour,
  option_color,
  option_toss,
  option_poll,
};

constexpr std::array<OptionSpec, 14> kOptions = {{
    {"dir", 'd', OptionSpec::Value::required},
    {"help", 'h', OptionSpec::Value::none},
    {"version", 'V', OptionSpec::Value::none},
    {"watch", 0, OptionSpec::Value::optional},
    {"list", 0, OptionSpec::Value::none},
    {"json", 0, OptionSpec::Value::none},
    {"delete", 0, OptionSpec::Value::required},
    {"if-text", 0, OptionSpec::Value::required},
    {"post", 0, OptionSpec::Value::required},
    {"as", 0, OptionSpec::Value::required},
    {"colour", 0, OptionSpec::Value::required},
    {"color", 0, OptionSpec::Value::required},
    {"toss", 0, OptionSpec::Value::none},
    {"poll", 0, OptionSpec::Value::none},
}};

constexpr const char kUsage[] =
    "Usage: quipwall [OPTION]... [DROP-FILE]\n"
    "       quipwall [--dir DIR] --watch [NODE]\n"
    "       quipwall [--dir DIR] --list [--json]\n"
    "       quipwall [--dir DIR] --delete N [--if-text TEXT]\n"
    "       quipwall [--dir DIR] --post TEXT [--as NAME] [--colour COLOUR]\n"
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
    "  --list         print the wall, numbered as the door's delete list; --json\n"
    "                 prints it as a JSON array\n"
    "  --delete N     delete line N; with --if-text TEXT only while its text is TEXT\n"
    "  --post TEXT    add a line (56 characters at most) as the sysop, or --as NAME,\n"
    "                 in --colour red, yellow, magenta, blue, green, white or cyan\n"
    "                 (white when not given)\n"
    "  --toss         add the InterBBS one-liners in the inbound to the wall\n"
    "  --poll         exchange packets with the boss node (QUIPWALL.NET), then toss\n"
    "  -h, --help     show this text and exit\n"
    "  -V, --version  show the version and exit\n"
    "  --             end of the options: what follows is the path\n"
    "\n"
    "Environment:\n"
    "  QUIPWALL_COM<N>   port N's line: a serial device's path, or stdio (default)\n"
    "  QUIPWALL_TELNET   telnet taken apart: on a socket line unless 0; 1: on\n"
    "                    standard input and output too\n"
    "  QUIPWALL_CHARSET  the caller's character set: utf8, cp437 or auto (default)\n"
    "  QUIPWALL_SHELL    1: the shell key works in a session from a drop file too\n"
    "  QUIPWALL_MAX_PER_DAY  N: a caller adds at most N lines in 24 hours\n"
    "  QUIPWALL_WEB      0: no web page or JSON file of the wall\n"
    "  NO_COLOR          set: the sysop's screen is drawn without colour\n"
    "  TERM              the sysop's terminal type; dumb draws without colour too\n"
    "  COMSPEC, SHELL    the program the shell key runs: the first set, else /bin/sh\n"
    "\n"
    "The manual page is quipwall(1): 'man quipwall' once installed, or\n"
    "'man ./doc/quipwall.1' in the sources.\n";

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

// The largest line number --delete takes: far more than any wall holds.
constexpr int kLargestLine = 99999;

// What goes with which command: an option of one command given with
// another, or with none, is a mistake the sysop should hear of.
struct WallCommandParts {
  const ParsedOptions::Found* command = nullptr;
  const ParsedOptions::Found* json = nullptr;
  const ParsedOptions::Found* if_text = nullptr;
  const ParsedOptions::Found* as = nullptr;
  const ParsedOptions::Found* colour = nullptr;
  bool any() const { return command || json || if_text || as || colour; }
};

std::string option_name(const ParsedOptions::Found& found) {
  return std::string("--") + kOptions[found.spec].long_name;
}

CommandLine wall_command_line(const WallCommandParts& parts, const ParsedOptions& parsed) {
  if (parts.command == nullptr)
    return usage_error("--json, --if-text, --as and --colour go with --list, --delete or --post");
  const ParsedOptions::Found& found = *parts.command;
  const std::string name = option_name(found);
  if (!parsed.operands.empty())
    return usage_error(name + " takes no drop file: '" + parsed.operands[0] + "'");
  CommandLine command;
  command.action = CommandAction::wall_command;
  WallCommand& wall = command.wall_command;
  const auto stray = [&](const ParsedOptions::Found* part, std::string_view belongs) {
    return part != nullptr && name != belongs;
  };
  for (const auto& [part, belongs] : {std::pair{parts.json, "--list"},
                                      {parts.if_text, "--delete"},
                                      {parts.as, "--post"},
                                      {parts.colour, "--post"}}) {
    if (stray(part, belongs))
      return usage_error(option_name(*part) + " goes with " + belongs + ", not " + name);
  }
  switch (found.spec) {
    case option_list:
      wall.kind = WallCommand::Kind::list;
      wall.json = parts.json != nullptr;
      break;
    case option_delete: {
      wall.kind = WallCommand::Kind::delete_line;
      int value = found.value.empty() ? -1 : 0;
      for (const char c : found.value) {
        if (c < '0' || c > '9' || value > kLargestLine) {
          value = -1;
          break;
        }
        value = value * 10 + (c - '0');
      }
      if (value < 1 || value > kLargestLine)
        return usage_error("not a line number: '" + found.value + "'");
      wall.number = value;
      if (parts.if_text != nullptr) wall.if_text = parts.if_text->value;
      break;
    }
    default:
      wall.kind = WallCommand::Kind::post;
      wall.text = found.value;
      if (parts.as != nullptr) wall.author = parts.as->value;
      if (parts.colour != nullptr) {
        const std::optional<int> code = wall_color_from_name(parts.colour->value);
        if (!code)
          return usage_error("no such colour: '" + parts.colour->value +
                             "' (red, yellow, magenta, blue, green, white or cyan)");
        wall.color_code = *code;
      }
  }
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
  WallCommandParts wall;
  for (const ParsedOptions::Found& found : parsed.options) {
    if (found.spec == option_list || found.spec == option_delete || found.spec == option_post) {
      if (wall.command != nullptr && wall.command->spec != found.spec)
        return usage_error("one command at a time: " + option_name(*wall.command) + " or " +
                           option_name(found));
      wall.command = &found;
    }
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
      case option_json: wall.json = &found; break;
      case option_if_text: wall.if_text = &found; break;
      case option_as: wall.as = &found; break;
      case option_colour:
      case option_color: wall.colour = &found; break;
      case option_toss: command.action = CommandAction::toss; break;
      case option_poll: command.action = CommandAction::poll; break;
      default: break;
    }
  }
  const bool net = command.action != CommandAction::run;  // --toss or --poll
  if (wall.any()) {
    if (watch != nullptr) return usage_error("--watch goes alone, without wall commands");
    if (net) return usage_error("--toss and --poll go alone, without wall commands");
    CommandLine changing = wall_command_line(wall, parsed);
    changing.directory = command.directory;
    return changing;
  }
  if (watch != nullptr) {
    if (net) return usage_error("--watch goes alone, without --toss or --poll");
    CommandLine watching = watch_command(*watch, parsed);
    watching.directory = command.directory;
    return watching;
  }
  if (net) {
    if (!parsed.operands.empty()) return usage_error("--toss and --poll take no drop file");
    return command;
  }
  command.drop_file_args = parsed.operands;
  return command;
}

}  // namespace qw
