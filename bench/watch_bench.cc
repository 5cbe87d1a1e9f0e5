// What a sysop watching a node costs the caller and the machine, on the
// built door as a BBS starts it (the line on a pseudo-terminal) with
// `quipwall --watch 1` on a second one:
//  (1) a 1 MB ANSI screen shown to the caller with one watcher attached
//      beside none, interleaved rounds, the median of the per-round ratios
//      (target: at least 0.9);
//  (2) the bytes a watcher is sent for one changed cell (in-process);
//  (3) wake-ups of an idle node with one watcher attached, over 10 s, beside
//      one without (target: at most 1 a second).
//
//   watch_bench [rounds, default 30] [idle seconds, default 10]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ansi_corpus.h"
#include "platform/posix/posix_console.h"
#include "platform/posix/posix_keyboard.h"
#include "platform/posix/watch_server.h"
#include "platform/watch_protocol.h"
#include "pty_session.h"
#include "startup/watch_words.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using qw::bench::DoorScratch;
using qw::bench::kMenuText;
using qw::bench::now_seconds;
using qw::bench::OnPty;

// A watcher's terminal read as fast as it comes, as a sysop's would be.
struct DrainedWatcher {
  OnPty pty;
  std::atomic<bool> stop{false};
  std::atomic<size_t> bytes{0};
  std::thread reader;

  explicit DrainedWatcher(const fs::path& dir) : pty(dir, {QW_BINARY, "--watch", "1"}) {
    reader = std::thread([this] {
      char buf[65536];
      while (!stop) {
        pollfd p{pty.master, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = read(pty.master, buf, sizeof buf);
        if (n <= 0) break;
        bytes += static_cast<size_t>(n);
      }
    });
  }
  ~DrainedWatcher() {
    stop = true;
    reader.join();
  }
  // Attached once its first frame (a whole screen) has come.
  bool attached(double seconds = 10) {
    const double end = now_seconds() + seconds;
    while (now_seconds() < end && bytes < 2000) usleep(10000);
    return bytes >= 2000;
  }
};

// The caller's rate for the big screen, bytes a second; 0 when it failed.
double one_showing(const DoorScratch& scratch, bool watched, size_t* watcher_bytes) {
  OnPty door(scratch.dir, {QW_BINARY, "DOOR.SYS"});
  bool found = false;
  door.read_until(kMenuText, 20, &found);
  if (!found) return 0;
  fs::copy_file(scratch.dir / "ART.ANS", scratch.dir / "WALL.ANS",
                fs::copy_options::overwrite_existing);
  std::unique_ptr<DrainedWatcher> watcher;
  if (watched) {
    watcher = std::make_unique<DrainedWatcher>(scratch.dir);
    if (!watcher->attached()) return 0;
  }
  const size_t before = watcher ? watcher->bytes.load() : 0;
  door.type("r");
  const size_t total = door.read_until("Press any key to Continue", 60, &found);
  if (!found) return 0;
  const double rate = door.rate_since_first(total);
  if (watcher) {
    usleep(100000);  // the last frame
    *watcher_bytes = watcher->bytes - before;
  }
  return rate;
}

void big_screen(int rounds) {
  DoorScratch scratch;
  std::ofstream(scratch.dir / "ART.ANS", std::ios::binary) << qw::bench::ansi_art(1 << 20);
  std::vector<double> ratios, alone, watched;
  size_t watcher_bytes = 0;
  const double load = qw::bench::load_average();
  for (int round = 0; round < rounds; ++round) {
    // Which kind goes first alternates, so a drift in the machine's load
    // falls on both.
    double with = 0, without = 0;
    if (round % 2 == 0) {
      without = one_showing(scratch, false, nullptr);
      with = one_showing(scratch, true, &watcher_bytes);
    } else {
      with = one_showing(scratch, true, &watcher_bytes);
      without = one_showing(scratch, false, nullptr);
    }
    if (with <= 0 || without <= 0) {
      std::printf("round %d failed\n", round);
      continue;
    }
    alone.push_back(without);
    watched.push_back(with);
    ratios.push_back(with / without);
  }
  if (ratios.empty()) return;
  const auto median = [](const std::vector<double>& v) { return qw::bench::spread_of(v).median; };
  qw::bench::print_series("1 MB ANSI screen to the caller, watched and not interleaved",
                          static_cast<int>(ratios.size()), load);
  std::printf("  unwatched %.1f MB/s, one watcher %.1f MB/s (medians)\n", median(alone) / 1e6,
              median(watched) / 1e6);
  qw::bench::print_spread("watched / unwatched", ratios, "(target >= 0.90)", "%.3f");
  std::printf("  the watcher was sent %.0f KB for it\n",
              static_cast<double>(watcher_bytes) / 1024.0);
}

// In-process: what one changed cell costs on the watcher's socket.
void one_cell() {
  qw::TempDir temp("qw-watch-cell");
  const fs::path was = fs::current_path();
  fs::current_path(temp.path());
  {
    qw::HeadlessConsole console;
    qw::NullKeyboard keyboard;
    auto server = qw::WatchServer::listen(1, console, keyboard);
    if (!server) {
      std::printf("cannot listen: %s\n", server.status().message().c_str());
      fs::current_path(was);
      return;
    }
    int sv[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv);
    (*server)->set_words(qw::watcher_words(1));
    qw::TextScreen screen;
    (*server)->present(screen);
    (*server)->take_connection(sv[1], {geteuid(), getegid(), {}});
    const std::string hello =
        qw::watch::encode(qw::watch::hello, qw::watch::hello_payload(qw::watch::Request::watch));
    if (write(sv[0], hello.data(), hello.size()) < 0) std::perror("write");
    const auto serve = [&] {
      std::vector<pollfd> fds;
      (*server)->add_pollfds(fds);
      (*server)->before_sleep();
      poll(fds.data(), fds.size(), 20);
      (*server)->after_poll(fds.data(), fds.size());
      (*server)->before_sleep();
    };
    const auto drain = [&] {
      size_t n = 0;
      char buf[65536];
      pollfd p{sv[0], POLLIN, 0};
      while (poll(&p, 1, 50) > 0) {
        const ssize_t got = read(sv[0], buf, sizeof buf);
        if (got <= 0) break;
        n += static_cast<size_t>(got);
      }
      return n;
    };
    serve();
    const size_t first = drain();
    // The first key takes the detach notice away; then one cell at a time.
    const std::string key = qw::watch::encode(qw::watch::keys, "a");
    if (write(sv[0], key.data(), key.size()) < 0) std::perror("write");
    serve();
    drain();
    (*server)->read_key();
    std::vector<size_t> cells;
    for (int i = 0; i < 20; ++i) {
      screen.put(10, 10 + i, static_cast<uint8_t>('A' + i), static_cast<uint8_t>(7 + (i % 2)));
      screen.set_cursor(10, 11 + i);
      (*server)->present(screen);
      usleep((qw::WatchServer::kFrameIntervalMs + 5) * 1000);
      serve();
      cells.push_back(drain());
    }
    std::sort(cells.begin(), cells.end());
    std::printf("bytes sent to a watcher: the first, whole screen %zu; one changed cell %zu\n",
                first, cells[cells.size() / 2]);
    std::printf("  (median of 20, header of 3 included; target <= 32, the console's own ~20)\n");
    close(sv[0]);
  }
  fs::current_path(was);
}

void idle(double seconds) {
  DoorScratch scratch;
  // Two nodes in one directory: node 1 watched, node 2 not.
  {
    std::string text = qw::bench::read_whole(scratch.dir / "DOOR.SYS");
    text.replace(0, text.find("\n38400\nY"), "COM2:\n38400\n8\n2");  // node 2 on line 4
    fs::create_directory(scratch.dir / "node2");
    std::ofstream(scratch.dir / "node2" / "DOOR.SYS", std::ios::binary) << text;
  }
  OnPty watched(scratch.dir, {QW_BINARY, "DOOR.SYS"});
  OnPty plain(scratch.dir, {QW_BINARY, "node2/DOOR.SYS"});
  bool watched_up = false, plain_up = false;
  watched.read_until(kMenuText, 20, &watched_up);
  plain.read_until(kMenuText, 20, &plain_up);
  if (!watched_up || !plain_up) {
    std::printf("idle: the doors never showed their menus\n");
    return;
  }
  DrainedWatcher watcher(scratch.dir);
  if (!watcher.attached()) {
    std::printf("idle: the watcher never attached\n");
    return;
  }
  usleep(500000);
  const long plain0 = qw::bench::usage_of(plain.pid).switches;
  const long watched0 = qw::bench::usage_of(watched.pid).switches;
  const double start = now_seconds();
  usleep(static_cast<useconds_t>(seconds * 1e6));
  const double wall = now_seconds() - start;
  const double plain_rate =
      static_cast<double>(qw::bench::usage_of(plain.pid).switches - plain0) / wall;
  const double watched_rate =
      static_cast<double>(qw::bench::usage_of(watched.pid).switches - watched0) / wall;
  std::printf("idle nodes at the menu for %.1f s\n", wall);
  std::printf("  one watcher: %.2f wake-ups a second (target <= 1)\n", watched_rate);
  std::printf("  no watcher:  %.2f wake-ups a second (target 0)\n", plain_rate);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 30;
  const double idle_seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
  signal(SIGPIPE, SIG_IGN);
  big_screen(rounds);
  if (!getenv("QW_ONLY_SCREEN")) one_cell();
  if (!getenv("QW_ONLY_SCREEN")) idle(idle_seconds);
  return 0;
}
