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
#include <string>

#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct DoorRun {
  int master = -1;
  pid_t pid = -1;
  std::string output;
  qw::TempDir scratch{"qw-e2e"};
  fs::path dir = scratch.path();

  explicit DoorRun(const std::vector<std::string>& args, bool with_config = true,
                   const std::function<void(const fs::path&)>& prepare = {}) {
    if (with_config) {
      std::ofstream cfg(dir / "QUIPWALL.CFG", std::ios::binary);
      cfg << "cfg\r\nSysop\r\nName\r\nx\r\nWALL\r\n10\r\nName\r\n";
    }
    if (prepare) prepare(dir);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(99);
      std::vector<char*> argv{const_cast<char*>(QW_BINARY)};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      setenv("TERM", "xterm", 1);
      execv(QW_BINARY, argv.data());
      _exit(98);
    }
  }
  ~DoorRun() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (master >= 0) close(master);
  }

  // Reads until `text` has appeared (true) or the deadline passes.
  bool read_until(const std::string& text, int ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (output.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
      if (left <= 0) return false;
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buf[4096];
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) return output.find(text) != std::string::npos;
      output.append(buf, static_cast<size_t>(n));
    }
    return true;
  }
  void type(const std::string& bytes) { ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  // The exit code, or -1 when the door did not end in time.
  int wait_exit(int ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      read_until("\x01\x02never", 10);
      usleep(10000);
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        read_until("\x01\x02never", 50);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    }
    return -1;
  }
};

TEST(EndToEnd, LocalSessionShowsStatusLinesAndAltXRestoresTheTerminal) {
  DoorRun door({});
  ASSERT_TRUE(door.read_until("QuipWall v.1")) << door.output;
  ASSERT_TRUE(door.read_until("Local Mode")) << door.output;
  ASSERT_TRUE(door.read_until("What would you like to do?")) << door.output;
  door.type("\x1bx");
  EXPECT_EQ(door.wait_exit(), 0);
  // The terminal was handed back: main screen again, cursor shown, autowrap on.
  const std::string tail = door.output.substr(door.output.size() > 200 ? door.output.size() - 200 : 0);
  EXPECT_NE(tail.find("\x1b[?1049l"), std::string::npos) << tail;
  EXPECT_NE(tail.find("\x1b[?25h"), std::string::npos);
  EXPECT_NE(tail.find("\x1b[?7h"), std::string::npos);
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

TEST(EndToEnd, MissingDropFileIsFatalAndTouchesNothing) {
  DoorRun door({"/no/such/door.sys"});
  ASSERT_TRUE(door.read_until("ERROR: /NO/SUCH/DOOR.SYS not found or BBS type not recognized")) << door.output;
  EXPECT_EQ(door.wait_exit(), 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(door.dir), fs::directory_iterator{}), 1) << "only the config";
}

TEST(EndToEnd, MissingConfigurationIsReadableAfterTheExit) {
  DoorRun door({}, /*with_config=*/false);
  EXPECT_EQ(door.wait_exit(), 0);
  const auto restored = door.output.rfind("\x1b[?1049l");
  ASSERT_NE(restored, std::string::npos) << door.output;
  EXPECT_NE(door.output.find("QUIPWALL.CFG", restored), std::string::npos) << door.output.substr(restored);
  EXPECT_EQ(std::distance(fs::directory_iterator(door.dir), fs::directory_iterator{}), 0);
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
