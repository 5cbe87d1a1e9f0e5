// The door's own work on a screen it shows a caller, without the caller's
// pseudo-terminal: the screen goes out as the display sends it (to
// /dev/null here), one write of the line at a time, each mirrored on the
// local screen and followed by the session clock's turn and a look for keys,
// the file read as the door reads it, from the disk through its own file
// system (from the page cache, after the first round).
// This is the part of line_bench's CPU figure that the door controls; the
// rest is the kernel's work on the pseudo-terminal, which cat pays too. The
// figure: the thread's CPU per MB over 30 rounds, from the scheduler's
// account (CLOCK_THREAD_CPUTIME_ID), with the kernel's split of it.
#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "startup/init_door_io.h"
#include "display/file_display.h"
#include "platform/fake/fake_platform.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_console.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/posix_line.h"
#include "door/door.h"
#include "door/door_session.h"

#include "ansi_corpus.h"
#include "figures.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double seconds_of(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

// The figure held against the target, once the benchmark has run.
void rounds_of(qw::Door& door, const std::string& file, size_t bytes) {
  static bool done = false;
  if (done) return;
  done = true;
  constexpr int kRounds = 30;
  const double load = qw::bench::load_average();
  std::vector<double> ms_per_mb;
  rusage before{}, after{};
  getrusage(RUSAGE_THREAD, &before);
  for (int round = 0; round < kRounds; ++round) {
    const double t0 = thread_cpu_seconds();
    qw::show_file(door, file, 1);
    ms_per_mb.push_back((thread_cpu_seconds() - t0) * 1000.0 / (static_cast<double>(bytes) / 1e6));
  }
  getrusage(RUSAGE_THREAD, &after);
  const double user = seconds_of(after.ru_utime) - seconds_of(before.ru_utime);
  const double system = seconds_of(after.ru_stime) - seconds_of(before.ru_stime);
  qw::bench::print_series("the door's own work on a 1 MB screen, the line to /dev/null", kRounds,
                          load);
  qw::bench::print_spread("door CPU, ms per MB", ms_per_mb,
                          "(part of line_bench's; target there <= 6)");
  if (user + system > 0)
    std::printf("  %.0f%% in the door's code, %.0f%% in the kernel (the kernel's split)\n",
                100.0 * user / (user + system), 100.0 * system / (user + system));
}

void BM_ShowScreenToACaller(benchmark::State& state) {
  const std::string art = qw::bench::ansi_art(1 << 20);
  qw::FakePlatform fake;
  qw::TempDir dir{"qw-display-bench"};
  const std::string file = dir.path() + "/ART.ANS";
  std::ofstream(file, std::ios::binary) << art;
  qw::PosixFileSystem files;
  qw::PosixClock clock;         // the real clock: the door reads it after every piece
  qw::HeadlessConsole console;  // a remote session's: nothing drawn
  qw::Platform platform{clock, fake.waiter, fake.keyboard, console, files, fake.shell};
  // The caller types nothing (a pipe held open) and reads everything.
  int keys[2];
  if (pipe(keys) != 0) return state.SkipWithError("pipe");
  const int null = open("/dev/null", O_WRONLY);
  qw::Door door(platform, qw::PosixLine::adopt(keys[0], null));
  qw::DoorSession session = qw::local_session();
  session.port_text = "1";
  session.terminal_text = "1";
  session.minutes_text = "600";
  int16_t mode = 0, flow = 2, irq = 0;
  qw::init_door_io(door, qw::build_door_texts(session), qw::default_door_settings(), mode, flow,
                   irq);
  for (auto _ : state) qw::show_file(door, file, 1);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(art.size()));
  if (state.thread_index() == 0) rounds_of(door, file, art.size());
  close(null);
  close(keys[0]);
  close(keys[1]);
}
BENCHMARK(BM_ShowScreenToACaller)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
