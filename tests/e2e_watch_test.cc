// The built door serving a remote caller on one pseudo-terminal while the
// sysop watches it with `quipwall --watch 1` on a second: what the watcher
// shows, what its keys do, and that nothing it does (or suffers) reaches the
// caller uninvited. Then the socket's life and who may use it.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "door_run.h"
#include "platform/watch_protocol.h"
#include "terminal_model.h"

namespace {

namespace fs = std::filesystem;
using qw::testing::DoorRun;
using qw::testing::TerminalModel;

// It caps a wait and is not a pause: the reads below return as soon as their condition holds, so a
// passing test rarely comes near it.
constexpr int kPatienceMs = 20000;  // a loaded CI machine is slow, never this slow
const char kMenu[] = "What would you like to do?";

void write_door_sys(const fs::path& dir) {
  std::ofstream drop(dir / "DOOR.SYS", std::ios::binary);
  drop << "COM1:\n38400\n8\n1\n38400\nY\nY\nY\nY\nCALLER ONE\nSomewhere\n";
  for (int i = 12; i <= 18; ++i) drop << "\n";
  drop << "30\nGR\n";
}

// `quipwall` run by the sysop in the wall's directory, on a terminal of its
// own; its screen read back through a model of that terminal.
struct Watcher {
  // The test's side of the pseudo-terminal. Bytes written here arrive as the sysop's keys, and
  // what the program prints is read from here.
  int master = -1;
  // Set back to -1 once the child has been reaped, by wait_exit or by a test that reaps it itself,
  // so that the destructor does not signal a number the system may have given to another process.
  pid_t pid = -1;
  // The raw bytes since the start, for checks on escape sequences and on messages that the screen
  // model may no longer hold.
  std::string output;
  TerminalModel screen;

  // `as_uid`: run as that user (and group), when the test may; -1 as itself.
  // `env`: set for it, on a colour xterm without NO_COLOR otherwise.
  // `program`: the client to run, which that user must be able to reach.
  Watcher(const fs::path& dir, const std::vector<std::string>& args, int rows = 25, int cols = 80,
          int as_uid = -1, const qw::testing::PtyEnv& env = {},
          const std::string& program = qw::testing::door_binary()) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
      if (as_uid >= 0 && (setgroups(0, nullptr) != 0 || setgid(as_uid) != 0 || setuid(as_uid) != 0))
        _exit(97);
      if (chdir(dir.c_str()) != 0) _exit(99);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      setenv("TERM", "xterm", 1);
      unsetenv("NO_COLOR");
      for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
      execv(program.c_str(), argv.data());
      _exit(98);
    }
  }
  ~Watcher() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (master >= 0) close(master);
  }
  // Reads what comes for up to `ms`, until `done` holds of the screen.
  bool until(const std::function<bool(const TerminalModel&)>& done, int ms = kPatienceMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done(screen)) {
      if (std::chrono::steady_clock::now() >= end || master < 0) return false;
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buf[8192];
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) return done(screen);
      output.append(buf, static_cast<size_t>(n));
      screen.feed(std::string_view(buf, static_cast<size_t>(n)));
    }
    return true;
  }
  bool shows(const std::string& text, int ms = kPatienceMs) {
    return until([&](const TerminalModel& s) { return s.shows(text); }, ms);
  }
  void type(const std::string& bytes) {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  int wait_exit(int ms = kPatienceMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      until([](const TerminalModel&) { return false; }, 20);
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        until([](const TerminalModel&) { return false; }, 100);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    }
    return -1;
  }
};

// A remote session at its menu, with its socket in place.
struct WatchedNode {
  DoorRun door{{"DOOR.SYS"}, true, write_door_sys};
  // Built from door.dir, so it has to stay declared after `door`: members are initialised in the
  // order of their declaration.
  fs::path socket = door.dir / "QUIPWALL1.SCK";

  // EXPECT is used because ASSERT contains a return that a constructor cannot compile. A node that
  // did not come up is therefore reported, but the test body still runs.
  WatchedNode() {
    EXPECT_TRUE(door.read_until(kMenu, kPatienceMs)) << door.output;
    // symlink_status looks at the directory entry itself and does not open or connect to it, so
    // the check does not disturb the door.
    EXPECT_TRUE(fs::exists(fs::symlink_status(socket))) << "listening once the menu is up";
  }
};

// A missing log gives an empty string, so the searches for its lines then fail with nothing
// printed beside them.
std::string log_of(const fs::path& dir) {
  std::ifstream in(dir / "QUIPWALL.LOG", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Reads the three characters before " min.", so " 29 min." gives 29, atoi skipping the leading
// blank. Gives -1 when the row has no such text, and 0 when those characters are no number;
// callers wait for a value above zero for that reason.
int minutes_on_status_row(const TerminalModel& s) {
  const std::string row = s.row(25);
  const size_t at = row.find(" min.");
  if (at == std::string::npos || at < 3) return -1;
  return std::atoi(row.substr(at - 3, 3).c_str());
}

TEST(WatchEndToEnd, WatcherSeesTheMenuAndBothStatusLines) {
  WatchedNode node;
  Watcher watcher(node.door.dir, {"--watch", "1"});
  ASSERT_TRUE(watcher.shows(kMenu)) << watcher.output;
  EXPECT_TRUE(watcher.shows("(E)nter a line"));
  ASSERT_TRUE(watcher.until([](const TerminalModel& s) {
    return s.row(25).find("Caller One") != std::string::npos && minutes_on_status_row(s) > 0;
  })) << watcher.screen.dump();
  EXPECT_NE(watcher.screen.row(24).find("QuipWall v.1"), std::string::npos)
      << watcher.screen.dump();
  EXPECT_NE(watcher.screen.row(24).find("Watching node 1. Ctrl-] detaches. QuipWall v.1"),
            std::string::npos)
      << "the first screen says how to leave, the title after a blank: " << watcher.screen.dump();
  EXPECT_NE(watcher.screen.row(25).find("38400"), std::string::npos) << watcher.screen.dump();
}

// The door on the caller's line has no terminal of its own, so nothing of
// its own console decides: the watcher's terminal does.
TEST(WatchEndToEnd, TheWatcherSeesTheCallersColoursUnlessItsTerminalHasNone) {
  WatchedNode node;
  const auto status_row_pen = [](const TerminalModel& s) { return s.pen_at(25, 1); };
  const auto menu_is_up = [](const TerminalModel& s) {
    return s.shows(kMenu) && s.row(25).find("Caller One") != std::string::npos;
  };
  const struct {
    const char* name;
    qw::testing::PtyEnv env;
    TerminalModel::Pen status;
  } cases[] = {
      {"colour", {}, {.fg = 96, .bg = 44}},
      {"NO_COLOR", {{"NO_COLOR", "1"}}, {.bold = true, .reverse = true}},
      {"TERM=dumb", {{"TERM", "dumb"}}, {.bold = true, .reverse = true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Watcher watcher(node.door.dir, {"--watch", "1"}, 25, 80, -1, c.env);
    ASSERT_TRUE(watcher.until(menu_is_up)) << watcher.screen.dump();
    EXPECT_EQ(status_row_pen(watcher.screen), c.status);
    bool coloured = false;
    for (int r = 1; r <= TerminalModel::kRows; ++r)
      for (int col = 1; col <= TerminalModel::kCols; ++col)
        coloured = coloured || watcher.screen.pen_at(r, col).coloured();
    EXPECT_EQ(coloured, c.env.empty());
    watcher.type("\x1d");
    EXPECT_EQ(watcher.wait_exit(), 0);
  }
}

TEST(WatchEndToEnd, AltEqualsInTheWatcherAddsAMinuteOnItsStatusRow) {
  WatchedNode node;
  Watcher watcher(node.door.dir, {"--watch", "1"});
  ASSERT_TRUE(watcher.until([](const TerminalModel& s) { return minutes_on_status_row(s) > 0; }))
      << watcher.screen.dump();
  const int before = minutes_on_status_row(watcher.screen);
  // A terminal sends Alt with a key as ESC followed by that key, here in a single write so that
  // the two bytes travel together.
  watcher.type("\x1b=");
  EXPECT_TRUE(watcher.until([&](const TerminalModel& s) {
    return minutes_on_status_row(s) == before + 1;
  })) << watcher.screen.dump();
  // Two presses from the raised count: with 30 at the start, the first key made it 31 and these
  // bring it to 29, one below `before`.
  watcher.type("\x1b-\x1b-");
  EXPECT_TRUE(watcher.until([&](const TerminalModel& s) {
    return minutes_on_status_row(s) == before - 1;
  })) << watcher.screen.dump();
}

TEST(WatchEndToEnd, AltCOpensChatAndEachSideSeesTheOther) {
  WatchedNode node;
  Watcher watcher(node.door.dir, {"--watch", "1"});
  ASSERT_TRUE(watcher.shows(kMenu)) << watcher.output;
  // The literal is split because a hex escape takes as many hex digits as follow: "\x1bc" would be
  // read as one oversized escape. The other Alt keys here are not hex digits and need no split.
  watcher.type(
      "\x1b"
      "c");
  ASSERT_TRUE(node.door.read_until("Sysop Chat Mode Entered", kPatienceMs)) << node.door.output;
  ASSERT_TRUE(node.door.read_until("this is the Sysop.", kPatienceMs));
  ASSERT_TRUE(watcher.shows("ESC to End Chat Mode")) << watcher.screen.dump();
  watcher.type("Hello from the sysop");
  EXPECT_TRUE(node.door.read_until("Hello from the sysop", kPatienceMs)) << node.door.output;
  node.door.type("hi back");
  EXPECT_TRUE(watcher.shows("hi back")) << watcher.screen.dump();
  // A lone ESC, typed on its own, ends the chat; the menu's wait goes on.
  usleep(200000);
  watcher.type("\x1b");
  EXPECT_TRUE(node.door.read_until("Sysop Chat Mode Ended", kPatienceMs)) << node.door.output;
  // The key shows that the session is back in its menu: it must act as a menu choice and no longer
  // as chat text.
  node.door.type("r");
  EXPECT_TRUE(node.door.read_until("Press any key to Continue", kPatienceMs)) << node.door.output;
}

TEST(WatchEndToEnd, AltHHangsTheCallerUpAndTheWatcherIsTold) {
  WatchedNode node;
  Watcher watcher(node.door.dir, {"--watch", "1"});
  ASSERT_TRUE(watcher.shows(kMenu)) << watcher.output;
  watcher.type("\x1bh");
  // On a pseudo-terminal the BBS keeps the caller: the sysop is told so.
  EXPECT_TRUE(watcher.shows("the BBS keeps the line")) << watcher.screen.dump();
  EXPECT_EQ(node.door.wait_exit(kPatienceMs), 0);
  EXPECT_EQ(watcher.wait_exit(), 0);
  EXPECT_NE(watcher.output.find("The session on node 1 has ended."), std::string::npos)
      << watcher.output;
  EXPECT_FALSE(fs::exists(fs::symlink_status(node.socket)));
  EXPECT_NE(log_of(node.door.dir).find(" node 1 end sysop-hang-up (line kept by the BBS)\n"),
            std::string::npos)
      << log_of(node.door.dir);
}

// Where the door holds the caller's socket, as its line or while the BBS
// relays that socket to the door's terminal, Alt-H lets the caller go at
// once though the BBS still holds the socket too.
TEST(WatchEndToEnd, AltHClosesTheCallersSocketWithinASecond) {
  for (const char* type : {"2", "0"}) {
    SCOPED_TRACE(std::string("comm type ") + type);
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    const int caller = sv[0], door_end = sv[1];
    fcntl(door_end, F_SETFD, 0);
    auto door32 = [type, door_end](const fs::path& dir) {
      std::ofstream drop(dir / "door32.sys", std::ios::binary);
      drop << type << "\n" << door_end << "\n38400\nBBS 1.0\n1\nCALLER ONE\n\n50\n30\n1\n4\n";
    };
    // The test holds the door's end too, as the BBS does: only a shutdown
    // ends the call then.
    DoorRun door({"door32.sys"}, true, door32);
    std::string on_socket;
    const bool relayed = std::string(type) == "0";
    ASSERT_TRUE(relayed ? door.read_until(kMenu, kPatienceMs)
                        : qw::read_fd_until(caller, on_socket, kMenu, kPatienceMs))
        << door.output << on_socket;
    Watcher watcher(door.dir, {"--watch", "4"});
    ASSERT_TRUE(watcher.shows(kMenu)) << watcher.output;
    watcher.type("\x1bh");
    const auto pressed = std::chrono::steady_clock::now();
    bool closed = false;
    while (!closed && std::chrono::steady_clock::now() - pressed < std::chrono::seconds(1)) {
      pollfd p{caller, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(caller, buf, sizeof buf);
      closed = n == 0;
      if (n > 0) on_socket.append(buf, static_cast<size_t>(n));
    }
    EXPECT_TRUE(closed) << "end of file within a second";
    if (relayed) EXPECT_EQ(on_socket, "") << "the relayed socket is never written";
    EXPECT_EQ(door.wait_exit(kPatienceMs), 0);
    EXPECT_NE(log_of(door.dir).find(" node 4 end sysop-hang-up\n"), std::string::npos)
        << log_of(door.dir);
    close(caller);
    close(door_end);
  }
}

TEST(WatchEndToEnd, CtrlBracketDetachesAndLeavesTheCallerAtTheMenu) {
  WatchedNode node;
  Watcher watcher(node.door.dir, {"--watch", "1"});
  ASSERT_TRUE(watcher.shows(kMenu)) << watcher.output;
  // Emptied after the watcher has shown the menu, so that whatever is found later was sent during
  // or after the detaching.
  node.door.output.clear();
  // The byte 0x1D is what a terminal sends for Ctrl-].
  watcher.type("\x1d");
  EXPECT_EQ(watcher.wait_exit(), 0);
  EXPECT_NE(watcher.output.find("Detached from node 1."), std::string::npos) << watcher.output;
  // This sequence leaves xterm's alternate screen. The tests of refused watchers search for its
  // counterpart, ending in h, to show that the screen was never taken.
  EXPECT_NE(watcher.output.find("\x1b[?1049l"), std::string::npos) << "terminal handed back";
  // Nothing reached the caller, who is still at the menu and carries on.
  usleep(300000);
  // Nothing is expected to match this text, so the call merely collects whatever arrives within
  // 100 ms.
  node.door.read_until("\x01never", 100);
  EXPECT_EQ(node.door.output, "");
  node.door.type("r");
  EXPECT_TRUE(node.door.read_until("Press any key to Continue", kPatienceMs)) << node.door.output;
}

// The sysop's terminal comes back as it was, however the watcher ends.
TEST(WatchEndToEnd, ASignalledWatcherHandsItsTerminalBack) {
  WatchedNode node;
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    Watcher watcher(node.door.dir, {"--watch", "1"});
    ASSERT_TRUE(watcher.shows(kMenu)) << watcher.output;
    EXPECT_NE(watcher.output.find("\x1b[?1036s\x1b[?1036h"), std::string::npos)
        << "Alt asked to send ESC";
    kill(watcher.pid, sig);
    EXPECT_EQ(watcher.wait_exit(), 0) << sig;
    EXPECT_NE(watcher.output.find("\x1b[?1049l"), std::string::npos) << sig;
    EXPECT_NE(watcher.output.find("\x1b[?1036l\x1b[?1036r"), std::string::npos)
        << "Alt put back as it was: " << sig;
  }
  node.door.type("r");
  EXPECT_TRUE(node.door.read_until("Press any key to Continue", kPatienceMs)) << node.door.output;
  // The sysop's log names who came and went.
  const passwd* me = getpwuid(geteuid());
  ASSERT_NE(me, nullptr);
  const std::string log = log_of(node.door.dir);
  EXPECT_NE(log.find(std::string(" node 1 watch attached: ") + me->pw_name), std::string::npos)
      << log;
  EXPECT_NE(log.find(std::string(" node 1 watch detached: ") + me->pw_name), std::string::npos)
      << log;
}

TEST(WatchEndToEnd, KillingTheWatcherLeavesTheCallerUntouched) {
  WatchedNode node;
  {
    Watcher watcher(node.door.dir, {"--watch", "1"});
    ASSERT_TRUE(watcher.shows(kMenu)) << watcher.output;
    node.door.output.clear();
    kill(watcher.pid, SIGKILL);
    // Reaped by hand, because what counts here is the sudden death; with pid at -1 the destructor
    // then has just the terminal to close.
    waitpid(watcher.pid, nullptr, 0);
    watcher.pid = -1;
  }  // and its terminal closed
  usleep(300000);
  node.door.read_until("\x01never", 100);
  EXPECT_EQ(node.door.output, "");
  // Besides showing that the caller carries on, this moves the session off the menu, so the second
  // watcher must be given the present screen and not the one the first had seen.
  node.door.type("e");
  EXPECT_TRUE(node.door.read_until("Enter your Line", kPatienceMs)) << node.door.output;
  // A second watcher comes and sees the screen as it is now.
  Watcher again(node.door.dir, {"--watch", "1"});
  EXPECT_TRUE(again.shows("Enter your Line")) << again.screen.dump();
}

TEST(WatchEndToEnd, TwoWatchersSeeTheSameScreenAndEithersKeysCount) {
  WatchedNode node;
  Watcher one(node.door.dir, {"--watch", "1"});
  Watcher two(node.door.dir, {"--watch", "1"});
  ASSERT_TRUE(one.shows(kMenu));
  ASSERT_TRUE(two.shows(kMenu));
  ASSERT_TRUE(one.until([](const TerminalModel& s) { return minutes_on_status_row(s) > 0; }));
  const int before = minutes_on_status_row(one.screen);
  // Typed at the second terminal and looked for on the first, so the change has to pass through
  // the door to be seen.
  two.type("\x1b=");
  EXPECT_TRUE(one.until([&](const TerminalModel& s) {
    return minutes_on_status_row(s) == before + 1;
  })) << one.screen.dump();
  one.type("\x1bx");
  EXPECT_EQ(node.door.wait_exit(kPatienceMs), 0) << "Alt-X from either ends the door";
  EXPECT_EQ(two.wait_exit(), 0);
}

TEST(WatchEndToEnd, AltJIsRefusedOnAWatchedNode) {
  WatchedNode node;
  Watcher watcher(node.door.dir, {"--watch", "1"});
  ASSERT_TRUE(watcher.shows(kMenu));
  node.door.output.clear();
  watcher.type("\x1bj");
  EXPECT_TRUE(watcher.shows("No shell on a watched node")) << watcher.screen.dump();
  // Gives a stray notice 300 ms to turn up. The check is then for one word, not for an empty
  // stream.
  node.door.read_until("\x01never", 300);
  EXPECT_EQ(node.door.output.find("shelled"), std::string::npos) << node.door.output;
}

// However the session ends, no socket is left to tell of a node long gone.
TEST(WatchEndToEnd, TheSocketIsGoneAfterEveryWayOut) {
  const struct {
    const char* how;
    // Sets the ending in motion; the loop below waits for the door itself, so an entry need not.
    std::function<void(WatchedNode&)> end;
  } ways[] = {
      {"caller leaves", [](WatchedNode& n) { n.door.type("l"); }},
      {"caller hangs up", [](WatchedNode& n) { n.door.hang_up(); }},
      {"SIGTERM", [](WatchedNode& n) { kill(n.door.pid, SIGTERM); }},
      {"SIGHUP", [](WatchedNode& n) { kill(n.door.pid, SIGHUP); }},
      {"SIGINT", [](WatchedNode& n) { kill(n.door.pid, SIGINT); }},
      {"Alt-X from a watcher",
       [](WatchedNode& n) {
         Watcher w(n.door.dir, {"--watch", "1"});
         // Inside the lambda a failed ASSERT returns to the loop, which then waits for a door that
         // nobody has told to stop.
         ASSERT_TRUE(w.shows(kMenu));
         w.type("\x1bx");
         EXPECT_EQ(w.wait_exit(), 0);
       }},
  };
  for (const auto& way : ways) {
    WatchedNode node;
    way.end(node);
    // Code 0 is asked of the signals too, so the door has to catch them and clean up, where the
    // default action would kill it and leave the socket behind.
    EXPECT_EQ(node.door.wait_exit(kPatienceMs), 0) << way.how;
    EXPECT_FALSE(fs::exists(fs::symlink_status(node.socket))) << way.how;
  }
}

// A socket whose door died without removing it (SIGKILL): nobody answers.
void plant_stale_socket(const fs::path& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The address starts out zeroed and one byte is held back, so the path stays terminated. One
  // that does not fit is cut short without notice, so callers need short directories.
  path.string().copy(addr.sun_path, sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(fd);
}

TEST(WatchEndToEnd, ListingShowsTheRunningNodes) {
  qw::TempDir empty("qw-watch-none");
  // The directory is not quite empty: a leftover socket must not count as a running node either.
  plant_stale_socket(fs::path(empty.path()) / "QUIPWALL7.SCK");
  Watcher none(empty.path(), {"--watch"});
  EXPECT_EQ(none.wait_exit(), 0);
  EXPECT_NE(none.output.find("No nodes are running."), std::string::npos) << none.output;

  WatchedNode node;
  plant_stale_socket(node.door.dir / "QUIPWALL7.SCK");
  Watcher list(node.door.dir, {"--watch"});
  EXPECT_EQ(list.wait_exit(), 0);
  EXPECT_NE(list.output.find("   1  Caller One"), std::string::npos) << list.output;
  EXPECT_NE(list.output.find("menu"), std::string::npos) << list.output;
  EXPECT_NE(list.output.find(" min"), std::string::npos) << list.output;
  EXPECT_EQ(list.output.find("   7 "), std::string::npos) << "a stale node is not running";

  node.door.type("e");
  ASSERT_TRUE(node.door.read_until("Enter your Line", kPatienceMs));
  // A listing ends after printing, so the caller's new activity takes a second run to see.
  Watcher entering(node.door.dir, {"--watch"});
  EXPECT_EQ(entering.wait_exit(), 0);
  EXPECT_NE(entering.output.find("entering a line"), std::string::npos) << entering.output;
}

TEST(WatchEndToEnd, WatchingANodeThatIsNotThereSaysSoAndExits2) {
  WatchedNode node;
  plant_stale_socket(node.door.dir / "QUIPWALL7.SCK");
  // Node 5 has no socket file at all, while node 7 has one that refuses connections. The two get
  // different messages but the same exit code 2.
  const struct {
    const char* node;
    const char* says;
  } cases[] = {
      {"5", "node 5 is not running here"},
      {"7", "node 7 has ended"},
  };
  for (const auto& c : cases) {
    Watcher w(node.door.dir, {"--watch", c.node});
    EXPECT_EQ(w.wait_exit(), 2) << c.node;
    EXPECT_NE(w.output.find(c.says), std::string::npos) << w.output;
    EXPECT_EQ(w.output.find("\x1b[?1049h"), std::string::npos) << "the terminal was not taken";
  }
  // And once the session has ended.
  node.door.type("l");
  ASSERT_EQ(node.door.wait_exit(kPatienceMs), 0);
  // The door removed its socket on leaving, so the message is the one for an absent file and not
  // "has ended".
  Watcher late(node.door.dir, {"--watch", "1"});
  EXPECT_EQ(late.wait_exit(), 2);
  EXPECT_NE(late.output.find("node 1 is not running here"), std::string::npos) << late.output;
}

TEST(WatchEndToEnd, AStaleSocketIsReplacedAndARunningOneIsNot) {
  DoorRun door({"DOOR.SYS"}, true, [](const fs::path& dir) {
    write_door_sys(dir);
    // Takes the very name the door wants for node 1. Binding to an existing path fails, so the
    // menu can be watched only if the door cleared the old file first.
    plant_stale_socket(dir / "QUIPWALL1.SCK");
  });
  ASSERT_TRUE(door.read_until(kMenu, kPatienceMs));
  Watcher watcher(door.dir, {"--watch", "1"});
  EXPECT_TRUE(watcher.shows(kMenu)) << watcher.output;
}

// A door of a later version on the socket: the watcher says which versions
// met and does not take the terminal.
TEST(WatchEndToEnd, ADoorOfAnotherVersionIsRefusedWithAClearMessage) {
  qw::TempDir dir("qw-watch-version");
  const fs::path path = fs::path(dir.path()) / "QUIPWALL9.SCK";
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  path.string().copy(addr.sun_path, sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Listening starts before the fork, so the kernel queues the watcher's connection even if the
  // child has not yet reached accept.
  ASSERT_EQ(listen(listener, 1), 0);
  const pid_t door = fork();
  if (door == 0) {
    const int fd = accept(listener, nullptr, nullptr);
    char buf[256];
    if (fd >= 0 && read(fd, buf, sizeof buf) > 0) {
      // The payload opens with version 2 and node 9. The extra word stands for fields this version
      // does not know, which must not hide the version number.
      const std::string welcome = qw::watch::encode(qw::watch::welcome, "2 9 extras");
      if (write(fd, welcome.data(), welcome.size()) < 0) _exit(1);
      pollfd p{fd, POLLIN, 0};
      poll(&p, 1, kPatienceMs);  // until the watcher hangs up
    }
    // _exit ends the copy of the test process here, without running the test's destructors or the
    // framework's exit handlers a second time.
    _exit(0);
  }
  // The child holds its own copy of the listening socket, so closing this one does not stop it
  // accepting.
  close(listener);
  Watcher watcher(dir.path(), {"--watch", "9"});
  EXPECT_EQ(watcher.wait_exit(), 2);
  EXPECT_NE(watcher.output.find("node 9 speaks watch protocol version 2; this quipwall speaks "
                                "version 1"),
            std::string::npos)
      << watcher.output;
  EXPECT_EQ(watcher.output.find("\x1b[?1049h"), std::string::npos);
  // Ends the child if it is still waiting. If it has already left, its number stays reserved until
  // the waitpid below, so no other process can be hit.
  kill(door, SIGKILL);
  waitpid(door, nullptr, 0);
}

// A socket's path has room for about a hundred bytes; a BBS's directory
// may be longer.
TEST(WatchEndToEnd, AWallDirectoryOfALongPathIsWatchedToo) {
  WatchedNode node;
  qw::TempDir outer("qw-watch-long");
  fs::path deep = fs::path(outer.path()) / std::string(100, 'd');
  fs::create_directories(deep);
  // The door keeps its short directory and the link gives the same place a long name, so it is the
  // watcher's handling of the path that is tested.
  fs::create_directory_symlink(node.door.dir, deep / "wall");
  const std::string dir = (deep / "wall").string();
  // On Linux the path field of a socket address has 108 bytes. The hundred d's alone do not pass
  // that, so the total is checked before it is relied on.
  ASSERT_GT(dir.size(), 108u);
  Watcher list(outer.path(), {"--dir", dir, "--watch"});
  EXPECT_EQ(list.wait_exit(), 0);
  EXPECT_NE(list.output.find("   1  Caller One"), std::string::npos) << list.output;
  Watcher watcher(outer.path(), {"--dir", dir, "--watch", "1"});
  EXPECT_TRUE(watcher.shows(kMenu)) << watcher.output;
}

TEST(WatchEndToEnd, TooSmallATerminalIsRefusedBeforeAttaching) {
  WatchedNode node;
  // One row short of the 25 that are needed; the last two rows hold the status lines.
  Watcher small(node.door.dir, {"--watch", "1"}, 24, 80);
  EXPECT_EQ(small.wait_exit(), 2);
  EXPECT_NE(small.output.find("80x25 or larger"), std::string::npos) << small.output;
}

// --- Who may watch ---------------------------------------------------------

int connect_unix(const fs::path& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  path.string().copy(addr.sun_path, sizeof addr.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Connects to `socket` as `uid`/`gid` in a child and says hello; returns the
// type of the door's answer ('W' welcome, 'N' refused), or 0 for none.
char answer_as(const fs::path& socket, uid_t uid, gid_t gid) {
  int result[2];
  if (pipe(result) != 0) return 0;
  // A child is needed because a process that has given up root cannot take it back, and the test
  // has to go on as root.
  const pid_t child = fork();
  if (child == 0) {
    close(result[0]);
    setgroups(0, nullptr);
    if (setgid(gid) != 0 || setuid(uid) != 0) _exit(1);
    const int fd = connect_unix(socket);
    char type = 0;
    if (fd >= 0) {
      const std::string hello =
          qw::watch::encode(qw::watch::hello, qw::watch::hello_payload(qw::watch::Request::watch));
      // A refusal may come before the hello is through: read it either way.
      // No SIGPIPE when the door has closed already: its answer still waits.
      if (send(fd, hello.data(), hello.size(), MSG_NOSIGNAL) < 0) type = 0;
      pollfd p{fd, POLLIN, 0};
      char buf[3];
      if (poll(&p, 1, kPatienceMs) > 0 && read(fd, buf, 3) > 0) type = buf[0];
    }
    // Sent even when it is zero. If the child leaves earlier, the pipe closes empty and the
    // parent's read arrives at the same zero.
    if (write(result[1], &type, 1) != 1) _exit(1);
    _exit(0);
  }
  // The parent must give up its own writing end first; otherwise its read would never see the end
  // of the pipe when the child dies without answering.
  close(result[1]);
  char type = 0;
  if (read(result[0], &type, 1) != 1) type = 0;
  close(result[0]);
  waitpid(child, nullptr, 0);
  return type;
}

// Plain numbers are enough, as neither chown nor setuid looks an account up. What matters is that
// kNoGroup and kSharedGroup differ, for the door has to tell them apart.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;
constexpr gid_t kSharedGroup = 100;

// Keeps the permission bits together with set-user, set-group and sticky. A failed stat gives 0,
// which cannot pass for the 0600 expected of the socket.
mode_t mode_of(const fs::path& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(WatchAccessEndToEnd, TheSocketIsTheDoorUsersAlone) {
  WatchedNode node;
  EXPECT_EQ(mode_of(node.socket), 0600u);
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  // Opened wide on purpose: the door's own check is what is left.
  ASSERT_EQ(chmod(node.door.dir.c_str(), 0755), 0);
  ASSERT_EQ(chmod(node.socket.c_str(), 0666), 0);
  EXPECT_EQ(answer_as(node.socket, kNobody, kNoGroup), 'N') << "another user is refused";
  const qw::testing::ProgramCopy client(qw::testing::door_binary());
  Watcher stranger(node.door.dir, {"--watch", "1"}, 25, 80, static_cast<int>(kNobody), {},
                   client.path());
  EXPECT_EQ(stranger.wait_exit(), 2);
  EXPECT_NE(stranger.output.find("You may not watch this node"), std::string::npos)
      << stranger.output;
  EXPECT_EQ(stranger.output.find("\x1b[?1049h"), std::string::npos) << "no terminal taken";
  EXPECT_EQ(answer_as(node.socket, 0, 0), 'W') << "root may watch";
  // The caller never noticed.
  node.door.type("r");
  EXPECT_TRUE(node.door.read_until("Press any key to Continue", kPatienceMs));
}

TEST(WatchAccessEndToEnd, AGroupSharedDirectorysMembersMayWatch) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to set up a shared group";
  DoorRun door({"DOOR.SYS"}, true, [](const fs::path& dir) {
    write_door_sys(dir);
    // An owner of -1 leaves the owner as it is and changes the group alone.
    ASSERT_EQ(chown(dir.c_str(), static_cast<uid_t>(-1), kSharedGroup), 0);
    // Others may pass through, so the door's check is what tells them apart.
    ASSERT_EQ(chmod(dir.c_str(), 02771), 0);
  });
  ASSERT_TRUE(door.read_until(kMenu, kPatienceMs)) << door.output;
  const fs::path socket = door.dir / "QUIPWALL1.SCK";
  struct stat st {};
  ASSERT_EQ(stat(socket.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  EXPECT_EQ(st.st_gid, kSharedGroup);
  // Asked while the mode is still 0660, so the member passes both the file permissions and the
  // door's check.
  EXPECT_EQ(answer_as(socket, kNobody, kSharedGroup), 'W') << "a member of the group";
  // With 0660 a non-member could not even connect and the answer would be 0; opening the socket
  // lets him reach the door and be refused there.
  ASSERT_EQ(chmod(socket.c_str(), 0666), 0);
  EXPECT_EQ(answer_as(socket, kNobody, kNoGroup), 'N') << "not a member";
}

// --- What the watcher trusts -------------------------------------------------

// A listener on `path` in a child process, standing in for a door or an
// attacker: every byte a client sends comes back through a pipe, and the
// first bytes it sends are answered with `reply`. `file_as`: the user whose
// socket file it is; `listen_as`: the user listening, whom the kernel names
// to the client; -1 for the test's own (another needs root).
struct FakeDoor {
  pid_t pid = -1;
  int heard_fd = -1;

  FakeDoor(const fs::path& path, const std::string& reply, int file_as = -1, int listen_as = -1) {
    int report[2];
    if (pipe(report) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(report[0]);
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      path.string().copy(addr.sun_path, sizeof addr.sun_path - 1);
      // The file takes its owner from the effective user at bind(), the
      // peer its credentials from the one at listen().
      if (file_as >= 0 && (setegid(file_as) != 0 || seteuid(file_as) != 0)) _exit(1);
      if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(2);
      if (file_as >= 0 && (seteuid(0) != 0 || setegid(0) != 0)) _exit(1);
      if (listen_as >= 0 && (setgroups(0, nullptr) != 0 || setgid(listen_as) != 0 ||
                             setuid(listen_as) != 0))
        _exit(1);
      if (listen(fd, 4) != 0 || write(report[1], "R", 1) != 1) _exit(3);
      for (;;) {
        const int peer = accept(fd, nullptr, nullptr);
        if (peer < 0) _exit(4);
        bool answered = false;
        char buf[4096];
        for (ssize_t n; (n = read(peer, buf, sizeof buf)) > 0;) {
          if (write(report[1], buf, static_cast<size_t>(n)) != n) _exit(5);
          if (!answered && send(peer, reply.data(), reply.size(), MSG_NOSIGNAL) < 0) break;
          answered = true;
        }
        close(peer);
      }
    }
    close(report[1]);
    heard_fd = report[0];
    char ready = 0;
    pollfd p{heard_fd, POLLIN, 0};
    EXPECT_TRUE(poll(&p, 1, kPatienceMs) == 1 && read(heard_fd, &ready, 1) == 1 && ready == 'R')
        << "the listener is up";
  }
  ~FakeDoor() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (heard_fd >= 0) close(heard_fd);
  }
  // What clients sent it so far (waiting `ms` for more).
  std::string heard(int ms = 300) {
    std::string got;
    pollfd p{heard_fd, POLLIN, 0};
    char buf[4096];
    for (ssize_t n; poll(&p, 1, ms) == 1 && (n = read(heard_fd, buf, sizeof buf)) > 0;)
      got.append(buf, static_cast<size_t>(n));
    return got;
  }
};

std::string message(char type, std::string_view payload) {
  return qw::watch::encode(type, payload);
}

const std::string kWatchHello =
    message(qw::watch::hello, qw::watch::hello_payload(qw::watch::Request::watch));

// What a hostile peer would have a terminal do, and the bytes that must
// never reach one.
const std::string kHostile =
    "\x1b]0;owned\x07\x1b]52;c;ZWNobyBoaQ==\x1b\\\x1b[6n\xc2\x9b" "6n\x1b[?1049l\x1b" "c";
const char* const kNeverWritten[] = {"\x1b]0;", "\x1b]52", "\x1b[6n", "\xc2\x9b", "\x1b" "c"};

void expect_none_of_the_hostile_bytes(const std::string& output) {
  for (const char* never : kNeverWritten)
    EXPECT_EQ(output.find(never), std::string::npos) << testing::PrintToString(never);
}

// A peer that welcomes the watcher and sends frames full of escapes: the
// sysop's terminal gets the text and none of them; the sysop's keys go out
// up to Ctrl-] and not a byte after.
TEST(WatchTrustEndToEnd, NothingAPeerSendsActsOnTheTerminal) {
  qw::TempDir dir("qw-watch-hostile");
  const std::string cells = "\x1b[0m\x1b[2J\x1b[3;5H" + kHostile + "SAFE\x1b[4;1H" + kHostile +
                            "TEXT" + kHostile;
  FakeDoor door(fs::path(dir.path()) / "QUIPWALL1.SCK",
                message(qw::watch::welcome, "1 1") + message(qw::watch::screen, cells));
  Watcher watcher(dir.path(), {"--watch", "1"});
  ASSERT_TRUE(watcher.shows("SAFE")) << watcher.output;
  EXPECT_TRUE(watcher.shows("TEXT")) << watcher.screen.dump();
  EXPECT_NE(watcher.output.find("\x1b[?1036h"), std::string::npos) << "Alt asked to send ESC";
  watcher.type("ab\x1d" "cd");
  EXPECT_EQ(watcher.wait_exit(), 0);
  expect_none_of_the_hostile_bytes(watcher.output);
  EXPECT_FALSE(watcher.shows("owned")) << "a control string's text is no cell";
  EXPECT_NE(watcher.output.find("\x1b[?1036l"), std::string::npos) << "and put back";
  EXPECT_EQ(door.heard(), kWatchHello + message(qw::watch::keys, "ab"))
      << "Ctrl-] and what follows it are the watcher's own";
}

TEST(WatchTrustEndToEnd, NoWordOfAPeerActsOnTheTerminal) {
  qw::TempDir dir("qw-watch-words");
  const fs::path here = dir.path();
  FakeDoor listed(here / "QUIPWALL1.SCK",
                  message(qw::watch::node, "1\tEvil" + kHostile + "\t5\tmenu" + kHostile + "\t0"));
  FakeDoor refusing(here / "QUIPWALL2.SCK", message(qw::watch::refused, "No" + kHostile));
  FakeDoor ending(here / "QUIPWALL3.SCK", message(qw::watch::ended, "Gone" + kHostile));
  Watcher list(here, {"--watch"});
  EXPECT_EQ(list.wait_exit(), 0);
  EXPECT_NE(list.output.find("   1  Evil?]0;"), std::string::npos) << list.output;
  EXPECT_NE(list.output.find("   2  (refused: No?]0;"), std::string::npos) << list.output;
  EXPECT_NE(list.output.find("   3  (ended)"), std::string::npos) << list.output;
  expect_none_of_the_hostile_bytes(list.output);
  for (const char* node : {"2", "3"}) {
    Watcher refused(here, {"--watch", node});
    EXPECT_EQ(refused.wait_exit(), 2) << node;
    expect_none_of_the_hostile_bytes(refused.output);
  }
}

// Nothing a client can do with its connections keeps a watcher out for
// long: silent ones are closed after two seconds, and are no watchers.
TEST(WatchTrustEndToEnd, NineSilentConnectionsDoNotKeepAWatcherOut) {
  WatchedNode node;
  std::vector<int> silent;
  for (int i = 0; i < 9; ++i) silent.push_back(connect_unix(node.socket));
  for (int fd : silent) ASSERT_GE(fd, 0);
  const auto start = std::chrono::steady_clock::now();
  Watcher watcher(node.door.dir, {"--watch", "1"});
  EXPECT_TRUE(watcher.shows(kMenu, 3000)) << watcher.output;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  Watcher list(node.door.dir, {"--watch"});
  EXPECT_EQ(list.wait_exit(), 0);
  EXPECT_NE(list.output.find("   1  Caller One"), std::string::npos) << list.output;
  for (int fd : silent) close(fd);
}

// A watcher that says hello and then reads nothing: once its socket is full
// the door sends it no more, and the caller's session goes on as before;
// another watcher attaches and sees the caller's screen.
TEST(WatchTrustEndToEnd, AWatcherThatNeverReadsHoldsNoCallerUp) {
  WatchedNode node;
  const int stuck = connect_unix(node.socket);
  ASSERT_GE(stuck, 0);
  ASSERT_EQ(write(stuck, kWatchHello.data(), kWatchHello.size()),
            static_cast<ssize_t>(kWatchHello.size()));
  int queued = 0;
  // Far more screens than the socket holds.
  for (int round = 0; round < 120; ++round) {
    node.door.output.clear();
    node.door.type("r");
    ASSERT_TRUE(node.door.read_until("Press any key to Continue", kPatienceMs))
        << "round " << round << ": " << node.door.output;
    node.door.type("\r");
    ASSERT_TRUE(node.door.read_until(kMenu, kPatienceMs)) << "round " << round;
  }
  ASSERT_EQ(ioctl(stuck, FIONREAD, &queued), 0);
  EXPECT_GT(queued, 0) << "the stuck watcher was sent the screen";
  Watcher watcher(node.door.dir, {"--watch", "1"});
  EXPECT_TRUE(watcher.shows(kMenu)) << watcher.output;
  close(stuck);
}

TEST(WatchTrustEndToEnd, ATerminalShrunkAfterAttachingIsToldItIsTooSmall) {
  WatchedNode node;
  Watcher watcher(node.door.dir, {"--watch", "1"});
  ASSERT_TRUE(watcher.shows(kMenu)) << watcher.output;
  winsize small{};
  small.ws_row = 20;
  small.ws_col = 60;
  ASSERT_EQ(ioctl(watcher.master, TIOCSWINSZ, &small), 0);
  EXPECT_TRUE(watcher.shows("Terminal too small (60x20)")) << watcher.screen.dump();
}

void make_mode(const fs::path& dir, mode_t mode) { ASSERT_EQ(chmod(dir.c_str(), mode), 0); }

// Where others may replace the socket, the door does not listen and says
// why; the watcher will not look there at all. With the sticky bit the door
// listens, and the watcher's own checks are what protect it.
TEST(WatchTrustEndToEnd, AWallWhereOthersMayReplaceSocketsIsNotWatched) {
  DoorRun open_door({"DOOR.SYS"}, true, [](const fs::path& dir) {
    write_door_sys(dir);
    make_mode(dir, 0777);
  });
  ASSERT_TRUE(open_door.read_until(kMenu, kPatienceMs)) << open_door.output;
  EXPECT_FALSE(fs::exists(fs::symlink_status(open_door.dir / "QUIPWALL1.SCK")));
  EXPECT_NE(log_of(open_door.dir).find("watch not watchable: the wall's directory is writable by "
                                       "other users and has no sticky bit"),
            std::string::npos)
      << log_of(open_door.dir);
  FakeDoor planted(open_door.dir / "QUIPWALL2.SCK", message(qw::watch::welcome, "1 2"));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--watch", "2"}, std::vector<std::string>{"--watch"}}) {
    Watcher w(open_door.dir, args);
    EXPECT_EQ(w.wait_exit(), 2);
    EXPECT_NE(w.output.find("users other than its owner may write to it"), std::string::npos)
        << w.output;
  }
  EXPECT_EQ(planted.heard(), "");

  WatchedNode sticky;
  make_mode(sticky.door.dir, 01777);
  Watcher watcher(sticky.door.dir, {"--watch", "1"});
  EXPECT_TRUE(watcher.shows(kMenu)) << watcher.output;
}

// A link is refused even to a door the watcher may watch: the name in the
// wall's directory must be the socket itself.
TEST(WatchTrustEndToEnd, ALinkToASocketIsRefusedBeforeAByte) {
  qw::TempDir elsewhere("qw-watch-elsewhere");
  FakeDoor door(fs::path(elsewhere.path()) / "real.sck", message(qw::watch::welcome, "1 1"));
  qw::TempDir dir("qw-watch-link");
  fs::create_symlink(fs::path(elsewhere.path()) / "real.sck",
                     fs::path(dir.path()) / "QUIPWALL1.SCK");
  Watcher watcher(dir.path(), {"--watch", "1"});
  EXPECT_EQ(watcher.wait_exit(), 2);
  EXPECT_NE(watcher.output.find("QUIPWALL1.SCK is a symbolic link"), std::string::npos)
      << watcher.output;
  EXPECT_EQ(watcher.output.find("\x1b[?1049h"), std::string::npos) << "no terminal taken";
  EXPECT_EQ(door.heard(), "");
}

// In a group-shared wall directory a member's door is trusted as the door
// trusts a member's watcher; a user outside the group is not.
TEST(WatchTrustEndToEnd, AGroupSharedDirectorysMembersDoorIsWatched) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  const int nobody = static_cast<int>(kNobody);
  for (const gid_t group : {kNoGroup, kSharedGroup}) {
    qw::TempDir dir("qw-watch-shared");
    ASSERT_EQ(chown(dir.path().c_str(), static_cast<uid_t>(-1), group), 0);
    // Where nobody is no member it may still plant its socket: sticky and
    // open to all.
    make_mode(dir.path(), group == kNoGroup ? 02770 : 03777);
    FakeDoor door(fs::path(dir.path()) / "QUIPWALL1.SCK",
                  message(qw::watch::welcome, "1 1") +
                      message(qw::watch::screen, "\x1b[1;1HA member's door"),
                  nobody, nobody);
    Watcher watcher(dir.path(), {"--watch", "1"});
    if (group == kNoGroup) {
      EXPECT_TRUE(watcher.shows("A member's door")) << watcher.output;
      watcher.type("\x1d");
      EXPECT_EQ(watcher.wait_exit(), 0);
    } else {
      EXPECT_EQ(watcher.wait_exit(), 2);
      EXPECT_NE(watcher.output.find("belongs to nobody, not to you, root or a member of the "
                                    "directory's group"),
                std::string::npos)
          << watcher.output;
      EXPECT_EQ(door.heard(), "");
    }
  }
}

// Another user's sockets, planted, linked to or swapped in for the door's,
// in world-writable directories with and without the sticky bit, and a
// socket of the watcher's own on which another user listens: each refused
// with one line before a byte is sent.
TEST(WatchTrustEndToEnd, AnotherUsersSocketOrListenerIsRefusedBeforeAByte) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  const int nobody = static_cast<int>(kNobody);
  qw::TempDir theirs("qw-watch-theirs");  // the other user's own directory
  ASSERT_EQ(chown(theirs.path().c_str(), kNobody, kNoGroup), 0);
  make_mode(theirs.path(), 0755);
  const fs::path their_socket = fs::path(theirs.path()) / "bait.sck";
  const std::string welcome = message(qw::watch::welcome, "1 1");
  FakeDoor bait(their_socket, welcome, nobody, nobody);
  using Attack = std::function<std::unique_ptr<FakeDoor>(WatchedNode&)>;
  const struct {
    const char* what;
    Attack attack;
    const char* says;  // where the sticky bit leaves it to the watcher's checks
  } attacks[] = {
      {"planted",
       [&](WatchedNode& n) {
         fs::remove(n.socket);  // as if before the door started, or after it ended
         return std::make_unique<FakeDoor>(n.socket, welcome, nobody, nobody);
       },
       "belongs to nobody"},
      {"swapped in after the door started",
       [&](WatchedNode& n) {
         fs::rename(n.socket, n.door.dir / "moved-away");
         return std::make_unique<FakeDoor>(n.socket, welcome, nobody, nobody);
       },
       "belongs to nobody"},
      {"a link to theirs",
       [&](WatchedNode& n) {
         fs::remove(n.socket);
         fs::create_symlink(their_socket, n.socket);
         return std::unique_ptr<FakeDoor>();
       },
       "is a symbolic link"},
  };
  const auto expect_refused = [&](const std::string& what, mode_t mode, const Attack& attack,
                                  const char* says) {
    WatchedNode node;
    make_mode(node.door.dir, mode);
    auto attacker = attack(node);
    FakeDoor& listener = attacker ? *attacker : bait;
    Watcher watcher(node.door.dir, {"--watch", "1"});
    EXPECT_EQ(watcher.wait_exit(), 2) << what;
    EXPECT_NE(watcher.output.find(says), std::string::npos) << what << ": " << watcher.output;
    EXPECT_EQ(watcher.output.find("\x1b[?1049h"), std::string::npos) << what;
    EXPECT_EQ(listener.heard(), "") << what << ": the attacker heard nothing";
  };
  for (const auto& a : attacks) {
    expect_refused(std::string(a.what) + " in 1777", 01777, a.attack, a.says);
    expect_refused(std::string(a.what) + " in 0777", 0777, a.attack,
                   "users other than its owner may write to it");
  }
  // Each check on its own: the socket's owner and the listener's user.
  expect_refused("the watcher's own file, another user listening", 0755,
                 [&](WatchedNode& n) {
                   fs::remove(n.socket);
                   return std::make_unique<FakeDoor>(n.socket, welcome, -1, nobody);
                 },
                 "the program listening on QUIPWALL1.SCK runs as nobody");
  expect_refused("another user's file, the watcher's own user listening", 01777,
                 [&](WatchedNode& n) {
                   fs::remove(n.socket);
                   return std::make_unique<FakeDoor>(n.socket, welcome, nobody, -1);
                 },
                 "QUIPWALL1.SCK belongs to nobody");
}

}  // namespace
