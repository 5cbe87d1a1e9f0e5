// The built door run as a BBS or a sysop runs it: on a pseudo-terminal as
// its standard input and output (and controlling terminal), in a directory
// of its own.
#pragma once

#include <fcntl.h>
#include <poll.h>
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
#include <utility>
#include <vector>

#include "door_binary.h"
#include "pty_launch.h"
#include "temp_dir.h"
#include "test_pty.h"

namespace qw::testing {

namespace fs = std::filesystem;

struct DoorRun {
  int master = -1;
  pid_t pid = -1;
  std::string output;
  qw::TempDir scratch{"qw-e2e"};
  fs::path dir = scratch.path();

  using Env = PtyEnv;
  // `stderr_path`: a file for the door's standard error instead of the
  // pseudo-terminal, as a BBS that keeps the door's errors would give it.
  // `in_child`: run in the door's process before it starts (PtyLaunch).
  explicit DoorRun(const std::vector<std::string>& args, bool with_config = true,
                   const std::function<void(const fs::path&)>& prepare = {}, const Env& env = {},
                   const std::string& stderr_path = {},
                   const std::function<void()>& in_child = {}) {
    if (with_config) {
      std::ofstream cfg(dir / "QUIPWALL.CFG", std::ios::binary);
      cfg << "cfg\r\nSysop\r\nName\r\nx\r\nWALL\r\n10\r\nName\r\n";
    }
    if (prepare) prepare(dir);
    std::vector<std::string> argv{door_binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    pid = launch_on_pty(
        {.dir = dir, .argv = argv, .env = env, .stderr_path = stderr_path, .in_child = in_child},
        master);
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
    return read_fd_until(master, output, text, ms);
  }
  // The caller hangs up: the far end of the line goes away.
  void hang_up() {
    close(master);
    master = -1;
  }
  void type(const std::string& bytes) {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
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

// DOOR.SYS as Linux BBS software writes it for a remote caller on port 1 in
// ANSI: LF line ends.
inline void write_remote_door_sys(const fs::path& dir) {
  std::ofstream drop(dir / "DOOR.SYS", std::ios::binary);
  drop << "COM1:\n38400\n8\n1\n38400\nY\nY\nY\nY\nCALLER ONE\nSomewhere\n";
  for (int i = 12; i <= 18; ++i) drop << "\n";
  drop << "30\nGR\n";
}

// The wall file as it stands, "" when there is none.
inline std::string wall_of(const fs::path& dir) {
  std::ifstream in(dir / "QUIPWALL.DAT", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

}  // namespace qw::testing
