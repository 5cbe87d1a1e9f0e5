// One line added to a full wall (18 records) and both screens written, in a
// temporary directory on the real file system: the door's way (direct file
// operations under the wall's lock, the wall replaced by rename after a
// flush to disk) beside the way of copying through a command interpreter,
// one shell per copy, with no lock and no flush.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "door/text.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_files.h"
#include "temp_dir.h"
#include "wall/wall_file.h"

namespace qw {
namespace {

constexpr int kFullWall = 18;
constexpr std::string_view kText = "A line of fifty-six characters or so, the longest allowed";

class TempWall {
 public:
  TempWall() {
    std::string wall;
    for (int i = 0; i < kFullWall; ++i)
      wall += new_record_line("05-17-1994", "John Smith", 9 + i % 7, kText);
    files.write_file(dir + "/QUIPWALL.DAT", wall);
  }
  TempDir scratch{"qw-bench"};
  std::string dir = scratch.path();
  PosixFileSystem files;
};

WallSettings full_wall_settings(const std::string& dir) {
  return WallSettings{.port_text = "0",
                      .display_base_name = "WALL",
                      .name_option = "Name",
                      .caller_name = "John Smith",
                      .sysop_name = "Sysop Name",
                      .max_lines = kFullWall,
                      .directory = dir};
}

void BM_AddLineToFullWall(benchmark::State& state) {
  TempWall t;
  PosixClock clock;
  WallFiles wall(t.files, clock, full_wall_settings(t.dir));
  for (auto _ : state) {
    if (wall.add_wall_line(kText, 12) != StatusCode::ok) {
      state.SkipWithError("the line was not added");
      break;
    }
  }
}
BENCHMARK(BM_AddLineToFullWall)->Unit(benchmark::kMicrosecond);

bool shell(const std::string& dir, const std::string& command) {
  return system(("cd '" + dir + "' && " + command).c_str()) == 0;
}

// The same change with the three copies (in, trim, back) made by shell
// commands; the records are rewritten in between as the door does it. The
// interpreter runs of the old "ECHO OFF" and "CLS" lines are left out, which
// flatters this way by half.
void BM_AddLineThroughShell(benchmark::State& state) {
  TempWall t;
  PosixClock clock;
  FileSystem& files = t.files;
  const std::string a = t.dir + "/QUIPWALL.A0", b = t.dir + "/QUIPWALL.B0";
  for (auto _ : state) {
    bool ok =
        shell(t.dir, "cp QUIPWALL.DAT QUIPWALL.A0") && shell(t.dir, "cp QUIPWALL.A0 QUIPWALL.B0");
    const std::vector<std::string> lines = split_lines(files.read_file(a).value_or(""));
    std::string work;
    for (size_t i = 1; i < lines.size(); ++i)
      work += rewritten_record_line(parse_wall_record(lines[i]));
    ok = ok && files.write_file(b, work) && files.remove_file(a) && files.rename_file(b, a);
    work += new_record_line(clock.date_text(), "John Smith", 12, kText);
    const WallScreens screens = render_wall_screens(split_lines(work), true);
    ok = ok && files.write_file(a, work) && files.write_file(t.dir + "/WALL.ANS", screens.ansi) &&
         files.write_file(t.dir + "/WALL.ASC", screens.plain) &&
         shell(t.dir, "cp QUIPWALL.A0 QUIPWALL.DAT") && files.remove_file(a);
    if (!ok) {
      state.SkipWithError("a copy failed");
      break;
    }
  }
}
BENCHMARK(BM_AddLineThroughShell)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qw

BENCHMARK_MAIN();
