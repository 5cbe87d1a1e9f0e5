// The door's own work on a screen it shows a caller, without the caller's
// line: every 12-byte piece is sent (to /dev/null here), mirrored on the
// local screen, and followed by the session clock's turn and a key poll.
// This is the part of line_bench's screen figure that the door controls.
#include <fcntl.h>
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
#include "platform/posix/posix_line.h"
#include "door/door.h"
#include "door/door_session.h"

#include "ansi_corpus.h"

namespace {

namespace fs = std::filesystem;

void BM_ShowScreenToACaller(benchmark::State& state) {
  const std::string art = qw::bench::ansi_art(1 << 20);
  qw::FakePlatform fake;
  fake.files.write_file("ART.ANS", art);
  qw::PosixClock clock;         // the real clock: the door reads it after every piece
  qw::HeadlessConsole console;  // a remote session's: nothing drawn
  qw::Platform platform{clock, fake.waiter, fake.keyboard, console, fake.files, fake.shell};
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
  for (auto _ : state) qw::show_file(door, "ART.ANS", 1);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(art.size()));
  close(null);
  close(keys[0]);
  close(keys[1]);
}
BENCHMARK(BM_ShowScreenToACaller)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
