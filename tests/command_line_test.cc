#include "startup/command_line.h"

#include <gtest/gtest.h>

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
