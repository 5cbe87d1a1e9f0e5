// Throughput of the local screen emulator on real ANSI screens with AVATAR
// commands mixed in, next to libvterm on the same screens (as UTF-8) when it
// is available, and a bare byte loop as the ceiling. At the end it prints how
// many times faster LocalScreen gets through the screens than libvterm, and
// the same from rounds that alternate the two (the figure held against the
// target).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "door/local_screen.h"
#include "platform/cp437.h"
#include "platform/text_screen.h"

#ifdef QW_HAVE_VTERM
#include <vterm.h>
#endif

namespace {

constexpr size_t kTargetBytes = 4 << 20;
// Both emulators get the stream in pieces of this size, as a terminal reads
// it. (libvterm 0.1.4 also crashes when handed megabytes in one call.)
constexpr size_t kPiece = 4096;

// Bytes below 128 stay as they are (libvterm acts on the control bytes);
// the upper half becomes the glyphs the sysop's console draws.
std::string to_utf8(const std::string& cp437) {
  std::string out;
  out.reserve(cp437.size() * 2);
  for (unsigned char b : cp437) {
    if (b < 0x80)
      out.push_back(static_cast<char>(b));
    else
      out.append(qw::cp437_utf8(b));
  }
  return out;
}

// The screens of the corpus, each cut at its Ctrl-Z (the SAUCE record).
std::vector<std::string> load_screens() {
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(QW_ANSI_CORPUS))
    if (entry.path().extension() == ".ans") paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> screens;
  for (const auto& path : paths) {
    std::ifstream in(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    screens.push_back(data.substr(0, data.find('\x1a')));
  }
  return screens;
}

struct Streams {
  std::string local;  // CP437 with AVATAR commands
  std::string vterm;  // the same screens without them, as UTF-8
};

// An AVATAR group after every 32nd line end: colour, a jump, a character
// repeat. Put at line ends so no ANSI sequence is cut.
std::string with_avatar(const std::string& screen, unsigned& seed) {
  std::string out;
  out.reserve(screen.size() + screen.size() / 256);
  int lines = 0;
  for (char c : screen) {
    out.push_back(c);
    if (c != '\n' || ++lines % 32 != 0) continue;
    seed = seed * 1103515245 + 12345;
    const auto r = [&](int n) { return static_cast<char>((seed >> 8) % n); };
    const char group[] = {22,
                          1,
                          static_cast<char>(1 + r(126)),
                          22,
                          8,
                          static_cast<char>(1 + r(23)),
                          static_cast<char>(1 + r(80)),
                          25,
                          static_cast<char>(0xC4),
                          static_cast<char>(1 + r(60)),
                          '\r',
                          '\n'};
    out.append(group, sizeof group);
  }
  return out;
}

const Streams& streams() {
  static const Streams s = [] {
    const std::vector<std::string> screens = load_screens();
    std::string ansi, local;
    unsigned seed = 1;
    while (local.size() < kTargetBytes && !screens.empty()) {
      for (const std::string& screen : screens) {
        ansi += screen;
        local += with_avatar(screen, seed);
      }
    }
    return Streams{local, to_utf8(ansi)};
  }();
  return s;
}

void BM_LocalScreen(benchmark::State& state) {
  const std::string& text = streams().local;
  qw::TextScreen screen;
  qw::LocalScreen local(screen);
  const std::string_view all(text);
  for (auto _ : state) {
    for (size_t i = 0; i < all.size(); i += kPiece) local.put_text(all.substr(i, kPiece));
    benchmark::DoNotOptimize(screen.at(1, 1));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LocalScreen)->Unit(benchmark::kMillisecond);

#ifdef QW_HAVE_VTERM
void BM_Libvterm(benchmark::State& state) {
  const std::string& text = streams().vterm;
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* vscreen = vterm_obtain_screen(vt);
  vterm_screen_reset(vscreen, 1);
  for (auto _ : state) {
    for (size_t i = 0; i < text.size(); i += kPiece)
      vterm_input_write(vt, text.data() + i, std::min(kPiece, text.size() - i));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  vterm_free(vt);
}
BENCHMARK(BM_Libvterm)->Unit(benchmark::kMillisecond);
#endif

// What merely touching every byte costs.
void BM_ByteLoop(benchmark::State& state) {
  const std::string& text = streams().local;
  for (auto _ : state) {
    unsigned sum = 0;
    for (unsigned char b : text) {
      sum = sum * 31 + b;
      benchmark::DoNotOptimize(sum);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ByteLoop)->Unit(benchmark::kMillisecond);

// Keeps the time per pass of each benchmark for the comparison at the end.
class Reporter : public benchmark::ConsoleReporter {
 public:
  Reporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (!run.error_occurred && run.iterations > 0)
        seconds_per_pass[run.benchmark_name()] = run.real_accumulated_time / run.iterations;
  }
  std::map<std::string, double> seconds_per_pass;
};

#ifdef QW_HAVE_VTERM
double seconds_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The figure held against the target: one pass of each emulator a round,
// the order alternating, and the median of the per-round ratios, so that
// the machine's other work falls on both alike.
void interleaved_ratio(int rounds) {
  const Streams& s = streams();
  qw::TextScreen screen;
  qw::LocalScreen local(screen);
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* vscreen = vterm_obtain_screen(vt);
  vterm_screen_reset(vscreen, 1);
  const auto pass_local = [&] {
    const double t0 = seconds_now();
    const std::string_view all(s.local);
    for (size_t i = 0; i < all.size(); i += kPiece) local.put_text(all.substr(i, kPiece));
    benchmark::DoNotOptimize(screen.at(1, 1));
    return seconds_now() - t0;
  };
  const auto pass_vterm = [&] {
    const double t0 = seconds_now();
    for (size_t i = 0; i < s.vterm.size(); i += kPiece)
      vterm_input_write(vt, s.vterm.data() + i, std::min(kPiece, s.vterm.size() - i));
    benchmark::ClobberMemory();
    return seconds_now() - t0;
  };
  std::vector<double> ratios;
  for (int round = 0; round < rounds; ++round) {
    double l = 0, v = 0;
    if (round % 2 == 0) {
      l = pass_local();
      v = pass_vterm();
    } else {
      v = pass_vterm();
      l = pass_local();
    }
    ratios.push_back(v / l);
  }
  vterm_free(vt);
  std::sort(ratios.begin(), ratios.end());
  auto at = [&](double q) {
    return ratios[static_cast<size_t>(q * static_cast<double>(ratios.size() - 1) + 0.5)];
  };
  std::printf(
      "LocalScreen / libvterm, %d rounds alternated: median %.1fx, p10-p90 %.1f-%.1fx"
      " (target >= 10x)\n",
      rounds, at(0.5), at(0.1), at(0.9));
}
#endif

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const Streams& s = streams();
  std::printf("stream: %.1f MB for LocalScreen, %.1f MB as UTF-8 for libvterm\n",
              s.local.size() / 1e6, s.vterm.size() / 1e6);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto& t = reporter.seconds_per_pass;
  if (t.count("BM_LocalScreen")) {
    const double local_mbs = s.local.size() / t.at("BM_LocalScreen") / 1e6;
    std::printf("LocalScreen: %.0f MB/s (MB = 10^6 bytes)\n", local_mbs);
    if (t.count("BM_Libvterm")) {
      const double vterm_mbs = s.vterm.size() / t.at("BM_Libvterm") / 1e6;
      std::printf("libvterm:    %.0f MB/s (UTF-8 bytes)\n", vterm_mbs);
      std::printf("LocalScreen gets through the same screens %.1fx faster than libvterm\n",
                  t.at("BM_Libvterm") / t.at("BM_LocalScreen"));
    } else {
      std::printf("libvterm not built in: no comparison\n");
    }
  }
#ifdef QW_HAVE_VTERM
  interleaved_ratio(20);
#endif
  return 0;
}
