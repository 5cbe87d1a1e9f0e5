// Nodes of one BBS adding lines to one wall at once: N processes (1, 10, 50,
// 60, 100 and 200), each running the door's own wall code (its file system, its lock
// and its wait for the lock), released together, each adding one line to a
// full wall on the disk; several such rounds. Beside them the same number of
// adds made one after another by the same kind of node processes, each
// released when the one before is done. Printed: the typical (median)
// and worst add, the throughput against one after another (the adds of a
// round from the release to the last add's end), and the adds refused.
// Targets: at 50 nodes the worst add within 300 ms and a throughput of at
// least 0.8 of one after another; at 60 nodes none refused; at 200 nodes the
// worst add still within 300 ms.
//
//   nodes_bench [rounds, default 5] [node counts, default all of the above]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "door/text.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_files.h"
#include "full_wall.h"
#include "pty_session.h"
#include "temp_dir.h"
#include "wall/wall_file.h"

namespace qw {
namespace {

using bench::full_wall_settings;
constexpr std::string_view kText = bench::kLongestText;

struct Outcome {
  std::vector<double> add_ms;
  int refused = 0;  // busy
  int failed = 0;
};

// A node as the door runs it: started (the door looks at its screens at
// start, which takes the lock once), then waiting until `released` returns
// before its adds; the door serves its keys between tries, which costs
// nothing here.
template <typename Released>
Outcome run_node(const std::string& dir, int node, int adds, Released&& released) {
  PosixFileSystem files;
  PosixClock clock;
  WallFiles wall(files, clock, full_wall_settings(dir, node), [] {});
  (void)wall.refresh_stale_screens();
  (void)clock.date_text();
  released();
  Outcome o;
  for (int i = 0; i < adds; ++i) {
    const double t0 = bench::now_seconds();
    const Status s = wall.add_wall_line(kText, 9 + node % 7);
    o.add_ms.push_back((bench::now_seconds() - t0) * 1000);
    if (s == StatusCode::busy) ++o.refused;
    if (s == StatusCode::failed) ++o.failed;
  }
  return o;
}

// Each node's times, kept beside the wall's directory, not in it: the door
// looks through its directory for a name in another letter case, and 200
// files no BBS keeps there would slow every look.
std::string times_path(const std::string& dir, int node) {
  return dir + "/../times." + std::to_string(node);
}

void prepare(const std::string& dir) {
  PosixFileSystem files;
  bench::seed_full_wall(files, dir);
}

// N node processes, one add each, released all at once or one after
// another (each when the one before is done); returns every add's time and
// the seconds from the first release until the last add was done.
Outcome run_round(const std::string& dir, int nodes, bool one_after_another, double& seconds) {
  std::vector<int> release(static_cast<size_t>(nodes));
  std::vector<pid_t> pids;
  for (int node = 1; node <= nodes; ++node) {
    int go[2];
    if (pipe(go) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
      close(go[1]);
      // The releases of the nodes before it are not this node's to hold.
      for (int k = 0; k < node - 1; ++k) close(release[static_cast<size_t>(k)]);
      const Outcome o = run_node(dir, node, 1, [&] {
        char c;
        if (read(go[0], &c, 1) < 0) _exit(1);  // end of file: released
      });
      const double done = bench::now_seconds();
      std::ofstream out(times_path(dir, node));
      out.precision(17);
      out << o.refused << " " << o.failed << " " << done << "\n";
      for (double ms : o.add_ms) out << ms << "\n";
      out.close();
      _exit(0);
    }
    close(go[0]);
    release[static_cast<size_t>(node - 1)] = go[1];
    pids.push_back(pid);
  }
  usleep(50'000 + nodes * 1000);  // every node started and waiting
  const double t0 = bench::now_seconds();
  for (size_t k = 0; k < pids.size(); ++k) {
    close(release[k]);
    if (one_after_another) waitpid(pids[k], nullptr, 0);
  }
  if (!one_after_another)
    for (pid_t pid : pids) waitpid(pid, nullptr, 0);
  Outcome all;
  double last = t0;
  for (int node = 1; node <= nodes; ++node) {
    std::ifstream in(times_path(dir, node));
    int refused = 0, failed = 0;
    double done = 0;
    in >> refused >> failed >> done;
    last = std::max(last, done);
    all.refused += refused;
    all.failed += failed;
    for (double ms; in >> ms;) all.add_ms.push_back(ms);
  }
  seconds = last - t0;
  return all;
}

void measure(const std::string& dir, int nodes, int rounds) {
  prepare(dir);
  Outcome all;
  double together = 0, one_by_one = 0;
  int alone_failed = 0;
  double in_one_process = 0;
  for (int round = 0; round < rounds; ++round) {
    double s0 = 0;
    alone_failed += run_node(dir, 1, nodes, [&] { s0 = bench::now_seconds(); }).failed;
    in_one_process += bench::now_seconds() - s0;
    double seconds = 0;
    alone_failed += run_round(dir, nodes, true, seconds).failed;
    one_by_one += seconds;
    const Outcome o = run_round(dir, nodes, false, seconds);
    together += seconds;
    all.add_ms.insert(all.add_ms.end(), o.add_ms.begin(), o.add_ms.end());
    all.refused += o.refused;
    all.failed += o.failed;
  }
  const bench::Spread t = bench::spread_of(all.add_ms);
  const double worst =
      all.add_ms.empty() ? 0 : *std::max_element(all.add_ms.begin(), all.add_ms.end());
  const double adds = static_cast<double>(nodes) * rounds;
  std::printf(
      "%2d nodes, %d rounds: typical add %.2f ms, worst %.1f ms%s; throughput %.2f of one"
      " after another%s (%.0f vs %.0f adds/s; %.2f of one process making them all, %.0f"
      " adds/s); refused %d%s, failed %d\n",
      nodes, rounds, t.median, worst, nodes == 50 || nodes == 200 ? " (target <= 300)" : "",
      one_by_one / together, nodes == 50 ? " (target >= 0.8)" : "", adds / together,
      adds / one_by_one, in_one_process / together, adds / in_one_process, all.refused,
      nodes == 60 ? " (target 0)" : "", all.failed + alone_failed);
}

}  // namespace
}  // namespace qw

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  qw::TempDir scratch{QW_SOURCE_DIR "/build-bench/qw-nodes-bench"};
  const std::string wall_dir = scratch.path() + "/wall";
  std::filesystem::create_directory(wall_dir);
  std::printf("Nodes adding to one full wall at once, on disk (%s)\n", wall_dir.c_str());
  std::printf("load average %.2f at the start\n", qw::bench::load_average());
  std::vector<int> counts;
  for (int i = 2; i < argc; ++i) counts.push_back(std::max(1, std::atoi(argv[i])));
  if (counts.empty()) counts = {1, 10, 50, 60, 100, 200};
  for (int nodes : counts) qw::measure(wall_dir, nodes, rounds);
  return 0;
}
