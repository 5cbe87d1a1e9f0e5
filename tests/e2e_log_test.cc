// The built door's log, QUIPWALL.LOG, from sessions run as a BBS runs them:
// on a pseudo-terminal that is the caller's line and also the door's
// standard error. What the sysop needs goes to the log; the caller sees none
// of it. And the sysop known by either name DOOR32.SYS gives.
#include <signal.h>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "door_run.h"

namespace {

namespace fs = std::filesystem;
using qw::testing::DoorRun;
using ::testing::HasSubstr;
using ::testing::Not;

std::string file_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::string log_of(const DoorRun& run) { return file_of(run.dir / "QUIPWALL.LOG"); }

void write_door_sys(const fs::path& dir) {
  std::ofstream drop(dir / "DOOR.SYS", std::ios::binary);
  drop << "COM1:\n38400\n8\n1\n38400\nY\nY\nY\nY\nCALLER ONE\nSomewhere\n";
  for (int i = 12; i <= 18; ++i) drop << "\n";
  drop << "30\nGR\n";
}

// DOOR32.SYS for a telnet caller on standard input and output, node 3.
std::function<void(const fs::path&)> door32(const std::string& real_name, const std::string& alias,
                                            const std::string& config_first,
                                            const std::string& config_last) {
  return [=](const fs::path& dir) {
    std::ofstream drop(dir / "door32.sys", std::ios::binary);
    drop << "2\n-1\n38400\nBBS 1.0\n12\n" << real_name << "\n" << alias << "\n50\n45\n1\n3\n";
    std::ofstream cfg(dir / "QUIPWALL.CFG", std::ios::binary);
    cfg << "cfg\n" << config_first << "\n" << config_last << "\nx\nWALL\n10\nName\n";
  };
}

void add_a_line(DoorRun& run, const std::string& text) {
  ASSERT_TRUE(run.read_until("What would you like to do?")) << run.output;
  run.type("e");
  ASSERT_TRUE(run.read_until("Enter your Line", 5000)) << run.output;
  run.type(text + "\r");
  ASSERT_TRUE(run.read_until("Choose a Number", 5000)) << run.output;
  run.type("2");
  ASSERT_TRUE(run.read_until("Is this Correct?", 5000)) << run.output;
  run.output.clear();
  run.type("y");
}

TEST(LogEndToEnd, ASessionLogsItsStartTheLineAddedAndItsEnd) {
  DoorRun run({"DOOR.SYS"}, true, write_door_sys);
  add_a_line(run, "Hello down the line");
  ASSERT_TRUE(run.read_until("Press any key to Continue", 5000)) << run.output;
  run.type("\r");
  ASSERT_TRUE(run.read_until("What would you like to do?", 5000)) << run.output;
  run.type("l");
  EXPECT_EQ(run.wait_exit(), 0);
  const std::string log = log_of(run);
  EXPECT_THAT(log, HasSubstr(" node 1 start caller=\"Caller One\" drop-file=\"DOOR.SYS\" "
                             "kind=DOOR.SYS line=pseudo-terminal terminal=ANSI minutes=30\n"));
  EXPECT_THAT(log, HasSubstr(" node 1 added author=\"Caller One\" colour=yellow "
                             "text=\"Hello down the line\"\n"));
  EXPECT_THAT(log, HasSubstr(" node 1 end left\n"));
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
}

// Standard input, output and error all on the caller's pseudo-terminal, and
// no configuration: the caller's bytes hold no path and no file name.
TEST(LogEndToEnd, AStartUpErrorOnTheCallersTerminalGoesOnlyToTheLog) {
  DoorRun run({"DOOR.SYS"}, /*with_config=*/false, write_door_sys);
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_THAT(run.output, Not(HasSubstr("QUIPWALL.CFG")));
  EXPECT_THAT(run.output, Not(HasSubstr(run.dir.string())));
  EXPECT_THAT(run.output, Not(HasSubstr("ERROR")));
  const std::string log = log_of(run);
  EXPECT_THAT(log, HasSubstr(" node 1 fatal QUIPWALL.CFG not found: it must hold seven lines"));
  EXPECT_THAT(log, HasSubstr(" node 1 end error\n"));
}

// Where standard error is not the caller's line, the sysop reads the
// message there too.
TEST(LogEndToEnd, StandardErrorElsewhereGetsTheMessage) {
  const qw::TempDir err_dir("qw-err");
  const std::string err_path = err_dir.path() + "/stderr";
  {
    DoorRun run({"DOOR.SYS"}, /*with_config=*/false, write_door_sys, {}, err_path);
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_THAT(run.output, Not(HasSubstr("QUIPWALL.CFG")));
  }
  EXPECT_THAT(file_of(err_path), HasSubstr("ERROR: QUIPWALL.CFG not found"));
  {
    DoorRun run({"/no/such/DOOR.SYS"}, true, {}, {}, err_path);
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_THAT(run.output, Not(HasSubstr("DOOR.SYS")));
    EXPECT_THAT(log_of(run), HasSubstr(" node - drop-file-error /NO/SUCH/DOOR.SYS not found"));
  }
  EXPECT_THAT(file_of(err_path), HasSubstr("ERROR: /NO/SUCH/DOOR.SYS not found"));
}

// The caller is told the change was not stored; the sysop, which wall and
// why.
TEST(LogEndToEnd, AWallTheDoorMayNotWriteLeavesItsPathInTheLog) {
  DoorRun run({"DOOR.SYS"}, true, [](const fs::path& dir) {
    write_door_sys(dir);
    std::ofstream(dir / "QUIPWALL.DAT", std::ios::binary) << "\"01-01-2000\",\"A\",12,\"old\"\r\n";
    chmod((dir / "QUIPWALL.DAT").c_str(), 0444);
  });
  add_a_line(run, "Not to be stored");
  ASSERT_TRUE(run.read_until("your change was not stored", 5000)) << run.output;
  EXPECT_THAT(run.output, Not(HasSubstr("QUIPWALL.DAT")));
  run.type("\r");
  ASSERT_TRUE(run.read_until("What would you like to do?", 5000)) << run.output;
  run.type("l");
  EXPECT_EQ(run.wait_exit(), 0);
  const std::string log = log_of(run);
  EXPECT_THAT(log, HasSubstr(" node 1 not-stored change=add wall=\"QUIPWALL.DAT\" reason=\""));
  EXPECT_THAT(log, Not(HasSubstr(" added ")));
}

TEST(LogEndToEnd, ASignalThatEndsTheDoorIsLoggedByName) {
  // clang-format off
  const std::pair<int, const char*> cases[] = {
      {SIGTERM, " node 1 end signal SIGTERM\n"},
      {SIGHUP, " node 1 end hang-up (SIGHUP)\n"},
  };
  // clang-format on
  for (auto [sig, expected] : cases) {
    SCOPED_TRACE(expected);
    DoorRun run({"DOOR.SYS"}, true, write_door_sys);
    ASSERT_TRUE(run.read_until("What would you like to do?")) << run.output;
    kill(run.pid, sig);
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_THAT(log_of(run), HasSubstr(expected));
  }
}

// DOOR32.SYS names the caller twice, by alias (line 7) and real name (line
// 6): the sysop is recognised by either, and a one-word alias is matched by
// a configuration whose last-name line is "-".
TEST(LogEndToEnd, Door32SysopIsKnownByAliasOrRealName) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> prepare;
    bool sysop;
  };
  const Case cases[] = {
      {"one-word alias", door32("Real Person", "dragon", "DRAGON", "-"), true},
      {"one-word alias, empty last name", door32("Real Person", "Dragon", "dragon", ""), true},
      {"real name", door32("REAL PERSON", "dragon", "real", "person"), true},
      {"someone else", door32("Real Person", "dragon", "Other", "Sysop"), false},
      {"someone else, one word", door32("Real Person", "dragon", "Real", "-"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorRun run({"door32.sys"}, false, c.prepare);
    ASSERT_TRUE(run.read_until("What would you like to do?")) << run.output;
    EXPECT_EQ(run.output.find("Delete a line") != std::string::npos, c.sysop) << run.output;
    run.type("*");
    EXPECT_EQ(run.read_until("Delete line #", 1500), c.sysop) << run.output;
    if (c.sysop) {
      run.type("1\r");
      ASSERT_TRUE(run.read_until("What would you like to do?", 5000)) << run.output;
    }
    run.type("l");
    EXPECT_EQ(run.wait_exit(), 0);
    const std::string log = log_of(run);
    EXPECT_EQ(log.find(" node 3 deleted by=\"Dragon\" line=1 ") != std::string::npos, c.sysop)
        << log;
  }
}

// The wall keeps the alias as the author, whichever name made the caller the
// sysop.
TEST(LogEndToEnd, TheSysopKnownByRealNameStillWritesAsTheAlias) {
  DoorRun run({"door32.sys"}, false, door32("Real Person", "dragon", "Real", "Person"));
  add_a_line(run, "From the sysop");
  ASSERT_TRUE(run.read_until("Press any key to Continue", 5000)) << run.output;
  run.type("\r");
  ASSERT_TRUE(run.read_until("What would you like to do?", 5000)) << run.output;
  run.type("l");
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_THAT(file_of(run.dir / "QUIPWALL.DAT"),
              HasSubstr(",\"Dragon\",14,\"From the sysop\"\r\n"));
  EXPECT_THAT(log_of(run), HasSubstr(" node 3 start caller=\"Dragon\" drop-file=\"door32.sys\" "
                                     "kind=DOOR32.SYS line=pseudo-terminal"));
}

}  // namespace
