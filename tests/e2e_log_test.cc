// The built door's log, QUIPWALL.LOG, from sessions run as a BBS runs them:
// on a pseudo-terminal that is the caller's line and also the door's
// standard error. What the sysop needs goes to the log; the caller sees none
// of it. And the sysop known by either name DOOR32.SYS gives.
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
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
                             "kind=DOOR.SYS line=pseudo-terminal terminal=ANSI minutes=30 "
                             "charset=CP437 (auto: no answer within 300 ms)\n"));
  EXPECT_THAT(log, HasSubstr(" node 1 added author=\"Caller One\" colour=yellow "
                             "text=\"Hello down the line\"\n"));
  EXPECT_THAT(log, HasSubstr(" node 1 end left\n"));
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
}

// A character set the door does not know is the sysop's to hear of, as the
// value was given, and the session goes on as if none had been asked for.
TEST(LogEndToEnd, AnUnknownCharsetIsLoggedAndAutoIsUsed) {
  DoorRun run({"DOOR.SYS"}, true, write_door_sys, {{"QUIPWALL_CHARSET", "latin\x1b[1"}});
  ASSERT_TRUE(run.read_until("What would you like to do?")) << run.output;
  run.type("l");
  EXPECT_EQ(run.wait_exit(), 0);
  const std::string log = log_of(run);
  EXPECT_THAT(log, HasSubstr(" node 1 config QUIPWALL_CHARSET=\"latin\\x1b[1\" is none of "
                             "utf8, cp437, auto: auto is used\n"));
  EXPECT_THAT(log, HasSubstr(" charset=CP437 (auto: no answer within 300 ms)\n"));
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

  DoorRun device({"DOOR.SYS"}, true, write_door_sys, {{"QUIPWALL_COM1", "/no/such/device"}});
  EXPECT_EQ(device.wait_exit(), 0);
  EXPECT_THAT(device.output, Not(HasSubstr("/no/such/device")));
  EXPECT_THAT(log_of(device), HasSubstr(" node 1 line-error cannot open the caller's line "
                                        "/no/such/device: No such file or directory\n"));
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
    EXPECT_THAT(log_of(run), HasSubstr(" node - drop-file-error /no/such/DOOR.SYS not found"));
  }
  EXPECT_THAT(file_of(err_path), HasSubstr("ERROR: /no/such/DOOR.SYS not found"));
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
  EXPECT_THAT(log, HasSubstr(" node 1 not-stored change=add wall=\"QUIPWALL.DAT\" "
                             "reason=\"QUIPWALL.DAT: Permission denied\"\n"));
  EXPECT_THAT(log, HasSubstr("QUIPWALL.DAT: Permission denied"));
  EXPECT_THAT(log, Not(HasSubstr(" added ")));
}

// A log the door cannot write (here a directory stands under its name)
// leaves the caller's session as it is, and tells the sysop at the end
// where standard error is the sysop's.
TEST(LogEndToEnd, ALogThatCannotBeWrittenChangesNothingForTheCaller) {
  const qw::TempDir err_dir("qw-err");
  const std::string err_path = err_dir.path() + "/stderr";
  {
    DoorRun run(
        {"DOOR.SYS"}, true,
        [](const fs::path& dir) {
          write_door_sys(dir);
          fs::create_directory(dir / "QUIPWALL.LOG");
        },
        {}, err_path);
    add_a_line(run, "Logged nowhere");
    ASSERT_TRUE(run.read_until("Caller One says: Logged nowhere", 5000)) << run.output;
    ASSERT_TRUE(run.read_until("Press any key to Continue", 5000)) << run.output;
    run.type("\r");
    ASSERT_TRUE(run.read_until("What would you like to do?", 5000)) << run.output;
    run.type("l");
    ASSERT_TRUE(run.read_until("Thanks for using QuipWall", 5000)) << run.output;
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_THAT(run.output, Not(HasSubstr("QUIPWALL.LOG")));
  }
  EXPECT_THAT(file_of(err_path), HasSubstr("the sysop's log could not be written: "));
  EXPECT_THAT(file_of(err_path), HasSubstr("QUIPWALL.LOG: Is a directory"));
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
// 6): the sysop is recognised by the alias, which the BBS keeps unique, and a
// one-word alias is matched by a configuration whose last-name line is "-".
// The real name is whatever the caller typed on joining: the sysop's, typed
// by another caller, must not give that caller the wall to delete.
TEST(LogEndToEnd, Door32SysopIsKnownByTheAliasAlone) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> prepare;
    bool sysop;
  };
  const Case cases[] = {
      {"one-word alias", door32("Real Person", "dragon", "DRAGON", "-"), true},
      {"one-word alias, empty last name", door32("Real Person", "Dragon", "dragon", ""), true},
      {"real name", door32("REAL PERSON", "dragon", "real", "person"), false},
      {"the sysop's alias as real name", door32("Dragon", "newbie", "Dragon", "-"), false},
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

// The wall keeps the alias as the author, and a real name that is the
// configured one makes no sysop.
TEST(LogEndToEnd, ACallerWithTheConfiguredRealNameWritesAsTheAliasAndIsNoSysop) {
  DoorRun run({"door32.sys"}, false, door32("Real Person", "dragon", "Real", "Person"));
  ASSERT_TRUE(run.read_until("What would you like to do?")) << run.output;
  EXPECT_EQ(run.output.find("Delete a line"), std::string::npos) << run.output;
  add_a_line(run, "From Dragon");
  ASSERT_TRUE(run.read_until("Press any key to Continue", 5000)) << run.output;
  run.type("\r");
  ASSERT_TRUE(run.read_until("What would you like to do?", 5000)) << run.output;
  run.type("l");
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_THAT(file_of(run.dir / "QUIPWALL.DAT"),
              HasSubstr(",\"Dragon\",14,\"From Dragon\"\r\n"));
  EXPECT_THAT(log_of(run), HasSubstr(" node 3 start caller=\"Dragon\" drop-file=\"door32.sys\" "
                                     "kind=DOOR32.SYS line=pseudo-terminal"));
}

// A node of a BBS whose nodes share one directory: the built door on a
// pseudo-terminal of its own, started in `dir` with that node's drop file.
struct Node {
  Node(const fs::path& dir, const std::string& drop_file) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    const std::string door = qw::testing::door_binary();
    pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(99);
      setenv("TERM", "xterm", 1);
      execl(door.c_str(), door.c_str(), drop_file.c_str(), static_cast<char*>(nullptr));
      _exit(98);
    }
  }
  ~Node() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (master >= 0) close(master);
  }
  bool read_until(const std::string& text, int ms = 10000) {
    return qw::read_fd_until(master, output, text, ms);
  }
  void type(const std::string& bytes) {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Whether the door has ended within `ms`. Once it has closed its side the
  // pty reads nothing at once, so the time is taken from the clock.
  bool ended(int ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      read_until("\x01never", 10);
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return true;
      }
      usleep(10000);
    }
    return false;
  }

  int master = -1;
  pid_t pid = -1;
  std::string output;
};

// Two nodes in one directory add their lines at the same moment: the log
// holds every line of both, each whole.
TEST(LogEndToEnd, TwoNodesAddingAtOnceLeaveWholeLines) {
  const qw::TempDir scratch("qw-nodes");
  const fs::path dir = scratch.path();
  std::ofstream(dir / "QUIPWALL.CFG", std::ios::binary)
      << "cfg\r\nSysop\r\nName\r\nx\r\nWALL\r\n10\r\nName\r\n";
  for (int n : {1, 2}) {
    fs::create_directory(dir / ("node" + std::to_string(n)));
    std::ofstream drop(dir / ("node" + std::to_string(n)) / "DOOR.SYS", std::ios::binary);
    drop << "COM" << n << ":\n38400\n8\n" << n << "\n38400\nY\nY\nY\nY\nCALLER " << n
         << "\nSomewhere\n";
    for (int i = 12; i <= 18; ++i) drop << "\n";
    drop << "30\nGR\n";
  }
  Node one(dir, "node1/DOOR.SYS"), two(dir, "node2/DOOR.SYS");
  constexpr int kRounds = 5;
  for (int round = 0; round < kRounds; ++round) {
    for (Node* node : {&one, &two}) {
      ASSERT_TRUE(node->read_until("What would you like to do?")) << node->output;
      node->type("e");
      ASSERT_TRUE(node->read_until("Enter your Line", 5000)) << node->output;
      node->type("Round " + std::to_string(round) + " from the node's caller\r");
      ASSERT_TRUE(node->read_until("Choose a Number", 5000)) << node->output;
      node->type("3");
      ASSERT_TRUE(node->read_until("Is this Correct?", 5000)) << node->output;
      node->output.clear();
    }
    one.type("y");
    two.type("y");
    for (Node* node : {&one, &two}) {
      ASSERT_TRUE(node->read_until("Press any key to Continue", 10000)) << node->output;
      node->output.clear();
      node->type("\r");
    }
  }
  for (Node* node : {&one, &two}) {
    ASSERT_TRUE(node->read_until("What would you like to do?")) << node->output;
    node->type("l");
    EXPECT_TRUE(node->ended());
  }
  std::istringstream log(file_of(dir / "QUIPWALL.LOG"));
  std::map<std::string, int> added;
  int lines = 0;
  for (std::string line; std::getline(log, line); ++lines) {
    EXPECT_THAT(line, ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}[+-][0-9]{2}:"
                                              "[0-9]{2} node [12] (start|added|end) .*"));
    const std::string author = " added author=\"Caller ";
    const auto at = line.find(author);
    if (at != std::string::npos) {
      EXPECT_THAT(line, ::testing::EndsWith(" from the node's caller\""));
      ++added[line.substr(at + author.size(), 1)];
    }
  }
  EXPECT_EQ(lines, 2 * (kRounds + 2));
  EXPECT_EQ(added["1"], kRounds);
  EXPECT_EQ(added["2"], kRounds);
}

}  // namespace
