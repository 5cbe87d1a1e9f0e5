// Start-up as the caller sees it: from the moment the BBS starts the door
// on a fresh pseudo-terminal until the menu has arrived on the caller's
// line, beside a trivial program writing the same bytes (cat of them; its
// own start the only work it does). The two alternate, many rounds; the
// figure is the median of the per-round ratios (target: at most 1.5).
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

// Seconds from the start of the program to the menu's text read, or 0.
double time_to_menu(const qw::bench::fs::path& dir, const std::vector<std::string>& argv,
                    std::string* bytes = nullptr) {
  OnPty child(dir, argv, qw::bench::kDoorEnv);
  std::string all;
  bool found = false;
  child.read_until(qw::bench::kMenuText, 20, &found);
  if (!found) return 0;
  if (bytes) *bytes = child.tail;
  return qw::bench::now_seconds() - child.started_at;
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
  if (time_to_menu(scratch.dir, {QW_BINARY, "DOOR.SYS"}, &bytes) == 0 || bytes.size() >= 8192) {
    std::printf("the door never showed its menu\n");
    return 1;
  }
  std::ofstream(scratch.dir / "MENU.BIN", std::ios::binary) << bytes;
  std::vector<double> ratios, door_ms, trivial_ms;
  for (int round = 0; round < rounds; ++round) {
    double door = 0, trivial = 0;
    for (int i = 0; i < 2; ++i) {
      if ((i == 0) == (round % 2 == 0))
        door = time_to_menu(scratch.dir, {QW_BINARY, "DOOR.SYS"});
      else
        trivial = time_to_menu(scratch.dir, {"cat", "MENU.BIN"});
    }
    if (door == 0 || trivial == 0) continue;
    ratios.push_back(door / trivial);
    door_ms.push_back(door * 1000);
    trivial_ms.push_back(trivial * 1000);
  }
  const qw::bench::Spread r = qw::bench::spread_of(ratios), d = qw::bench::spread_of(door_ms),
                          t = qw::bench::spread_of(trivial_ms);
  std::printf("start-up to the menu on the caller's line (%zu bytes), %zu rounds alternated:\n",
              bytes.size(), ratios.size());
  std::printf("  door %.2f ms (p10-p90 %.2f-%.2f), trivial program %.2f ms (%.2f-%.2f)\n", d.median,
              d.p10, d.p90, t.median, t.p10, t.p90);
  std::printf("  door / trivial median %.2f  p10-p90 %.2f-%.2f  (target <= 1.5)\n", r.median, r.p10,
              r.p90);
  return 0;
}
