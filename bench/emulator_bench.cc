// Throughput of the local screen emulator on real ANSI screens with AVATAR
// commands mixed in, next to libvterm on the same screens (as UTF-8) when it
// is available, and a bare byte loop as the ceiling. At the end it prints how
// many times faster LocalScreen gets through the screens than libvterm.
#include <benchmark/benchmark.h>

#include <algorithm>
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
#include "platform/text_screen.h"

#ifdef QW_HAVE_VTERM
#include <vterm.h>
#endif

namespace {

constexpr size_t kTargetBytes = 4 << 20;
// Both emulators get the stream in pieces of this size, as a terminal reads
// it. (libvterm 0.1.4 also crashes when handed megabytes in one call.)
constexpr size_t kPiece = 4096;

// Code page 437, bytes 128-255.
constexpr char32_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

std::string to_utf8(const std::string& cp437) {
  std::string out;
  out.reserve(cp437.size() * 2);
  for (unsigned char b : cp437) {
    const char32_t c = b < 128 ? b : kCp437High[b - 128];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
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
    const char group[] = {22, 1, static_cast<char>(1 + r(126)), 22, 8, static_cast<char>(1 + r(23)),
                          static_cast<char>(1 + r(80)), 25, static_cast<char>(0xC4),
                          static_cast<char>(1 + r(60)), '\r', '\n'};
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
    benchmark::DoNotOptimize(screen.cells().data());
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
  return 0;
}
