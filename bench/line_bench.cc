// The caller's side of a remote session, measured on the built door as a BBS
// starts it: the line on a pseudo-terminal as its standard input and output.
//  (1) a 1 MB ANSI screen shown to the caller, beside cat of the same file
//      and one write(2) of it, each into a fresh pseudo-terminal of the same
//      kind and read by the same reader, the kinds rotated every round
//      (targets: door / cat at least 0.95, median of the per-round ratios;
//      the door's own CPU at most 6 ms per MB, from the scheduler's account
//      of the door's run time over the display, /proc/<pid>/schedstat, in
//      nanoseconds; its split between the door's code and the kernel from
//      the kernel's own split of each door's whole run, wait4's rusage;
//      beside it cat's CPU for the screen alone: its whole run, wait4's,
//      less that of cat of an empty file started the same way, so that
//      the start of sh, stty and cat is not counted as the pty's work);
//  (2) echo latency, a key written by the caller to its echo read back
//      (target: median under 0.2 ms);
//  (3) a session idle at the menu: CPU and wake-ups a second over 10 s
//      (targets: under 0.02% of a core, under 2 wake-ups a second).
//
//   line_bench [rounds, default 30] [idle seconds, default 10] [echo samples, default 400]
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ansi_corpus.h"
#include "pty_session.h"

namespace {

namespace fs = std::filesystem;
using qw::bench::OnPty;

constexpr size_t kScreenBytes = 1 << 20;
const char kPressAnyKey[] = "Press any key to Continue";

// cat of an empty file, started as cat is, is what cat's start and end cost:
// cat's CPU for the screen alone is its run less that one's.
enum Kind { door_kind, cat_kind, write_kind, empty_cat_kind, kinds };
const char* const kKindNames[] = {"door", "cat", "one write(2)", "cat of an empty file"};

struct Shown {
  double rate = 0;           // bytes a second from the first byte read on
  double cpu_ms_per_mb = 0;  // the door's own CPU over the display
  // Over the whole run, start and end included: the kernel's split of it.
  double user_seconds = 0, system_seconds = 0;
  bool whole = false;
};

// The child's end, after the caller hung up, and the kernel's account of its
// whole run.
void end_and_account(OnPty& child, Shown& s) {
  close(child.master);
  child.master = -1;
  rusage ru{};
  if (wait4(child.pid, nullptr, 0, &ru) != child.pid) return;
  child.pid = -1;
  const auto secs = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  s.user_seconds = secs(ru.ru_utime);
  s.system_seconds = secs(ru.ru_stime);
}

Shown show_with_door(const fs::path& dir) {
  OnPty door(dir, {QW_BINARY, "DOOR.SYS"}, qw::bench::kDoorEnv);
  bool found = false;
  door.read_until(qw::bench::kMenuText, 20, &found);
  if (!found) return {};
  // Put in place after start-up, which brings the wall's screens in line
  // with the wall.
  fs::copy_file(dir / "ART.ANS", dir / "WALL.ANS", fs::copy_options::overwrite_existing);
  const qw::bench::Usage cpu0 = qw::bench::usage_of(door.pid);
  door.type("r");
  const size_t got = door.read_until(kPressAnyKey, 60, &found);
  Shown s;
  s.rate = door.rate_since_first(got);
  const qw::bench::Usage cpu1 = qw::bench::usage_of(door.pid);
  s.cpu_ms_per_mb =
      (cpu1.cpu_seconds - cpu0.cpu_seconds) * 1000.0 / (static_cast<double>(kScreenBytes) / 1e6);
  s.whole = found && got >= kScreenBytes;
  end_and_account(door, s);
  return s;
}

Shown show_with(const fs::path& dir, const std::vector<std::string>& argv) {
  OnPty child(dir, argv);
  // The file has no such text in it: the child's whole output is read, to
  // its end.
  const size_t got = child.read_until("\x01never\x02", 20);
  Shown s;
  s.rate = child.rate_since_first(got);
  s.whole = got >= kScreenBytes;
  // Its CPU over its whole run, start included, for comparison.
  end_and_account(child, s);
  s.cpu_ms_per_mb =
      (s.user_seconds + s.system_seconds) * 1000.0 / (static_cast<double>(kScreenBytes) / 1e6);
  return s;
}

void show_a_big_screen(int rounds) {
  qw::bench::DoorScratch scratch;
  const std::string art = qw::bench::ansi_art(kScreenBytes);
  std::ofstream(scratch.dir / "ART.ANS", std::ios::binary) << art;
  std::ofstream(scratch.dir / "EMPTY", std::ios::binary);
  const std::string self = qw::bench::self_path();

  std::vector<double> door_cat, door_write, cat_write, cpu, cat_cpu, cat_screen_cpu;
  bool whole = true;
  double user = 0, system = 0;
  const double load = qw::bench::load_average();
  for (int round = 0; round < rounds; ++round) {
    Shown shown[kinds];
    for (int i = 0; i < kinds; ++i) {
      const int kind = (round + i) % kinds;
      if (kind == door_kind)
        shown[kind] = show_with_door(scratch.dir);
      else if (kind == cat_kind)
        shown[kind] = show_with(scratch.dir, {"sh", "-c", "stty raw -echo; exec cat ART.ANS"});
      else if (kind == empty_cat_kind)
        shown[kind] = show_with(scratch.dir, {"sh", "-c", "stty raw -echo; exec cat EMPTY"});
      else
        shown[kind] = show_with(scratch.dir, {self, "--write-once", "ART.ANS"});
      if (kind != empty_cat_kind) whole = whole && shown[kind].whole;
    }
    door_cat.push_back(shown[door_kind].rate / shown[cat_kind].rate);
    door_write.push_back(shown[door_kind].rate / shown[write_kind].rate);
    cat_write.push_back(shown[cat_kind].rate / shown[write_kind].rate);
    cpu.push_back(shown[door_kind].cpu_ms_per_mb);
    cat_cpu.push_back(shown[cat_kind].cpu_ms_per_mb);
    cat_screen_cpu.push_back(shown[cat_kind].cpu_ms_per_mb - shown[empty_cat_kind].cpu_ms_per_mb);
    user += shown[door_kind].user_seconds;
    system += shown[door_kind].system_seconds;
  }
  char what[160];
  std::snprintf(what, sizeof what,
                "1 MB ANSI screen to the caller over a pty, kinds rotated (%s, %s, %s, %s)",
                kKindNames[0], kKindNames[1], kKindNames[2], kKindNames[3]);
  qw::bench::print_series(what, rounds, load);
  qw::bench::print_spread("door / cat", door_cat, "(target >= 0.95)");
  qw::bench::print_spread("door / one write(2)", door_write, "");
  qw::bench::print_spread("cat / one write(2)", cat_write, "");
  qw::bench::print_spread("door CPU over the display, ms/MB", cpu, "(target <= 6; schedstat)");
  qw::bench::print_spread("cat CPU, ms/MB", cat_cpu, "(its whole run, start included)");
  qw::bench::print_spread("cat CPU for the screen alone, ms/MB", cat_screen_cpu,
                          "(its run less an empty file's: the pty's floor)");
  const double total = user + system;
  if (total > 0)
    std::printf(
        "  the door's whole runs (start, display, end): %.0f%% in its own code, %.0f%% in the"
        " kernel (the kernel's split, sampled at its ticks, of %.1f ms a run)\n",
        100.0 * user / total, 100.0 * system / total, total * 1000.0 / rounds);
  if (!whole) std::printf("  [a screen did not arrive whole]\n");
}

void echo_and_idle(double idle_seconds, int samples) {
  qw::bench::DoorScratch scratch;
  OnPty door(scratch.dir, {QW_BINARY, "DOOR.SYS"}, qw::bench::kDoorEnv);
  bool found = false;
  door.read_until(qw::bench::kMenuText, 20, &found);
  if (!found) {
    std::printf("the door never showed its menu\n");
    return;
  }
  // Idle at the menu.
  usleep(500'000);
  const qw::bench::Usage before = qw::bench::usage_of(door.pid);
  const double start = qw::bench::now_seconds();
  usleep(static_cast<useconds_t>(idle_seconds * 1e6));
  const qw::bench::Usage after = qw::bench::usage_of(door.pid);
  const double wall = qw::bench::now_seconds() - start;
  const double cpu = after.cpu_seconds - before.cpu_seconds;
  std::printf("remote session idle at the menu for %.1f s\n", wall);
  std::printf("  wake-ups %.2f a second (target < 2)\n",
              static_cast<double>(after.switches - before.switches) / wall);
  std::printf("  CPU %.4f%% of one core, %.1f ms in all (target < 0.02%%)\n", 100.0 * cpu / wall,
              cpu * 1000.0);

  // Echo: at the line entry, a letter and a backspace, each echoed at once.
  door.type("e");
  door.read_until("Enter your Line", 20, &found);
  if (!found) return;
  std::vector<double> latency_ms;
  char buf[64];
  for (int i = 0; i < samples; ++i) {
    const bool letter = i % 2 == 0;
    const double t0 = qw::bench::now_seconds();
    door.type(letter ? "a" : "\b");
    pollfd p{door.master, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0 || read(door.master, buf, sizeof buf) <= 0) break;
    latency_ms.push_back((qw::bench::now_seconds() - t0) * 1000.0);
    usleep(2000);
    while (poll(&p, 1, 0) > 0 && read(door.master, buf, sizeof buf) > 0) {
    }
  }
  if (latency_ms.empty()) return;
  std::sort(latency_ms.begin(), latency_ms.end());
  auto at = [&](double q) { return latency_ms[static_cast<size_t>(q * (latency_ms.size() - 1))]; };
  std::printf("echo latency, key written by the caller -> echo read back (%zu samples)\n",
              latency_ms.size());
  std::printf("  median %.3f ms (target < 0.2 ms), p99 %.3f ms\n", at(0.5), at(0.99));
}

}  // namespace

int main(int argc, char** argv) {
  if (qw::bench::run_helper(argc, argv)) return 0;
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  const double idle_seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
  const int samples = argc > 3 ? std::atoi(argv[3]) : 400;
  signal(SIGPIPE, SIG_IGN);
  show_a_big_screen(rounds);
  echo_and_idle(idle_seconds, samples);
  return 0;
}
