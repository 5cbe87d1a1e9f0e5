// The caller's side of a remote session, measured on the built door as a BBS
// starts it: the line on a pseudo-terminal as its standard input and output.
//  (1) a 1 MB ANSI screen shown to the caller, beside cat of the same file
//      into the same kind of line (target: the door at 0.8 of cat or more);
//  (2) echo latency, a key written by the caller to its echo read back
//      (target: median under 0.2 ms);
//  (3) a session idle at the menu: CPU and wake-ups a second over 10 s
//      (targets: under 0.02% of a core, under 2 wake-ups a second).
//
//   line_bench [idle seconds, default 10] [echo samples, default 400]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ansi_corpus.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

double now_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

void make_raw(int fd) {
  termios t{};
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
}

// A child on a fresh pseudo-terminal as its standard input and output and
// controlling terminal, as BBS software starts a door.
struct OnPty {
  int master = -1;
  pid_t pid = -1;

  OnPty(const fs::path& dir, const std::vector<std::string>& argv) {
    int slave = -1;
    winsize size{25, 80, 0, 0};
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return;
    pid = fork();
    if (pid == 0) {
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, 0);
      dup2(slave, 1);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      if (chdir(dir.c_str()) != 0) _exit(99);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(98);
    }
    close(slave);
  }
  ~OnPty() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (master >= 0) close(master);
  }
  // Reads until `text` is among the last bytes read; returns all bytes read.
  // The first read's time and size are kept: rates are taken from the first
  // byte on, so that neither a program's start nor the door's own start of a
  // display counts against it.
  size_t read_until(const std::string& text, double seconds = 20) {
    std::string tail;
    size_t total = 0;
    char buf[65536];
    const double end = now_seconds() + seconds;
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
      total_read = total;
      tail.append(buf, static_cast<size_t>(n));
      if (tail.find(text) != std::string::npos) return total;
      if (tail.size() > 4096) tail.erase(0, tail.size() - 4096);
    }
    return 0;
  }
  // The rate of what read_until() read after its first read.
  double rate_since_first(size_t total) const {
    return static_cast<double>(total - first_bytes) / (now_seconds() - first_at);
  }
  double first_at = 0;
  size_t first_bytes = 0;
  size_t total_read = 0;

  void type(const std::string& bytes) {
    if (write(master, bytes.data(), bytes.size()) < 0) std::perror("write");
  }
};

struct Scratch {
  qw::TempDir temp{"qw-line-bench"};
  fs::path dir = temp.path();
  Scratch() {
    std::ofstream(dir / "QUIPWALL.CFG", std::ios::binary)
        << "cfg\r\nSysop\r\nName\r\nx\r\nWALL\r\n10\r\nName\r\n";
    std::ofstream drop(dir / "DOOR.SYS", std::ios::binary);
    drop << "COM1:\n38400\n8\n1\n38400\nY\nY\nY\nY\nBENCH CALLER\nHere\n";
    for (int i = 12; i <= 18; ++i) drop << "\n";
    drop << "120\nGR\n";
  }
};

// utime + stime in clock ticks, and context switches, of a process.
struct Usage {
  double cpu_seconds = 0;
  long switches = 0;
};
Usage usage_of(pid_t pid) {
  Usage u;
  const std::string stat = read_whole("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stod(field);
  u.cpu_seconds = ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
  // The scheduler's own count, in nanoseconds, where the kernel keeps it.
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

const char kMenu[] = "What would you like to do?";

void show_a_big_screen() {
  constexpr size_t kSize = 1 << 20;
  const std::string art = qw::bench::ansi_art(kSize);
  Scratch scratch;
  std::ofstream(scratch.dir / "ART.ANS", std::ios::binary) << art;

  // Best of five runs each: the machine's other work only ever slows a run.
  double cat_rate = 0, door_rate = 0;
  bool whole = true;
  for (int round = 0; round < 5; ++round) {
    // cat of the file into a raw pseudo-terminal, read as fast as it comes.
    // The file has no "Press any key" in it: cat's whole output is read.
    OnPty cat(scratch.dir, {"sh", "-c", "stty raw -echo; exec cat ART.ANS"});
    cat.read_until("\x01never\x02", 10);  // until cat has ended
    cat_rate = std::max(cat_rate, cat.rate_since_first(cat.total_read));
  }
  for (int round = 0; round < 5; ++round) {
    OnPty door(scratch.dir, {QW_BINARY, "DOOR.SYS"});
    if (door.read_until(kMenu) == 0) {
      std::printf("the door never showed its menu\n");
      return;
    }
    // Put in place after start-up, which rebuilds the wall's own screens.
    fs::copy_file(scratch.dir / "ART.ANS", scratch.dir / "WALL.ANS",
                  fs::copy_options::overwrite_existing);
    const Usage cpu0 = usage_of(door.pid);
    const double start = now_seconds();
    door.type("r");
    door.first_bytes = door.total_read = 0;
    const size_t got = door.read_until("Press any key to Continue", 60);
    const double rate = door.rate_since_first(got);
    const Usage cpu1 = usage_of(door.pid);
    if (getenv("QW_BENCH_VERBOSE"))
      std::printf("  door cpu %.3f s over %.3f s\n", cpu1.cpu_seconds - cpu0.cpu_seconds,
                  now_seconds() - start);
    whole = whole && got >= kSize;
    door_rate = std::max(door_rate, rate);
  }
  std::printf(
      "1 MB ANSI screen to the caller over a pty (best of 5): door %.1f MB/s, cat %.1f MB/s\n",
      door_rate / 1e6, cat_rate / 1e6);
  std::printf("  door / cat = %.2f (target >= 0.80)%s\n", door_rate / cat_rate,
              whole ? "" : "  [the screen did not arrive whole]");
}

void echo_and_idle(double idle_seconds, int samples) {
  Scratch scratch;
  OnPty door(scratch.dir, {QW_BINARY, "DOOR.SYS"});
  if (door.read_until(kMenu) == 0) {
    std::printf("the door never showed its menu\n");
    return;
  }
  // Idle at the menu.
  usleep(500'000);
  const Usage before = usage_of(door.pid);
  const double start = now_seconds();
  usleep(static_cast<useconds_t>(idle_seconds * 1e6));
  const Usage after = usage_of(door.pid);
  const double wall = now_seconds() - start;
  const double cpu = after.cpu_seconds - before.cpu_seconds;
  std::printf("remote session idle at the menu for %.1f s\n", wall);
  std::printf("  wake-ups %.2f a second (target < 2)\n",
              static_cast<double>(after.switches - before.switches) / wall);
  std::printf("  CPU %.4f%% of one core, %.1f ms in all (target < 0.02%%)\n", 100.0 * cpu / wall,
              cpu * 1000.0);

  // Echo: at the line entry, a letter and a backspace, each echoed at once.
  door.type("e");
  if (door.read_until("Enter your Line") == 0) return;
  std::vector<double> latency_ms;
  char buf[64];
  for (int i = 0; i < samples; ++i) {
    const bool letter = i % 2 == 0;
    const double t0 = now_seconds();
    door.type(letter ? "a" : "\b");
    pollfd p{door.master, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0 || read(door.master, buf, sizeof buf) <= 0) break;
    latency_ms.push_back((now_seconds() - t0) * 1000.0);
    usleep(2000);
    while (poll(&p, 1, 0) > 0 && read(door.master, buf, sizeof buf) > 0) {
    }
  }
  if (latency_ms.empty()) return;
  std::sort(latency_ms.begin(), latency_ms.end());
  auto at = [&](double q) { return latency_ms[static_cast<size_t>(q * (latency_ms.size() - 1))]; };
  std::printf("echo latency, key written by the caller -> echo read back (%zu samples)\n",
              latency_ms.size());
  std::printf("  median %.3f ms (target < 0.2 ms), p99 %.3f ms\n", at(0.5), at(0.99));
}

}  // namespace

int main(int argc, char** argv) {
  const double idle_seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  const int samples = argc > 2 ? std::atoi(argv[2]) : 400;
  signal(SIGPIPE, SIG_IGN);
  show_a_big_screen();
  echo_and_idle(idle_seconds, samples);
  return 0;
}
