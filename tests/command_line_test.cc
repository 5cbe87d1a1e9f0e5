#include "startup/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qw {
namespace {

TEST(CommandLine, Actions) {
  using Args = std::vector<std::string>;
  // clang-format off
  const struct {
    Args args;
    CommandAction action;
    int status;
  } cases[] = {
      {Args{}, CommandAction::run, 0},
      {Args{"/bbs/node1/DOOR.SYS"}, CommandAction::run, 0},
      {Args{"/bbs/my", "door.sys"}, CommandAction::run, 0},  // joined by a blank, as ever
      {Args{"door-32.sys"}, CommandAction::run, 0},
      {Args{"--help"}, CommandAction::help, 0},
      {Args{"", " --help"}, CommandAction::help, 0},  // leading blanks skipped, as for a path
      {Args{"--version"}, CommandAction::version, 0},
      {Args{"-h"}, CommandAction::usage_error, 2},
      {Args{"--frob"}, CommandAction::usage_error, 2},
      {Args{"-"}, CommandAction::usage_error, 2},
      {Args{"--help", "x"}, CommandAction::usage_error, 2},
      {Args{"--HELP"}, CommandAction::usage_error, 2},
  };
  // clang-format on
  for (const auto& c : cases) {
    const CommandLine command = parse_command_line(c.args);
    const std::string what = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(command.action, c.action) << what;
    EXPECT_EQ(command.exit_status, c.status) << what;
  }
}

TEST(CommandLine, Watch) {
  using Args = std::vector<std::string>;
  const struct {
    Args args;
    CommandAction action;
    int node;
  } cases[] = {
      {Args{"--watch"}, CommandAction::watch, 0},
      {Args{"--watch", "3"}, CommandAction::watch, 3},
      {Args{"--watch", "", "12"}, CommandAction::watch, 12},
      {Args{"--watch", "0"}, CommandAction::usage_error, 0},
      {Args{"--watch", "x"}, CommandAction::usage_error, 0},
      {Args{"--watch", "-1"}, CommandAction::usage_error, 0},
      {Args{"--watch", "123456"}, CommandAction::usage_error, 0},
      {Args{"--watch", "1", "2"}, CommandAction::usage_error, 0},
      {Args{"--watcher"}, CommandAction::usage_error, 0},
  };
  for (const auto& c : cases) {
    const CommandLine command = parse_command_line(c.args);
    const std::string what = c.args.size() > 1 ? c.args.back() : c.args[0];
    EXPECT_EQ(command.action, c.action) << what;
    EXPECT_EQ(command.watch_node, c.node) << what;
    EXPECT_EQ(command.exit_status, c.action == CommandAction::usage_error ? 2 : 0) << what;
  }
}

TEST(CommandLine, Texts) {
  const CommandLine help = parse_command_line({"--help"});
  EXPECT_EQ(help.output.rfind("Usage: quipwall [DROP-FILE]\n", 0), 0u);
  EXPECT_NE(help.output.find("DOOR32.SYS"), std::string::npos);
  EXPECT_EQ(help.error, "");

  const CommandLine version = parse_command_line({"--version"});
  EXPECT_EQ(version.output, "quipwall 1.0\n");
  EXPECT_EQ(version.error, "");

  const CommandLine wrong = parse_command_line({"--frob"});
  EXPECT_EQ(wrong.output, "");
  EXPECT_EQ(wrong.error, "quipwall: unknown option: --frob\n" + help.output);

  const CommandLine run = parse_command_line({"DOOR.SYS"});
  EXPECT_EQ(run.output + run.error, "");
}

}  // namespace
}  // namespace qw
