// Start-up as the caller sees it: from the moment the BBS starts the door
// on a fresh pseudo-terminal until the menu has arrived on the caller's
// line, beside a bare C program that the benchmark builds, which puts the
// same terminal in raw mode and writes the same bytes (its own start the
// only work it does). Both are started the same way, the clock started
// before the fork for both, so the fork, the exec and the terminal are the
// shared floor; what lies above it is the door's own start. The two
// alternate, round after round; the figure is the median of the per-round
// ratios (target: at most 1.5). Beside it, the CPU each had used by the
// time the menu arrived, from the scheduler's accounting.
//
//   startup_bench [rounds, default 30]
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "pty_session.h"

namespace {

using qw::bench::OnPty;

// What the bare program does: read the bytes, raw mode, one write, and stay
// as a door at its menu stays.
constexpr char kBareProgram[] = R"(#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
int main(void) {
  static char buf[8192];
  int fd = open("MENU.BIN", O_RDONLY);
  ssize_t n = fd < 0 ? -1 : read(fd, buf, sizeof buf);
  struct termios t;
  if (tcgetattr(1, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(1, TCSANOW, &t);
  }
  if (n > 0 && write(1, buf, (size_t)n) != n) return 1;
  pause();
  return 0;
}
)";

struct ToMenu {
  double seconds = 0;  // 0: the menu never came
  double cpu_ms = 0;   // the program's CPU until then
};

ToMenu time_to_menu(const qw::bench::fs::path& dir, const std::vector<std::string>& argv,
                    std::string* bytes = nullptr) {
  OnPty child(dir, argv, qw::bench::kDoorEnv);
  bool found = false;
  child.read_until(qw::bench::kMenuText, 20, &found);
  if (!found) return {};
  ToMenu t;
  t.seconds = qw::bench::now_seconds() - child.started_at;
  t.cpu_ms = qw::bench::usage_of(child.pid).cpu_seconds * 1000;
  if (bytes) *bytes = child.tail;
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  signal(SIGPIPE, SIG_IGN);
  qw::bench::DoorScratch scratch;
  // A first run seeds the wall (as only the first start of a door does);
  // the second gives the bytes a start-up sends up to the menu.
  time_to_menu(scratch.dir, {QW_BINARY, "DOOR.SYS"});
  std::string bytes;
  if (time_to_menu(scratch.dir, {QW_BINARY, "DOOR.SYS"}, &bytes).seconds == 0 ||
      bytes.size() >= 8192) {
    std::printf("the door never showed its menu\n");
    return 1;
  }
  std::ofstream(scratch.dir / "MENU.BIN", std::ios::binary) << bytes;
  std::ofstream(scratch.dir / "bare.c") << kBareProgram;
  const std::string bare = (scratch.dir / "bare").string();
  const std::string build = "cc -O2 -o '" + bare + "' '" + (scratch.dir / "bare.c").string() + "'";
  if (std::system(build.c_str()) != 0) {
    std::printf("the bare program could not be built (%s)\n", build.c_str());
    return 1;
  }

  const double load = qw::bench::load_average();
  std::vector<double> ratios, door_ms, bare_ms, door_cpu, bare_cpu;
  for (int round = 0; round < rounds; ++round) {
    ToMenu door, trivial;
    for (int i = 0; i < 2; ++i) {
      if ((i == 0) == (round % 2 == 0))
        door = time_to_menu(scratch.dir, {QW_BINARY, "DOOR.SYS"});
      else
        trivial = time_to_menu(scratch.dir, {bare});
    }
    if (door.seconds == 0 || trivial.seconds == 0) continue;
    ratios.push_back(door.seconds / trivial.seconds);
    door_ms.push_back(door.seconds * 1000);
    bare_ms.push_back(trivial.seconds * 1000);
    door_cpu.push_back(door.cpu_ms);
    bare_cpu.push_back(trivial.cpu_ms);
  }
  char what[128];
  std::snprintf(what, sizeof what,
                "start-up to the menu on the caller's line (%zu bytes), the two alternated",
                bytes.size());
  qw::bench::print_series(what, static_cast<int>(ratios.size()), load);
  qw::bench::print_spread("door, ms from before the fork", door_ms, "");
  qw::bench::print_spread("bare C program, ms", bare_ms, "");
  qw::bench::print_spread("door / bare program", ratios, "(target <= 1.5)");
  qw::bench::print_spread("door CPU by the menu, ms", door_cpu, "(schedstat)");
  qw::bench::print_spread("bare program CPU, ms", bare_cpu, "(schedstat)");
  return 0;
}
