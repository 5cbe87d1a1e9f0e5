// A line added to a full wall (18 records), durably, beside the floor of any
// durable change: a bare write of the same bytes to a new file, fsync,
// rename over the old one and fsync of the directory. The two alternate in
// the same directory, on the disk and on tmpfs, and the figure is the median
// of the per-round ratios (targets: at most 1.3 on disk, 5 on tmpfs).
//
//   wall_bench [rounds, default 200]
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "door/text.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_files.h"
#include "pty_session.h"
#include "temp_dir.h"
#include "wall/wall_file.h"

namespace qw {
namespace {

constexpr int kFullWall = 18;
constexpr std::string_view kText = "A line of fifty-six characters or so, the longest allowed";

WallSettings full_wall_settings(const std::string& dir) {
  return WallSettings{.port_text = "1",
                      .display_base_name = "WALL",
                      .name_option = "Name",
                      .caller_name = "John Smith",
                      .sysop_name = "Sysop Name",
                      .max_lines = kFullWall,
                      .directory = dir};
}

// The floor: what any durable replacement of the wall must do.
bool bare_durable_write(const std::string& dir, const std::string& data) {
  const std::string temp = dir + "/.BARE.tmp", target = dir + "/BARE.DAT";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ok = ok && dfd >= 0 && ::fsync(dfd) == 0;
  if (dfd >= 0) ::close(dfd);
  return ok;
}

void measure(const char* where, const std::string& base, int rounds, double target) {
  TempDir scratch{(std::filesystem::path(base) / "qw-wall-bench").string()};
  const std::string dir = scratch.path();
  PosixFileSystem files;
  PosixClock clock;
  std::string wall;
  for (int i = 0; i < kFullWall; ++i)
    wall += new_record_line("05-17-1994", "John Smith", 9 + i % 7, kText);
  (void)files.write_file(dir + "/QUIPWALL.DAT", wall);
  WallFiles walls(files, clock, full_wall_settings(dir));
  std::vector<double> ratios, door_ms, bare_ms;
  bool ok = true;
  for (int round = -5; round < rounds && ok; ++round) {  // five to warm up
    const std::string data = files.read_file(dir + "/QUIPWALL.DAT").value_or(wall);
    double door = 0, bare = 0;
    for (int i = 0; i < 2; ++i) {
      const bool door_first = round % 2 == 0;
      const double t0 = bench::now_seconds();
      if ((i == 0) == door_first)
        ok = walls.add_wall_line(kText, 12).ok() && ok;
      else
        ok = bare_durable_write(dir, data) && ok;
      ((i == 0) == door_first ? door : bare) = bench::now_seconds() - t0;
    }
    if (round < 0) continue;
    ratios.push_back(door / bare);
    door_ms.push_back(door * 1000);
    bare_ms.push_back(bare * 1000);
  }
  if (!ok) std::printf("  [a change was not stored]\n");
  const bench::Spread r = bench::spread_of(ratios), d = bench::spread_of(door_ms),
                      b = bench::spread_of(bare_ms);
  std::printf("%s (%s), %d rounds alternated:\n", where, base.c_str(), rounds);
  std::printf("  door add %.3f ms (p10-p90 %.3f-%.3f), bare durable write %.3f ms (%.3f-%.3f)\n",
              d.median, d.p10, d.p90, b.median, b.p10, b.p90);
  std::printf("  door / bare median %.2f  p10-p90 %.2f-%.2f  (target <= %.1f)\n", r.median, r.p10,
              r.p90, target);
}

}  // namespace
}  // namespace qw

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  std::printf(
      "A line added to a full wall of %d, durably, beside a bare durable write of the "
      "same bytes\n",
      qw::kFullWall);
  qw::measure("on disk", QW_SOURCE_DIR "/build-bench", rounds, 1.3);
  if (std::filesystem::is_directory("/dev/shm")) qw::measure("on tmpfs", "/dev/shm", rounds, 5.0);
  return 0;
}
