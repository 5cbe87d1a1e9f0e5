// What the sysop console costs: bytes the renderer emits for a change of N
// cells against a full frame (the output should follow the change, not the
// screen), and the time of a present() that writes them to a pty.
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/posix_console.h"
#include "platform/posix/posix_terminal.h"

namespace qw {
namespace {

// A screen like the door's: a double box, lines of text in several colours,
// status lines at the bottom.
TextScreen busy_screen() {
  TextScreen s;
  for (int c = 2; c < 80; ++c) {
    s.put(1, c, 0xCD, 0x1F);
    s.put(22, c, 0xCD, 0x1F);
  }
  for (int r = 2; r < 22; ++r) {
    s.put(r, 1, 0xBA, 0x1F);
    s.put(r, 80, 0xBA, 0x1F);
    const std::string line =
        "Message " + std::to_string(r) + ": the quick brown fox jumps over the lazy dog";
    for (size_t i = 0; i < line.size(); ++i)
      s.put(r, 3 + static_cast<int>(i), static_cast<uint8_t>(line[i]),
            static_cast<uint8_t>(0x09 + r % 6));
  }
  s.put(1, 1, 0xC9, 0x1F);
  s.put(1, 80, 0xBB, 0x1F);
  s.put(22, 1, 0xC8, 0x1F);
  s.put(22, 80, 0xBC, 0x1F);
  s.blank(24, 1, 25, 80, 0x70);
  const std::string status = "Caller Name                Connected 38400          Time left: 59";
  for (size_t i = 0; i < status.size(); ++i)
    s.put(24, 2 + static_cast<int>(i), static_cast<uint8_t>(status[i]), 0x70);
  s.set_cursor(10, 20);
  return s;
}

// `base` with `cells` cells changed at scattered places, cursor moved.
TextScreen changed(const TextScreen& base, int cells, unsigned seed = 7) {
  TextScreen s = base;
  std::mt19937 rng(seed);
  std::vector<int> order(TextScreen::kRows * TextScreen::kCols);
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::shuffle(order.begin(), order.end(), rng);
  for (int i = 0; i < cells; ++i) {
    const int row = 1 + order[i] / TextScreen::kCols, col = 1 + order[i] % TextScreen::kCols;
    const Cell old = base.at(row, col);
    s.put(row, col, static_cast<uint8_t>(old.ch == 'x' ? 'y' : 'x'), old.attr);
  }
  s.set_cursor(11, 21);
  return s;
}

void BM_RenderChanged(benchmark::State& state) {
  const TextScreen base = busy_screen();
  const TextScreen next = changed(base, static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out = render_frame(base, next, false);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["changed_cells"] = static_cast<double>(state.range(0));
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RenderChanged)->Arg(0)->Arg(1)->Arg(2)->Arg(10)->Arg(100)->Arg(1000)->Arg(2000);

void BM_RenderFull(benchmark::State& state) {
  const TextScreen base = busy_screen();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out = render_frame(base, base, true);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RenderFull);

// present() on a real pty, with a thread reading the master side as a
// terminal emulator would. Alternates between two screens, so every call
// draws the same number of cells.
void BM_Present(benchmark::State& state) {
  int master = -1, slave = -1;
  char name[128];
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    state.SkipWithError("no pty");
    return;
  }
  std::atomic<bool> stop{false};
  std::atomic<long> drained{0};
  std::thread reader([&] {
    char buf[65536];
    while (!stop) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) drained += n;
      }
    }
  });
  {
    auto terminal = PosixTerminal::open(name);
    if (!terminal) {
      state.SkipWithError("cannot take the pty");
    } else {
      PosixConsole console(*terminal);
      const TextScreen a = busy_screen();
      const TextScreen b = changed(a, static_cast<int>(state.range(0)));
      console.present(a);
      bool flip = false;
      for (auto _ : state) {
        console.present(flip ? a : b);
        flip = !flip;
      }
      state.counters["changed_cells"] = static_cast<double>(state.range(0));
      state.counters["bytes"] = static_cast<double>(render_frame(a, b, false).size());
    }
  }
  stop = true;
  reader.join();
  close(master);
  close(slave);
}
BENCHMARK(BM_Present)->Arg(1)->Arg(10)->Arg(100)->Arg(2000);

}  // namespace
}  // namespace qw

BENCHMARK_MAIN();
