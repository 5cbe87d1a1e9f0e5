// How the door waits: CPU used while idling in the wait loop, and how soon a
// key typed on the sysop's terminal is seen. Runs over a pty pair, so the
// keyboard has a real descriptor to poll.
//
//   idle_bench [seconds of idling, default 10] [latency samples, default 200]
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_keyboard.h"
#include "platform/posix/posix_waiter.h"

namespace {

double now_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// utime + stime of this process from /proc/self/stat, in seconds.
double cpu_seconds_from_proc() {
  std::ifstream in("/proc/self/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name may hold blanks; the fields after it start past ')'.
  std::istringstream fields(all.substr(all.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stod(field);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double cpu_seconds_from_rusage() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const double idle_seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  const int samples = argc > 2 ? std::atoi(argv[2]) : 200;

  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    std::perror("openpty");
    return 1;
  }
  // The settings PosixTerminal gives the sysop's terminal.
  termios raw{};
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(slave, TCSANOW, &raw);

  qw::PosixClock clock;
  qw::PosixKeyboard keyboard(slave);
  qw::PosixWaiter waiter(clock, &keyboard);

  // (a) The door's idle loop: wait, then look for a key, as wait_for_key does.
  const double proc0 = cpu_seconds_from_proc(), ru0 = cpu_seconds_from_rusage();
  const double start = now_seconds();
  long wakeups = 0;
  while (now_seconds() - start < idle_seconds) {
    waiter.wait_for_input_or_tick();
    benchmark::DoNotOptimize(keyboard.key_waiting());
    ++wakeups;
  }
  const double wall = now_seconds() - start;
  const double proc_cpu = cpu_seconds_from_proc() - proc0;
  const double ru_cpu = cpu_seconds_from_rusage() - ru0;

  std::printf("idle wait loop over %.1f s (%ld wake-ups, %.1f a second; ticks are 18.2 a second)\n",
              wall, wakeups, static_cast<double>(wakeups) / wall);
  std::printf("  CPU from /proc/self/stat: %.3f s = %.3f%% of one core (target < 1%%)\n", proc_cpu,
              100.0 * proc_cpu / wall);
  std::printf("  CPU from getrusage:       %.4f s = %.4f%% of one core\n", ru_cpu,
              100.0 * ru_cpu / wall);

  // (b) Latency: a byte written to the master at a random moment, until the
  // loop has read it as a key.
  std::atomic<double> written_at{0};
  std::atomic<bool> taken{true};
  std::atomic<bool> stop{false};
  std::thread typist([&] {
    std::mt19937 rng(42);
    while (!stop) {
      if (!taken) {
        usleep(200);
        continue;
      }
      usleep(5000 + rng() % 25000);  // anywhere within a tick or two
      taken = false;
      written_at = now_seconds();
      if (write(master, "k", 1) != 1) break;
    }
  });
  std::vector<double> latency_ms;
  while (static_cast<int>(latency_ms.size()) < samples) {
    waiter.wait_for_input_or_tick();
    if (auto key = keyboard.read_key()) {
      latency_ms.push_back((now_seconds() - written_at.load()) * 1000.0);
      taken = true;
    }
  }
  stop = true;
  typist.join();
  std::sort(latency_ms.begin(), latency_ms.end());
  auto at = [&](double q) { return latency_ms[static_cast<size_t>(q * (latency_ms.size() - 1))]; };
  std::printf(
      "key latency, byte written to the pty master -> key read in the wait loop (%d samples)\n",
      samples);
  std::printf("  median %.3f ms (target < 1 ms), p90 %.3f ms, max %.3f ms\n", at(0.5), at(0.9),
              latency_ms.back());

  close(master);
  close(slave);
  return 0;
}
