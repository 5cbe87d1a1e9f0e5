// The caller's side of a program started on a pseudo-terminal: one reader
// for every kind of program a benchmark compares (the door, cat, a program
// of one write), rates taken from the first byte read on, and the figures
// of a series of rounds.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "figures.h"
#include "pty_launch.h"
#include "temp_dir.h"

namespace qw::bench {

namespace fs = std::filesystem;

inline double now_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

inline std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A child on a fresh pseudo-terminal, read by the benchmark.
struct OnPty {
  int master = -1;
  pid_t pid = -1;
  double started_at = 0;
  double first_at = 0;  // when the first read of the last read_until returned
  size_t first_bytes = 0;
  std::string tail;  // the last bytes read

  OnPty(const fs::path& dir, const std::vector<std::string>& argv,
        const qw::testing::PtyEnv& env = {}) {
    started_at = now_seconds();
    pid = qw::testing::launch_on_pty({.dir = dir, .argv = argv, .env = env, .quiet_stderr = true},
                                     master);
  }
  // The caller hangs up, as at the end of a call: the door ends as it does
  // then (its watch socket and its log line dealt with), so the next round
  // starts as a door on a BBS does. Killed only when it does not end.
  ~OnPty() {
    if (master >= 0) close(master);
    if (pid <= 0) return;
    for (int waited_ms = 0; waited_ms < 2000; ++waited_ms) {
      if (waitpid(pid, nullptr, WNOHANG) == pid) return;
      usleep(1000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  OnPty(const OnPty&) = delete;
  OnPty& operator=(const OnPty&) = delete;

  // Reads until `text` is among the bytes read, or the far end closes
  // (end: false), or `seconds` pass; returns the bytes read.
  size_t read_until(const std::string& text, double seconds = 20, bool* found = nullptr) {
    size_t total = 0;
    first_at = 0;
    first_bytes = 0;
    tail.clear();
    static char buf[1 << 16];
    const double end = now_seconds() + seconds;
    if (found) *found = false;
    while (now_seconds() < end) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      if (total == 0) {
        first_at = now_seconds();
        first_bytes = static_cast<size_t>(n);
      }
      total += static_cast<size_t>(n);
      tail.append(buf, static_cast<size_t>(n));
      if (!text.empty() && tail.find(text) != std::string::npos) {
        if (found) *found = true;
        break;
      }
      if (tail.size() > 8192) tail.erase(0, tail.size() - 8192);
    }
    return total;
  }
  // Bytes a second after the first read of the last read_until.
  double rate_since_first(size_t total) const {
    return static_cast<double>(total - first_bytes) / (now_seconds() - first_at);
  }
  void type(const std::string& bytes) {
    if (write(master, bytes.data(), bytes.size()) < 0) std::perror("write");
  }
};

// CPU time (schedstat, in seconds; user and system apart from /proc/<pid>/stat,
// in clock ticks) and context switches of a process.
struct Usage {
  double cpu_seconds = 0;
  double user_seconds = 0, system_seconds = 0;
  long switches = 0;
};
inline Usage usage_of(pid_t pid) {
  Usage u;
  const std::string stat = read_whole("/proc/" + std::to_string(pid) + "/stat");
  if (const size_t paren = stat.rfind(')'); paren != std::string::npos) {
    std::istringstream fields(stat.substr(paren + 2));
    std::string field;
    const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) u.user_seconds = std::stod(field) / hz;
      if (i == 15) u.system_seconds = std::stod(field) / hz;
    }
  }
  std::istringstream sched(read_whole("/proc/" + std::to_string(pid) + "/schedstat"));
  double ns = 0;
  if (sched >> ns) u.cpu_seconds = ns / 1e9;
  std::istringstream status(read_whole("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
        line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
      u.switches += std::stol(line.substr(line.find(':') + 1));
  return u;
}

// The scratch directory of a remote session on COM1 with a DOOR.SYS.
struct DoorScratch {
  qw::TempDir temp{"qw-pty-bench"};
  fs::path dir = temp.path();
  DoorScratch() {
    std::ofstream(dir / "QUIPWALL.CFG", std::ios::binary)
        << "cfg\r\nSysop\r\nName\r\nx\r\nWALL\r\n10\r\nName\r\n";
    std::ofstream drop(dir / "DOOR.SYS", std::ios::binary);
    drop << "COM1:\n38400\n8\n1\n38400\nY\nY\nY\nY\nBENCH CALLER\nHere\n";
    for (int i = 12; i <= 18; ++i) drop << "\n";
    drop << "120\nGR\n";
  }
};

inline constexpr char kMenuText[] = "What would you like to do?";

// The door's own work, without the question to the caller's terminal about
// its character set (charset_bench measures that): this reader answers
// nothing, and the bytes go out as they stand.
inline const qw::testing::PtyEnv kDoorEnv = {{"QUIPWALL_CHARSET", "cp437"}};

// This benchmark's own binary, which also serves as the trivial programs it
// compares the door with (see run_helper).
inline std::string self_path() { return fs::canonical("/proc/self/exe").string(); }

// `<bench> --write-once FILE [--stay]`: puts its terminal in raw mode and
// writes the file in one write(2); with --stay it then waits to be killed,
// as a door would at its menu. Returns true when it was asked to be one.
inline bool run_helper(int argc, char** argv) {
  if (argc < 3 || std::strcmp(argv[1], "--write-once") != 0) return false;
  termios t{};
  tcgetattr(1, &t);
  cfmakeraw(&t);
  tcsetattr(1, TCSANOW, &t);
  const std::string data = read_whole(argv[2]);
  if (write(1, data.data(), data.size()) < 0) _exit(1);
  if (argc > 3) pause();
  _exit(0);
}

}  // namespace qw::bench
