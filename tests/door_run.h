// The built door run as a BBS or a sysop runs it: on a pseudo-terminal as
// its standard input and output (and controlling terminal), in a directory
// of its own.
#pragma once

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
#include <utility>
#include <vector>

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

  using Env = std::vector<std::pair<std::string, std::string>>;
  // `stderr_path`: a file for the door's standard error instead of the
  // pseudo-terminal, as a BBS that keeps the door's errors would give it.
  explicit DoorRun(const std::vector<std::string>& args, bool with_config = true,
                   const std::function<void(const fs::path&)>& prepare = {}, const Env& env = {},
                   const std::string& stderr_path = {}) {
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
      if (!stderr_path.empty()) {
        const int err = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err < 0 || dup2(err, 2) != 2) _exit(97);
      }
      std::vector<char*> argv{const_cast<char*>(QW_BINARY)};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      setenv("TERM", "xterm", 1);
      for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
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
