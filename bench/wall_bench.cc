// A line added to a full wall (18 records), durably, beside the floor of any
// such change: a bare write of the same wall to a new file, fsync, rename
// over the old one and fsync of the directory (the two flushes the design
// needs), and of its two screens and two web files (the page and the JSON)
// beside and renamed over theirs, unflushed, as the door writes them. The
// two alternate in the same directory, on the disk and on tmpfs, and the
// figure is the median of the per-round ratios
// (targets: at most 1.0 on disk, where the flushes are the cost; 5 on
// tmpfs, where there are none and only the door's own calls are left).
//
//   wall_bench [rounds, default 200]
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "door/text.h"
#include "full_wall.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_files.h"
#include "pty_session.h"
#include "temp_dir.h"
#include "wall/wall_file.h"

namespace qw {
namespace {

using bench::full_wall_settings;
using bench::kFullWall;
constexpr std::string_view kText = bench::kLongestText;

bool write_new(const std::string& path, const std::string& data, bool flush) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  if (flush) ok = ::fsync(fd) == 0 && ok;
  return ::close(fd) == 0 && ok;
}

// The floor: what any durable replacement of the wall and its screens must
// do.
bool bare_durable_write(const std::string& dir, const std::string& wall,
                        const std::vector<std::string>& beside) {
  const std::string temp = dir + "/.BARE.tmp", target = dir + "/BARE.DAT";
  bool ok = write_new(temp, wall, true) && ::rename(temp.c_str(), target.c_str()) == 0;
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ok = ok && dfd >= 0 && ::fsync(dfd) == 0;
  if (dfd >= 0) ::close(dfd);
  for (size_t i = 0; i < beside.size(); ++i) {
    const std::string screen_temp = dir + "/.screen.tmp";
    ok = ok && write_new(screen_temp, beside[i], false) &&
         ::rename(screen_temp.c_str(), (dir + "/BARE." + std::to_string(i)).c_str()) == 0;
  }
  return ok;
}

void measure(const char* where, const std::string& base, int rounds, double target) {
  TempDir scratch{(std::filesystem::path(base) / "qw-wall-bench").string()};
  const std::string dir = scratch.path();
  PosixFileSystem files;
  PosixClock clock;
  bench::seed_full_wall(files, dir);
  WallFiles walls(files, clock, full_wall_settings(dir));
  std::vector<double> ratios, door_ms, bare_ms;
  bool ok = walls.rebuild_wall_screens().ok();
  const double load = bench::load_average();
  for (int round = -5; round < rounds && ok; ++round) {  // five to warm up
    const std::string data = files.read_file(dir + "/QUIPWALL.DAT").value_or(std::string());
    std::vector<std::string> beside;
    for (const char* name : {"/WALL.ANS", "/WALL.ASC", "/WALL.HTM", "/WALL.JSON"})
      beside.push_back(files.read_file(dir + name).value_or(""));
    double door = 0, bare = 0;
    for (int i = 0; i < 2; ++i) {
      const bool door_first = round % 2 == 0;
      const double t0 = bench::now_seconds();
      if ((i == 0) == door_first)
        ok = walls.add_wall_line(kText, 12).ok() && ok;
      else
        ok = bare_durable_write(dir, data, beside) && ok;
      ((i == 0) == door_first ? door : bare) = bench::now_seconds() - t0;
    }
    if (round < 0) continue;
    ratios.push_back(door / bare);
    door_ms.push_back(door * 1000);
    bare_ms.push_back(bare * 1000);
  }
  if (!ok) std::printf("  [a change was not stored]\n");
  char what[256];
  std::snprintf(what, sizeof what, "%s (%s), the two alternated", where, base.c_str());
  bench::print_series(what, rounds, load);
  char target_text[64];
  std::snprintf(target_text, sizeof target_text, "(target <= %.1f)", target);
  bench::print_spread("door add, ms", door_ms, "", "%.3f");
  bench::print_spread("bare durable write, ms", bare_ms, "", "%.3f");
  bench::print_spread("door / bare", ratios, target_text);
}

}  // namespace
}  // namespace qw

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  std::printf(
      "A line added to a full wall of %d, durably, beside a bare durable write of the "
      "same wall, its two screens and its two web files\n",
      qw::kFullWall);
  qw::measure("on disk", QW_SOURCE_DIR "/build-bench", rounds, 1.0);
  if (std::filesystem::is_directory("/dev/shm")) qw::measure("on tmpfs", "/dev/shm", rounds, 5.0);
  return 0;
}
