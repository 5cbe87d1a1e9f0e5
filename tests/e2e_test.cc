// The built door, run as a sysop would run it: under a pseudo-terminal as its
// console, in a directory of its own.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "door_run.h"
#include "terminal_model.h"

namespace {

namespace fs = std::filesystem;
using qw::testing::DoorRun;

TEST(EndToEnd, LocalSessionShowsStatusLinesAndAltXRestoresTheTerminal) {
  DoorRun door({});
  ASSERT_TRUE(door.read_until("QuipWall v.1")) << door.output;
  ASSERT_TRUE(door.read_until("Local Mode")) << door.output;
  ASSERT_TRUE(door.read_until("What would you like to do?")) << door.output;
  door.type("\x1bx");
  EXPECT_EQ(door.wait_exit(), 0);
  // The terminal was handed back: main screen again, cursor shown, autowrap on.
  const std::string tail =
      door.output.substr(door.output.size() > 200 ? door.output.size() - 200 : 0);
  EXPECT_NE(tail.find("\x1b[?1049l"), std::string::npos) << tail;
  EXPECT_NE(tail.find("\x1b[?25h"), std::string::npos);
  EXPECT_NE(tail.find("\x1b[?7h"), std::string::npos);
}

// A local session runs in AVATAR, whose colour command once reached the
// sysop's screen whatever NO_COLOR said.
TEST(EndToEnd, TheSysopsScreenHasNoColourWithNoColorOrADumbTerminal) {
  using qw::testing::TerminalModel;
  const struct {
    const char* name;
    DoorRun::Env env;
    bool colour;
  } cases[] = {
      {"colour", {}, true},
      {"NO_COLOR, even empty", {{"NO_COLOR", ""}}, false},
      {"TERM=dumb", {{"TERM", "dumb"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool unset = c.env.empty();
    DoorRun door({}, true, {}, c.env, {}, [unset] {
      if (unset) unsetenv("NO_COLOR");
    });
    ASSERT_TRUE(door.read_until("What would you like to do?")) << door.output;
    ASSERT_TRUE(door.read_until("Local Mode")) << door.output;
    TerminalModel screen;
    screen.feed(door.output);
    const TerminalModel::Pen status = c.colour ? TerminalModel::Pen{.fg = 96, .bg = 44}
                                               : TerminalModel::Pen{.bold = true, .reverse = true};
    EXPECT_EQ(screen.pen_at(25, 1), status);
    bool coloured = false;
    for (int r = 1; r <= TerminalModel::kRows; ++r)
      for (int col = 1; col <= TerminalModel::kCols; ++col)
        coloured = coloured || screen.pen_at(r, col).coloured();
    EXPECT_EQ(coloured, c.colour) << screen.dump();
    door.type("\x1bx");
    EXPECT_EQ(door.wait_exit(), 0);
  }
}

// Help and the version are the whole of such a run's work: when standard
// output cannot take them the shell hears so, and when it can, 0.
TEST(EndToEnd, HelpAndVersionFailWhenTheirOutputCannotBeWritten) {
  for (const std::string option : {"--help", "--version"}) {
    for (const char* output : {"/dev/full", "/dev/null"}) {
      SCOPED_TRACE(option + " >" + output);
      const bool full = std::string(output) == "/dev/full";
      DoorRun door({option}, false, {}, {}, {}, [output] {
        const int fd = open(output, O_WRONLY);
        if (fd < 0 || dup2(fd, 1) != 1) _exit(96);
      });
      EXPECT_EQ(door.wait_exit(), full ? 1 : 0);
      EXPECT_EQ(door.output.find("quipwall: cannot write to standard output") != std::string::npos,
                full)
          << door.output;
    }
  }
}

TEST(EndToEnd, WholeSessionEntersALineAndLeaves) {
  DoorRun door({});
  ASSERT_TRUE(door.read_until("What would you like to do?")) << door.output;
  door.type("e");
  ASSERT_TRUE(door.read_until("Enter your Line"));
  door.type("Hello from the pty\r");
  ASSERT_TRUE(door.read_until("Choose a Number"));
  door.type("2");
  ASSERT_TRUE(door.read_until("Is this Correct?"));
  door.type("y");
  ASSERT_TRUE(door.read_until("Press any key to Continue")) << door.output;
  door.type("\r");
  door.output.clear();
  ASSERT_TRUE(door.read_until("What would you like to do?"));
  door.type("l");
  ASSERT_TRUE(door.read_until("Thanks for using QuipWall"));
  EXPECT_EQ(door.wait_exit(), 0);
  std::ifstream wall(door.dir / "QUIPWALL.DAT", std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(wall)), {});
  EXPECT_NE(data.find(",\"Unknown\",14,\"Hello from the pty\"\r\n"), std::string::npos) << data;
}

// Standard error here is the terminal the door was started on, which a
// drop file says may be the caller's: the message goes to the sysop's log.
TEST(EndToEnd, MissingDropFileIsFatalAndTouchesNothingButTheLog) {
  DoorRun door({"/no/such/door.sys"});
  EXPECT_EQ(door.wait_exit(), 0);
  EXPECT_EQ(door.output.find("DOOR.SYS"), std::string::npos) << door.output;
  std::ifstream log(door.dir / "QUIPWALL.LOG", std::ios::binary);
  const std::string logged((std::istreambuf_iterator<char>(log)), {});
  EXPECT_NE(logged.find(" node - drop-file-error /no/such/door.sys not found or BBS type not "
                        "recognized: no such file\n"),
            std::string::npos)
      << logged;
  EXPECT_EQ(std::distance(fs::directory_iterator(door.dir), fs::directory_iterator{}), 2)
      << "only the config and the log";
}

// Started by hand, the door has no caller: the terminal is the sysop's.
TEST(EndToEnd, MissingConfigurationIsReadableAfterTheExit) {
  DoorRun door({}, /*with_config=*/false);
  EXPECT_EQ(door.wait_exit(), 0);
  const auto restored = door.output.rfind("\x1b[?1049l");
  ASSERT_NE(restored, std::string::npos) << door.output;
  EXPECT_NE(door.output.find("QUIPWALL.CFG", restored), std::string::npos)
      << door.output.substr(restored);
  EXPECT_TRUE(fs::exists(door.dir / "QUIPWALL.LOG"));
  EXPECT_EQ(std::distance(fs::directory_iterator(door.dir), fs::directory_iterator{}), 1)
      << "only the log";
}

// A drop file saying port 0 can come with a remote caller on the controlling
// terminal: Alt-J runs no shell there unless the sysop allowed it.
TEST(EndToEnd, ADropFileSessionGetsAShellOnlyWhenTheSysopAllowsIt) {
  auto com0 = [](const fs::path& dir) {
    std::ofstream drop(dir / "DOOR.SYS", std::ios::binary);
    drop << "COM0:\n2400\n";
    for (int i = 3; i <= 9; ++i) drop << "x\n";
    drop << "CALLER ONE\n";
    for (int i = 11; i <= 18; ++i) drop << "x\n";
    drop << "30\nGR\n";
  };
  for (const bool allowed : {false, true}) {
    SCOPED_TRACE(allowed ? "QUIPWALL_SHELL=1" : "not allowed");
    DoorRun::Env env{{"COMSPEC", "/bin/echo"}};
    if (allowed) env.push_back({"QUIPWALL_SHELL", "1"});
    DoorRun run({"DOOR.SYS"}, true, com0, env);
    ASSERT_TRUE(run.read_until("What would you like to do?")) << run.output;
    run.type("\x1bj");
    ASSERT_TRUE(run.read_until("Sysop DOS Shell")) << run.output;
    EXPECT_EQ(run.read_until("could not be started", 1500), !allowed) << run.output;
    run.type("\x1bx");
    EXPECT_EQ(run.wait_exit(), 0);
  }
}

// The session the sysop starts by hand, with no drop file, has the shell.
TEST(EndToEnd, ASessionStartedByHandGetsTheShell) {
  DoorRun run({}, true, {}, {{"COMSPEC", "/bin/echo"}});
  ASSERT_TRUE(run.read_until("What would you like to do?")) << run.output;
  run.type("\x1bj");
  ASSERT_TRUE(run.read_until("Sysop DOS Shell")) << run.output;
  EXPECT_FALSE(run.read_until("could not be started", 1500)) << run.output;
  run.type("\x1bx");
  EXPECT_EQ(run.wait_exit(), 0);
}

TEST(EndToEnd, RemoteSessionNeverTakesTheCallersTerminalAsTheSysops) {
  DoorRun run({"DOOR.SYS"}, true, [](const fs::path& dir) {
    std::ofstream drop(dir / "door.sys", std::ios::binary);
    drop << "COM1:\r\n2400\r\n";
    for (int i = 3; i <= 9; ++i) drop << "x\r\n";
    drop << "CALLER ONE\r\n";
    for (int i = 11; i <= 18; ++i) drop << "x\r\n";
    drop << "30\r\nGR\r\n";
  });
  run.type("\x1bj\x1bx");  // the sysop's hot keys, typed on the caller's side
  EXPECT_FALSE(run.read_until("Sysop DOS Shell", 1500)) << run.output;
  EXPECT_EQ(run.output.find("\x1b[?1049h"), std::string::npos) << "no sysop screen drawn";
}

}  // namespace
