#include "startup/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/posix/posix_options.h"

namespace qw {
namespace {

using Args = std::vector<std::string>;

CommandLine parse(const Args& args) {
  return interpret_command_line(parse_options(args, door_options()));
}

TEST(CommandLine, Actions) {
  // clang-format off
  const struct {
    Args args;
    CommandAction action;
    int status;
  } cases[] = {
      {Args{}, CommandAction::run, 0},
      {Args{"/bbs/node1/DOOR.SYS"}, CommandAction::run, 0},
      {Args{"door-32.sys"}, CommandAction::run, 0},
      {Args{"-"}, CommandAction::run, 0},  // a name, as for any GNU program
      {Args{"--help"}, CommandAction::help, 0},
      {Args{"-h"}, CommandAction::help, 0},
      {Args{"--he"}, CommandAction::help, 0},  // an abbreviation that says which
      {Args{"DOOR.SYS", "--help"}, CommandAction::help, 0},
      {Args{"--version"}, CommandAction::version, 0},
      {Args{"-V"}, CommandAction::version, 0},
      {Args{"--", "--help"}, CommandAction::run, 0},
      {Args{"--frob"}, CommandAction::usage_error, 2},
      {Args{"-x"}, CommandAction::usage_error, 2},
      {Args{"--HELP"}, CommandAction::usage_error, 2},
      {Args{"--help=yes"}, CommandAction::usage_error, 2},
      {Args{"--dir"}, CommandAction::usage_error, 2},
      {Args{"-d"}, CommandAction::usage_error, 2},
      {Args{"--dir="}, CommandAction::usage_error, 2},
      {Args{"--toss"}, CommandAction::toss, 0},
      {Args{"--dir", "/bbs/wall", "--poll"}, CommandAction::poll, 0},
      {Args{"--toss", "DOOR.SYS"}, CommandAction::usage_error, 2},
  };
  // clang-format on
  for (const auto& c : cases) {
    const CommandLine command = parse(c.args);
    std::string what;
    for (const auto& a : c.args) what += "[" + a + "]";
    EXPECT_EQ(command.action, c.action) << what;
    EXPECT_EQ(command.exit_status, c.status) << what;
  }
}

// What is left after the options is the drop file, in order, wherever the
// options stood; "--" lets a path start with a hyphen.
TEST(CommandLine, DirectoryAndDropFileArguments) {
  // clang-format off
  const struct {
    Args args;
    std::string directory;
    Args drop_file;
  } cases[] = {
      {Args{"/bbs/node1/DOOR.SYS"}, "", Args{"/bbs/node1/DOOR.SYS"}},
      {Args{"/bbs/my", "door.sys"}, "", Args{"/bbs/my", "door.sys"}},  // joined by a blank later
      {Args{"-d", "/doors/qw", "/n1/door32.sys"}, "/doors/qw", Args{"/n1/door32.sys"}},
      {Args{"--dir", "/doors/qw", "/n1/door32.sys"}, "/doors/qw", Args{"/n1/door32.sys"}},
      {Args{"--dir=/doors/my qw", "/n1/door32.sys"}, "/doors/my qw", Args{"/n1/door32.sys"}},
      {Args{"-d/doors/qw"}, "/doors/qw", Args{}},
      {Args{"/n1/door32.sys", "--dir", "/doors/qw"}, "/doors/qw", Args{"/n1/door32.sys"}},
      {Args{"-d", "/a", "-d", "/b"}, "/b", Args{}},  // the last one counts
      {Args{"--", "-odd name.sys"}, "", Args{"-odd name.sys"}},
      {Args{"-d", "/doors/qw", "--", "--dir"}, "/doors/qw", Args{"--dir"}},
  };
  // clang-format on
  for (const auto& c : cases) {
    const CommandLine command = parse(c.args);
    std::string what;
    for (const auto& a : c.args) what += "[" + a + "]";
    EXPECT_EQ(command.action, CommandAction::run) << what;
    EXPECT_EQ(command.directory, c.directory) << what;
    EXPECT_EQ(command.drop_file_args, c.drop_file) << what;
  }
}

TEST(CommandLine, Watch) {
  // clang-format off
  const struct {
    Args args;
    CommandAction action;
    int node;
    const char* directory;
  } cases[] = {
      {Args{"--watch"}, CommandAction::watch, 0, ""},
      {Args{"--watch", "3"}, CommandAction::watch, 3, ""},
      {Args{"--watch=3"}, CommandAction::watch, 3, ""},
      {Args{"--watch", "", "12"}, CommandAction::watch, 12, ""},
      {Args{"--dir", "/doors/qw", "--watch", "2"}, CommandAction::watch, 2, "/doors/qw"},
      {Args{"--watch", "7", "-d", "/doors/qw"}, CommandAction::watch, 7, "/doors/qw"},
      {Args{"--watch", "99999"}, CommandAction::watch, 99999, ""},
      {Args{"--watch", "0"}, CommandAction::usage_error, 0, ""},
      {Args{"--watch", "x"}, CommandAction::usage_error, 0, ""},
      {Args{"--watch", "--", "-1"}, CommandAction::usage_error, 0, ""},
      {Args{"--watch", "123456"}, CommandAction::usage_error, 0, ""},
      {Args{"--watch", "99999999999999999999"}, CommandAction::usage_error, 0, ""},
      {Args{"--watch", "1", "2"}, CommandAction::usage_error, 0, ""},
      {Args{"--watcher"}, CommandAction::usage_error, 0, ""},
  };
  // clang-format on
  for (const auto& c : cases) {
    const CommandLine command = parse(c.args);
    std::string what;
    for (const auto& a : c.args) what += "[" + a + "]";
    EXPECT_EQ(command.action, c.action) << what;
    EXPECT_EQ(command.watch_node, c.node) << what;
    EXPECT_EQ(command.exit_status, c.action == CommandAction::usage_error ? 2 : 0) << what;
    if (c.action == CommandAction::watch) EXPECT_EQ(command.directory, c.directory) << what;
  }
  EXPECT_EQ(parse({"--watch", "x"}).error,
            "quipwall: not a node number: x; see 'quipwall --help'\n");
}

TEST(CommandLine, WallCommands) {
  using Kind = WallCommand::Kind;
  // clang-format off
  const struct {
    Args args;
    int status;  // 2: a usage error
    Kind kind = Kind::list;
    bool json = false;
    int number = 0;
    std::optional<std::string> if_text = {};
    std::string text = {};
    std::optional<std::string> author = {};
    int color = 15;
  } cases[] = {
      {{"--list"}, 0},
      {{"--dir", "/doors/qw", "--list", "--json"}, 0, Kind::list, true},
      {{"--delete", "3"}, 0, Kind::delete_line, false, 3},
      {{"--delete=12", "--if-text", "a b, \"c\""}, 0, Kind::delete_line, false, 12, "a b, \"c\""},
      {{"--delete", "3", "--if-text", ""}, 0, Kind::delete_line, false, 3, ""},
      {{"--post", "Hi all"}, 0, Kind::post, false, 0, {}, "Hi all"},
      {{"--post", "x", "--as", "Bot", "--colour", "Yellow"}, 0, Kind::post, false, 0, {}, "x", "Bot", 14},
      {{"--post", "x", "--color", "9"}, 0, Kind::post, false, 0, {}, "x", {}, 9},
      {{"--post", "--", "-1 for that"}, 2},  // the text is the option's value, never an operand
      {{"--post", "-1 for that"}, 0, Kind::post, false, 0, {}, "-1 for that"},
      {{"--delete", "0"}, 2},
      {{"--delete", "x"}, 2},
      {{"--delete", ""}, 2},
      {{"--delete", "123456"}, 2},
      {{"--delete", "3", "--delete", "4"}, 0, Kind::delete_line, false, 4},
      {{"--list", "--post", "x"}, 2},
      {{"--list", "--if-text", "x"}, 2},
      {{"--delete", "1", "--json"}, 2},
      {{"--post", "x", "--colour", "pink"}, 2},
      {{"--as", "Bot"}, 2},
      {{"--list", "DOOR.SYS"}, 2},
      {{"--list", "--watch"}, 2},
      {{"--list", "--help"}, 0, Kind::list},  // help first, as always
  };
  // clang-format on
  for (const auto& c : cases) {
    const CommandLine command = parse(c.args);
    std::string what;
    for (const auto& a : c.args) what += "[" + a + "]";
    EXPECT_EQ(command.exit_status, c.status) << what << command.error;
    if (c.status != 0 || command.action != CommandAction::wall_command) continue;
    const WallCommand& w = command.wall_command;
    EXPECT_EQ(w.kind, c.kind) << what;
    EXPECT_EQ(w.json, c.json) << what;
    EXPECT_EQ(w.number, c.number) << what;
    EXPECT_EQ(w.if_text, c.if_text) << what;
    EXPECT_EQ(w.text, c.text) << what;
    EXPECT_EQ(w.author, c.author) << what;
    EXPECT_EQ(w.color_code, c.color) << what;
  }
  EXPECT_EQ(parse({"--dir", "/d", "--list"}).directory, "/d");
  EXPECT_EQ(parse({"--list", "--help"}).action, CommandAction::help);
  EXPECT_EQ(parse({"--list", "--if-text", "x"}).error,
            "quipwall: --if-text goes with --delete, not --list; see 'quipwall --help'\n");
}

TEST(CommandLine, Texts) {
  const CommandLine help = parse({"--help"});
  EXPECT_EQ(help.output.rfind("Usage: quipwall [OPTION]... [DROP-FILE]\n", 0), 0u);
  EXPECT_NE(help.output.find("DOOR32.SYS"), std::string::npos);
  EXPECT_NE(help.output.find("-d, --dir DIR"), std::string::npos);
  EXPECT_NE(help.output.find("--watch N"), std::string::npos);
  EXPECT_EQ(help.error, "");

  const CommandLine version = parse({"--version"});
  EXPECT_EQ(version.output, version_text());
  EXPECT_EQ(version.output.rfind("quipwall 1.0\nCopyright (C) ", 0), 0u) << version.output;
  EXPECT_NE(version.output.find("QuipWall project\n"), std::string::npos) << version.output;
  EXPECT_EQ(version.error, "");

  const CommandLine run = parse({"DOOR.SYS"});
  EXPECT_EQ(run.output + run.error, "");

  std::istringstream lines(help.output);
  for (std::string line; std::getline(lines, line);)
    EXPECT_LE(line.size(), 79u) << "wider than a terminal: " << line;
}

// --- the environment, as --help and the manual page name it --------------

using Names = std::set<std::string>;

// The variable names that begin `line`, as "  QUIPWALL_COM<N>   ..." and
// "  COMSPEC, SHELL    ..." give them, or a manual page's ".BR COMSPEC , SHELL".
Names names_in(const std::string& line) {
  static const std::regex name("[A-Z][A-Z0-9_]{2,}");
  Names names;
  for (std::sregex_iterator it(line.begin(), line.end(), name), end; it != end; ++it)
    names.insert(it->str());
  return names;
}

Names help_variables() {
  const std::string help = parse({"--help"}).output;
  const size_t from = help.find("\nEnvironment:\n");
  EXPECT_NE(from, std::string::npos) << help;
  std::istringstream section(help.substr(from + 14));
  Names names;
  for (std::string line; std::getline(section, line) && !line.empty();)
    names.merge(names_in(line.substr(0, line.find("  ", 2))));
  return names;
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CommandLine, HelpNamesEveryVariableTheDoorReads) {
  const Names help = help_variables();
  // Every QUIPWALL_ name in the sources is a variable (the files are
  // QUIPWALL.*), and so is every name read with getenv("...").
  static const std::regex read(R"re("(QUIPWALL_[A-Z0-9_]*[A-Z0-9])"|getenv\("([A-Z_][A-Z0-9_]*)"\))re");
  Names read_by_the_door;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(QW_SOURCE_DIR "/src")) {
    if (!entry.is_regular_file()) continue;
    const std::string source = file_text(entry.path());
    for (std::sregex_iterator it(source.begin(), source.end(), read), end; it != end; ++it)
      read_by_the_door.insert((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
  }
  ASSERT_TRUE(read_by_the_door.count("QUIPWALL_CHARSET")) << "the scan finds nothing";
  for (const std::string& variable : read_by_the_door)
    EXPECT_TRUE(help.count(variable)) << variable << " is read but not in --help";
}

TEST(CommandLine, HelpAndTheManualPageNameTheSameVariables) {
  const std::string page = file_text(QW_SOURCE_DIR "/doc/quipwall.1");
  const size_t from = page.find("\n.SH ENVIRONMENT\n");
  ASSERT_NE(from, std::string::npos);
  std::istringstream section(page.substr(from + 1, page.find("\n.SH ", from + 1) - from));
  Names manual;
  // Each entry's tag is the line after its .TP; the macro (.B, .BI, .BR) is
  // no name.
  for (std::string line; std::getline(section, line);)
    if (line == ".TP" && std::getline(section, line)) manual.merge(names_in(line.substr(3)));
  EXPECT_EQ(help_variables(), manual);
}

// One line naming what was wrong as it was typed, and where to look; never
// the whole usage, which would bury it.
TEST(CommandLine, UsageErrorsNameTheOptionOnOneLine) {
  const std::pair<Args, std::string> cases[] = {
      {{"--frob"}, "quipwall: unknown option '--frob'; see 'quipwall --help'\n"},
      {{"--frob=1", "DOOR.SYS"}, "quipwall: unknown option '--frob'; see 'quipwall --help'\n"},
      {{"-x"}, "quipwall: unknown option '-x'; see 'quipwall --help'\n"},
      {{"-hx"}, "quipwall: unknown option '-x'; see 'quipwall --help'\n"},
      {{"DOOR.SYS", "-q"}, "quipwall: unknown option '-q'; see 'quipwall --help'\n"},
      {{"/bbs/a b", "DOOR.SYS", "--frob"},
       "quipwall: unknown option '--frob'; see 'quipwall --help'\n"},
      {{"-d", "/x", "A", "B", "--dir"},
       "quipwall: option '--dir' needs a value; see 'quipwall --help'\n"},
      {{"--dir"}, "quipwall: option '--dir' needs a value; see 'quipwall --help'\n"},
      {{"-d"}, "quipwall: option '-d' needs a value; see 'quipwall --help'\n"},
      {{"--version=2"}, "quipwall: option '--version' takes no value; see 'quipwall --help'\n"},
  };
  for (const auto& [args, error] : cases) {
    const CommandLine command = parse(args);
    EXPECT_EQ(command.error, error) << args[0];
    EXPECT_EQ(command.output, "") << args[0];
  }
}

}  // namespace
}  // namespace qw
