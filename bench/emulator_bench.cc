// Throughput of the local screen emulator on real ANSI screens with AVATAR
// commands mixed in, next to libvterm on the same screens (as UTF-8) when it
// is available, and a bare byte loop as the ceiling. Both emulators are fed
// two ways: in the 12-byte pieces a display is made of, where every piece
// pays the emulator's entry and a sequence is often cut between two pieces,
// and in the 4 KB runs the door feeds a display in (one write to the line
// each). The figures held against the target come from rounds in which the
// four kinds rotate: the median of the per-round ratios, libvterm's time
// over LocalScreen's, fed the same way.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

#include "figures.h"

#ifdef QW_HAVE_VTERM
#include <vterm.h>
#endif

namespace {

constexpr size_t kTargetBytes = 4 << 20;
// A display's pieces, and the runs the door feeds (libvterm 0.1.4 also
// crashes when handed megabytes in one call).
constexpr size_t kDisplayPiece = 12;
constexpr size_t kWriteRun = 4096;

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

void feed_local(qw::LocalScreen& local, std::string_view all, size_t piece) {
  for (size_t i = 0; i < all.size(); i += piece) local.put_text(all.substr(i, piece));
  benchmark::DoNotOptimize(local.screen().at(1, 1));
  benchmark::ClobberMemory();
}

void BM_LocalScreen(benchmark::State& state) {
  const std::string& text = streams().local;
  qw::TextScreen screen;
  qw::LocalScreen local(screen);
  for (auto _ : state) feed_local(local, text, static_cast<size_t>(state.range(0)));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LocalScreen)->Arg(kDisplayPiece)->Arg(kWriteRun)->Unit(benchmark::kMillisecond);

#ifdef QW_HAVE_VTERM
VTerm* new_vterm() {
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* vscreen = vterm_obtain_screen(vt);
  vterm_screen_reset(vscreen, 1);
  return vt;
}

void feed_vterm(VTerm* vt, const std::string& text, size_t piece) {
  for (size_t i = 0; i < text.size(); i += piece)
    vterm_input_write(vt, text.data() + i, std::min(piece, text.size() - i));
  benchmark::ClobberMemory();
}

void BM_Libvterm(benchmark::State& state) {
  const std::string& text = streams().vterm;
  VTerm* vt = new_vterm();
  for (auto _ : state) feed_vterm(vt, text, static_cast<size_t>(state.range(0)));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  vterm_free(vt);
}
BENCHMARK(BM_Libvterm)->Arg(kDisplayPiece)->Arg(kWriteRun)->Unit(benchmark::kMillisecond);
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

// The figures held against the target: one pass of each of the four kinds a
// round, their order rotated round by round so that the machine's other
// work falls on all alike, and the median of the per-round ratios.
void rotated_ratios(int rounds) {
  const Streams& s = streams();
  qw::TextScreen screen;
  qw::LocalScreen local(screen);
  VTerm* vt = new_vterm();
  struct Kind {
    bool vterm;
    size_t piece;
  };
  const Kind kinds[] = {
      {false, kDisplayPiece}, {true, kDisplayPiece}, {false, kWriteRun}, {true, kWriteRun}};
  constexpr int kKinds = 4;
  const double load = qw::bench::load_average();
  std::vector<double> in_pieces, in_runs;
  for (int round = 0; round < rounds; ++round) {
    double seconds[kKinds] = {};
    for (int i = 0; i < kKinds; ++i) {
      const int k = (round + i) % kKinds;
      const double t0 = seconds_now();
      if (kinds[k].vterm)
        feed_vterm(vt, s.vterm, kinds[k].piece);
      else
        feed_local(local, s.local, kinds[k].piece);
      seconds[k] = seconds_now() - t0;
    }
    in_pieces.push_back(seconds[1] / seconds[0]);
    in_runs.push_back(seconds[3] / seconds[2]);
  }
  vterm_free(vt);
  qw::bench::print_series(
      "LocalScreen / libvterm, the same screens fed the same way, the four kinds rotated", rounds,
      load);
  qw::bench::print_spread("in 12-byte pieces (a display's)", in_pieces, "(target >= 10x)", "%.1fx");
  qw::bench::print_spread("in 4 KB runs (as the door feeds)", in_runs, "(target >= 10x)", "%.1fx");
}
#endif

}  // namespace

//   emulator_bench [benchmark flags] [rounds, default 30]
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc > 2) return benchmark::ReportUnrecognizedArguments(argc, argv) ? 1 : 0;
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  const Streams& s = streams();
  std::printf("stream: %.1f MB for LocalScreen, %.1f MB as UTF-8 for libvterm\n",
              s.local.size() / 1e6, s.vterm.size() / 1e6);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto& t = reporter.seconds_per_pass;
  for (const char* piece : {"12", "4096"}) {
    const std::string local_name = std::string("BM_LocalScreen/") + piece;
    const std::string vterm_name = std::string("BM_Libvterm/") + piece;
    if (!t.count(local_name)) continue;
    std::printf("in pieces of %s bytes: LocalScreen %.0f MB/s (MB = 10^6 bytes)", piece,
                s.local.size() / t.at(local_name) / 1e6);
    if (t.count(vterm_name))
      std::printf(", libvterm %.0f MB/s (UTF-8 bytes)", s.vterm.size() / t.at(vterm_name) / 1e6);
    std::printf("\n");
  }
#ifdef QW_HAVE_VTERM
  rotated_ratios(rounds);
#else
  std::printf("libvterm not built in: no comparison\n");
#endif
  return 0;
}
