// The character set of the caller's line, measured on the built door as a BBS
// starts it (the line on a pseudo-terminal as its standard input and output):
//  (1) a 1 MB ANSI screen shown to a UTF-8 caller beside a CP437 caller,
//      rounds interleaved, median of the per-round ratios of their rates
//      (target: UTF-8 at 0.8 of CP437 or more); beside it the same ratio
//      for cat of the screen as each caller's line carries it, in the same
//      rounds: what the pseudo-terminal itself allows for the longer bytes;
//  (2) start-up to the menu with QUIPWALL_CHARSET=auto against a terminal
//      that answers the question at once, beside cp437, median of the
//      per-round differences (target: at most 5 ms more).
//
//   charset_bench [rounds, default 30]
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ansi_corpus.h"
#include "door_run.h"
#include "figures.h"
#include "platform/cp437.h"

namespace {

namespace fs = std::filesystem;
using qw::testing::DoorRun;
using Clock = std::chrono::steady_clock;

const char kMenu[] = "What would you like to do?";
const char kQuestion[] = "\x1b[6n";

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Reads the door's output until `text` has come (true) or `seconds` pass,
// keeping only a tail, so that a screen of megabytes costs nothing to scan.
// With `answer`, the terminal's question is answered the moment it comes.
// `first` receives when the first bytes were read.
bool read_until(int master, const std::string& text, double seconds, const std::string& answer = "",
                size_t* total = nullptr, Clock::time_point* first = nullptr) {
  std::string tail;
  char buf[65536];
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  bool answered = answer.empty();
  while (Clock::now() < end) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) return false;
    if (first != nullptr && tail.empty()) *first = Clock::now();
    if (total != nullptr) *total += static_cast<size_t>(n);
    tail.append(buf, static_cast<size_t>(n));
    if (!answered && tail.find(kQuestion) != std::string::npos) {
      if (write(master, answer.data(), answer.size()) < 0) return false;
      answered = true;
    }
    if (tail.find(text) != std::string::npos) return true;
    if (tail.size() > 8192) tail.erase(0, tail.size() - 8192);
  }
  return false;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

DoorRun::Env charset(const char* value) { return {{"QUIPWALL_CHARSET", value}}; }

// Milliseconds from 'r' to the prompt after the screen, or a negative number
// when the door failed.
double show_screen(const char* set, const std::string& art, size_t* sent) {
  DoorRun run({"DOOR.SYS"}, true, qw::testing::write_remote_door_sys, charset(set));
  if (!read_until(run.master, kMenu, 20)) return -1;
  // Put in place after start-up, which writes the wall's own screens.
  std::ofstream(run.dir / "WALL.ANS", std::ios::binary) << art;
  const auto start = Clock::now();
  run.type("r");
  *sent = 0;
  if (!read_until(run.master, "Press any key to Continue", 120, "", sent)) return -1;
  return ms_since(start);
}

// cat of `name` in `dir` on a fresh pseudo-terminal of the door's kind, read
// by the same reader: milliseconds from its first bytes to its end, which
// leaves out the start of sh, stty and cat.
double cat_screen(const fs::path& dir, const char* name) {
  int master = -1;
  const pid_t pid = qw::testing::launch_on_pty(
      {.dir = dir,
       .argv = {"sh", "-c", std::string("stty raw -echo; exec cat ") + name},
       .quiet_stderr = true},
      master);
  if (pid < 0) return -1;
  Clock::time_point first{};
  // The file has no such text in it: cat's whole output is read, to its end.
  read_until(master, "\x01never\x02", 20, "", nullptr, &first);
  close(master);
  waitpid(pid, nullptr, 0);
  return first == Clock::time_point{} ? -1 : ms_since(first);
}

void screen_to_utf8_and_cp437_callers(int rounds) {
  const std::string art = qw::bench::ansi_art(1 << 20);
  qw::TempDir cat_dir{"qw-charset-cat"};
  std::string utf8_art;
  qw::cp437_to_utf8(art, utf8_art);
  std::ofstream(fs::path(cat_dir.path()) / "CP437.ANS", std::ios::binary) << art;
  std::ofstream(fs::path(cat_dir.path()) / "UTF8.ANS", std::ios::binary) << utf8_art;
  std::vector<double> ratios, line_ratios, utf8_rates, cp437_rates, cat_ratios;
  size_t utf8_bytes = 0, cp437_bytes = 0;
  const double load = qw::bench::load_average();
  for (int round = 0; round < rounds; ++round) {
    // The door to a UTF-8 and a CP437 caller, cat of the screen as UTF-8
    // and as CP437; which kind goes first changes every round.
    double ms[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
      const int kind = (round + i) % 4;
      const bool utf8 = kind % 2 == 0;
      ms[kind] = kind < 2
                     ? show_screen(utf8 ? "utf8" : "cp437", art, utf8 ? &utf8_bytes : &cp437_bytes)
                     : cat_screen(cat_dir.path(), utf8 ? "UTF8.ANS" : "CP437.ANS");
      if (ms[kind] < 0) {
        std::printf(kind < 2 ? "the door failed to show the screen\n" : "cat failed\n");
        return;
      }
    }
    cat_ratios.push_back(ms[3] / ms[2]);
    const double utf8_rate = static_cast<double>(art.size()) / ms[0] / 1000;  // MB/s
    const double cp437_rate = static_cast<double>(art.size()) / ms[1] / 1000;
    utf8_rates.push_back(utf8_rate);
    cp437_rates.push_back(cp437_rate);
    ratios.push_back(utf8_rate / cp437_rate);
    // The same in bytes on the line, which the UTF-8 caller gets more of.
    line_ratios.push_back((static_cast<double>(utf8_bytes) / ms[0]) /
                          (static_cast<double>(cp437_bytes) / ms[1]));
  }
  const double ratio = median(ratios);
  qw::bench::print_series("a 1 MB ANSI screen, UTF-8 and CP437 callers interleaved", rounds, load);
  std::printf(
      "  UTF-8 caller %.1f MB/s of screen (%.2f MB on the line), CP437 caller %.1f MB/s "
      "(%.2f MB)\n",
      median(utf8_rates), utf8_bytes / 1e6, median(cp437_rates), cp437_bytes / 1e6);
  std::printf("  in bytes on the line, UTF-8 / CP437 = %.3f (the line's own limit, for reading)\n",
              median(line_ratios));
  qw::bench::print_spread("UTF-8 / CP437", ratios,
                          ratio >= 0.8 ? "(target >= 0.80)" : "(target >= 0.80) MISSED", "%.3f");
  qw::bench::print_spread("cat of the screen, UTF-8 / CP437", cat_ratios,
                          "(the pseudo-terminal's own ceiling for the ratio)", "%.3f");
}

// Milliseconds from starting the door to its menu, or a negative number.
double start_to_menu(const char* set) {
  const auto start = Clock::now();
  DoorRun run({"DOOR.SYS"}, true, qw::testing::write_remote_door_sys, charset(set));
  // A UTF-8 terminal's answer: the character took one column.
  if (!read_until(run.master, kMenu, 20, std::string(set) == "auto" ? "\x1b[1;2R" : "")) return -1;
  return ms_since(start);
}

void start_up_auto_beside_cp437(int rounds) {
  const double load = qw::bench::load_average();
  std::vector<double> extra, autos, cp437s;
  for (int round = 0; round < rounds * 3; ++round) {
    double ms[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
      const bool automatic = (round + i) % 2 == 0;
      ms[automatic ? 0 : 1] = start_to_menu(automatic ? "auto" : "cp437");
      if (ms[automatic ? 0 : 1] < 0) {
        std::printf("the door never showed its menu\n");
        return;
      }
    }
    autos.push_back(ms[0]);
    cp437s.push_back(ms[1]);
    extra.push_back(ms[0] - ms[1]);
  }
  const double more = median(extra);
  qw::bench::print_series("start-up to the menu, auto and cp437 interleaved", rounds * 3, load);
  std::printf("  auto (answered at once) %.2f ms, cp437 %.2f ms (medians)\n", median(autos),
              median(cp437s));
  qw::bench::print_spread("auto - cp437, ms", extra,
                          more <= 5 ? "(target <= 5 ms)" : "(target <= 5 ms) MISSED", "%.3f");
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  start_up_auto_beside_cp437(rounds);
  screen_to_utf8_and_cp437_callers(rounds);
  return 0;
}
