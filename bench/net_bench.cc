// The FTN point's costs.
//  1. What exporting adds to a caller's add: an add on a wall with
//     QUIPWALL.NET (the line also written as a packet for the boss) beside
//     an add on a wall without, alternated round by round in two
//     directories of the same file system; the figure is the median of the
//     per-round ratios (target: at most 1.2).
//  2. An import of 10,000 one-liners in 100 packets, beside the same number
//     of local adds, with the wall's state after each.
//  3. A session's toss at its start, bounded to 100 ms, with 20,000 and
//     100,000 small packets waiting: how long the caller waits for it (the
//     look at the inbound, its listing and the packets that fit).
//
//   net_bench [rounds, default 200] [messages, default 10000]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "door/sysop_log.h"
#include "door/text.h"
#include "full_wall.h"
#include "net/exporter.h"
#include "net/net_link.h"
#include "net/tosser.h"
#include "net_fixture.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_files.h"
#include "pty_session.h"
#include "temp_dir.h"
#include "wall/wall_file.h"

namespace qw {
namespace {

namespace fs = std::filesystem;

using bench::full_wall_settings;
using bench::kFullWall;
using bench::seed_full_wall;
constexpr std::string_view kText = bench::kLongestText;

void export_cost(const char* where, const std::string& base, int rounds) {
  TempDir local_dir{(fs::path(base) / "qw-net-bench-local").string()};
  TempDir net_dir{(fs::path(base) / "qw-net-bench-net").string()};
  PosixFileSystem files;
  PosixClock clock;
  seed_full_wall(files, local_dir.path());
  seed_full_wall(files, net_dir.path());
  const NetConfig config = *parse_net_config(kNetConfigText);
  const NetPaths paths(net_dir.path(), config);
  Exporter exporter(files, clock, config, paths);
  WallFiles local(files, clock, full_wall_settings(local_dir.path()));
  WallFiles net(files, clock, full_wall_settings(net_dir.path()));
  bool ok = true;
  net.set_after_add(
      [&](const WallRecord& r) { ok = exporter.export_line(r.author, r.text).ok() && ok; });
  std::vector<double> ratios, with_ms, without_ms;
  for (int round = -5; round < rounds && ok; ++round) {
    double with = 0, without = 0;
    for (int i = 0; i < 2; ++i) {
      const bool net_first = round % 2 == 0;
      const bool net_now = (i == 0) == net_first;
      const double t0 = bench::now_seconds();
      ok = (net_now ? net : local).add_wall_line(kText, 12).ok() && ok;
      (net_now ? with : without) = bench::now_seconds() - t0;
    }
    // The mailer's part: the packets are sent and gone.
    for (const std::string& name : files.list_matches(paths.outbound + "/*.pkt"))
      files.remove_file(paths.outbound + "/" + name);
    if (round < 0) continue;
    ratios.push_back(with / without);
    with_ms.push_back(with * 1000);
    without_ms.push_back(without * 1000);
  }
  if (!ok) std::printf("  [an add or an export failed]\n");
  const bench::Spread r = bench::spread_of(ratios), w = bench::spread_of(with_ms),
                      o = bench::spread_of(without_ms);
  std::printf("%s (%s), %d rounds alternated:\n", where, base.c_str(), rounds);
  std::printf("  add with export %.3f ms (p10-p90 %.3f-%.3f), add alone %.3f ms (%.3f-%.3f)\n",
              w.median, w.p10, w.p90, o.median, o.p10, o.p90);
  std::printf("  with / without median %.2f  p10-p90 %.2f-%.2f  (target <= 1.2)\n", r.median, r.p10,
              r.p90);
}

std::string wall_state(FileSystem& files, const std::string& dir) {
  const std::vector<std::string> lines =
      split_lines(files.read_file(dir + "/QUIPWALL.DAT").value_or(""));
  if (lines.empty()) return "empty";
  return std::to_string(lines.size()) + " records, newest \"" +
         parse_wall_record(lines.back()).text + "\"";
}

// A wall's network files in `dir`, its inbound holding `packets` packets
// of `per_packet` one-liners each, every message with an id of its own.
struct WaitingPackets {
  WaitingPackets(const std::string& dir, int packets, int per_packet)
      : config(*parse_net_config(kNetConfigText)), paths(dir, config) {
    files.make_directory(paths.inbound);
    for (int p = 0; p < packets; ++p) {
      std::vector<Incoming> batch;
      for (int m = 0; m < per_packet; ++m) {
        Incoming in;
        char id[40];
        std::snprintf(id, sizeof id, "21:1/200.1 %08x", p * per_packet + m);
        in.msgid = id;
        in.texts = {"message " + std::to_string(p * per_packet + m) + " of the benchmark"};
        batch.push_back(std::move(in));
      }
      char name[16];
      std::snprintf(name, sizeof name, "%08x.pkt", p);
      // Not through the door's files: each new name is looked for without
      // regard to case, a look at the whole directory every time.
      std::ofstream(paths.inbound + "/" + name, std::ios::binary) << packet_bytes(batch);
    }
  }
  PosixFileSystem files;
  PosixClock clock;
  NetConfig config;
  NetPaths paths;
};

void import_cost(const char* where, const std::string& base, int messages) {
  constexpr int kPackets = 100;
  const int per_packet = std::max(1, messages / kPackets);
  TempDir dir{(fs::path(base) / "qw-net-bench-import").string()};
  TempDir local_dir{(fs::path(base) / "qw-net-bench-adds").string()};
  WaitingPackets waiting(dir.path(), kPackets, per_packet);
  PosixFileSystem& files = waiting.files;
  PosixClock& clock = waiting.clock;
  WallFiles wall(files, clock, full_wall_settings(dir.path()));
  DiscardedLog log;
  Tosser tosser(files, clock, wall, waiting.config, waiting.paths, log);
  TossCount count;
  double t0 = bench::now_seconds();
  const Status tossed = tosser.toss(count);
  const double toss_s = bench::now_seconds() - t0;
  WallFiles local(files, clock, full_wall_settings(local_dir.path()));
  const int adds = per_packet * kPackets;
  bool ok = true;
  t0 = bench::now_seconds();
  for (int i = 0; i < adds && ok; ++i) ok = local.add_wall_line(kText, 12).ok();
  const double adds_s = bench::now_seconds() - t0;
  std::printf("%s (%s):\n", where, base.c_str());
  std::printf("  import of %d messages in %d packets: %.3f s (%s; %d imported, %d packets)\n", adds,
              kPackets, toss_s, tossed.ok() ? "ok" : tossed.message().c_str(), count.imported,
              count.packets);
  std::printf("    wall: %s\n", wall_state(files, dir.path()).c_str());
  std::printf("  %d local adds: %.3f s%s\n", adds, adds_s, ok ? "" : " [an add failed]");
  std::printf("    wall: %s\n", wall_state(files, local_dir.path()).c_str());
  std::printf("  import / adds %.3f\n", toss_s / adds_s);
}

void session_toss_cost(const std::string& base, int packets) {
  TempDir dir{(fs::path(base) / "qw-net-bench-waiting").string()};
  WaitingPackets waiting(dir.path(), packets, 1);
  WallFiles wall(waiting.files, waiting.clock, full_wall_settings(dir.path()));
  DiscardedLog log;
  Tosser tosser(waiting.files, waiting.clock, wall, waiting.config, waiting.paths, log);
  TossCount count;
  const double t0 = bench::now_seconds();
  (void)tosser.toss_for(kSessionTossMs, count);
  std::printf("  %d packets waiting: the caller waits %.3f s (%d tossed; bound %.1f s)\n", packets,
              bench::now_seconds() - t0, count.packets, kSessionTossMs / 1000.0);
}

}  // namespace
}  // namespace qw

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const int messages = argc > 2 ? std::max(100, std::atoi(argv[2])) : 10000;
  std::printf("What an export adds to a caller's add on a full wall of %d\n", qw::kFullWall);
  qw::export_cost("on disk", QW_SOURCE_DIR "/build-bench", rounds);
  if (std::filesystem::is_directory("/dev/shm")) qw::export_cost("on tmpfs", "/dev/shm", rounds);
  std::printf("Import beside local adds\n");
  if (std::filesystem::is_directory("/dev/shm")) qw::import_cost("on tmpfs", "/dev/shm", messages);
  qw::import_cost("on disk", QW_SOURCE_DIR "/build-bench", messages);
  std::printf("A session's toss at its start, on disk (%s)\n", QW_SOURCE_DIR "/build-bench");
  for (const int packets : {20000, 100000})
    qw::session_toss_cost(QW_SOURCE_DIR "/build-bench", packets);
  return 0;
}
