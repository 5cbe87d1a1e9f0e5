// The built door on a socket the BBS hands over, named by its descriptor in
// DOOR32.SYS, with telnet handling off (the BBS strips telnet) and on.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include "door_run.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using qw::read_fd_until;
using qw::testing::DoorRun;

// A socket pair whose door end stays open in the test too, as a BBS keeps
// the caller's socket while the door runs.
struct CallerSocket {
  int caller = -1, door = -1;
  std::string seen;
  CallerSocket() {
    int sv[2];
    // Only the door's end reaches the door, as only the BBS's socket would.
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    caller = sv[0];
    door = sv[1];
    fcntl(door, F_SETFD, 0);
  }
  ~CallerSocket() {
    if (caller >= 0) close(caller);
    close(door);
  }
  // DOOR32.SYS for a telnet node whose socket is `door`.
  std::function<void(const fs::path&)> drop_file(const std::string& minutes = "30") const {
    const int handle = door;
    return [handle, minutes](const fs::path& dir) {
      std::ofstream drop(dir / "door32.sys", std::ios::binary);
      drop << "2\r\n"
           << handle << "\r\n38400\r\nBBS Software 1.0\r\n12\r\nCALLER ONE\r\n\r\n50\r\n"
           << minutes << "\r\n1\r\n4\r\n";
    };
  }
  bool read_until(const std::string& text, int ms = 10000) {
    return read_fd_until(caller, seen, text, ms);
  }
  void type(const std::string& bytes) {
    ASSERT_EQ(write(caller, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // True when the door has ended the call: end of file on the caller's side.
  bool sees_end_of_file(int ms) {
    pollfd p{caller, POLLIN, 0};
    for (int waited = 0; waited < ms; waited += 10) {
      if (poll(&p, 1, 10) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(caller, buf, sizeof buf);
      if (n == 0) return true;
      if (n > 0) seen.append(buf, static_cast<size_t>(n));
    }
    return false;
  }
};

std::string wall_of(const fs::path& dir) {
  std::ifstream in(dir / "QUIPWALL.DAT", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Telnet is on by default on a socket: the door asks the client for
// character mode once, and the client's answer and a window-size report in
// the middle of the typing reach neither the screen nor the wall.
TEST(SocketEndToEnd, ACallerOnTheSocketUsesTheWallWithTelnetOffAndOn) {
  const std::string character_mode = "\xff\xfb\x01\xff\xfb\x03";
  for (const bool telnet : {false, true}) {
    SCOPED_TRACE(telnet ? "telnet on" : "telnet off");
    CallerSocket line;
    DoorRun::Env env;
    if (!telnet) env.push_back({"QUIPWALL_TELNET", "0"});
    DoorRun run({"door32.sys"}, true, line.drop_file(), env);
    ASSERT_TRUE(line.read_until("What would you like to do?")) << line.seen;
    EXPECT_EQ(line.seen.find(character_mode), telnet ? 0 : std::string::npos) << line.seen;
    EXPECT_EQ(line.seen.rfind("\xff\xfb"), telnet ? 3 : std::string::npos) << "asked once";
    // A telnet client's negotiation is dropped, its 255 comes doubled and
    // its Enter as CR NUL.
    const std::string agreed = "\xff\xfd\x01\xff\xfd\x03";
    const std::string window_size = "\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0"s;
    const std::string byte_255 = telnet ? "\xff\xff" : "\xff";
    const std::string enter = telnet ? std::string("\r\0", 2) : "\r";
    line.type((telnet ? agreed : "") + "e");
    ASSERT_TRUE(line.read_until("Enter your Line")) << line.seen;
    line.type("H" + (telnet ? window_size : "") + "i " + byte_255 + "!" + enter);
    ASSERT_TRUE(line.read_until("Choose a Number")) << line.seen;
    EXPECT_NE(line.seen.find("Hi " + byte_255 + "!"), std::string::npos) << "the echo";
    line.type("2");
    ASSERT_TRUE(line.read_until("Is this Correct?")) << line.seen;
    line.type("y");
    ASSERT_TRUE(line.read_until("Press any key to Continue")) << line.seen;
    line.type(enter);
    line.seen.clear();
    ASSERT_TRUE(line.read_until("What would you like to do?")) << line.seen;
    line.type("l");
    ASSERT_TRUE(line.read_until("Thanks for using QuipWall")) << line.seen;
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_NE(wall_of(run.dir).find("\"Caller One\",14,\"Hi \xff!\"\r\n"), std::string::npos)
        << wall_of(run.dir);
    EXPECT_EQ(run.output, "") << "nothing on the door's terminal";
    std::ifstream log(run.dir / "QUIPWALL.LOG", std::ios::binary);
    const std::string logged((std::istreambuf_iterator<char>(log)), {});
    EXPECT_NE(logged.find(" kind=DOOR32.SYS line=socket terminal="), std::string::npos) << logged;
    // Byte 255 is the CP437 glyph of a no-break space.
    EXPECT_NE(logged.find(" text=\"Hi \xc2\xa0!\"\n"), std::string::npos) << logged;
  }
}

TEST(SocketEndToEnd, TheCallerClosingTheSocketAtTheMenuEndsTheDoor) {
  CallerSocket line;
  DoorRun run({"door32.sys"}, true, line.drop_file());
  ASSERT_TRUE(line.read_until("What would you like to do?")) << line.seen;
  const std::string wall = wall_of(run.dir);
  close(line.caller);
  line.caller = -1;
  // The lost-carrier exit pauses 18 ticks (about a second) on the way out.
  EXPECT_EQ(run.wait_exit(1500), 0);
  EXPECT_EQ(wall_of(run.dir), wall);
}

// The BBS still holds the socket, so only a shutdown ends the call: a call
// out of time is hung up, and the caller sees end of file at once.
TEST(SocketEndToEnd, AHangUpOnASocketGivesTheCallerEndOfFile) {
  CallerSocket line;
  DoorRun run({"door32.sys"}, true, line.drop_file("0"));
  ASSERT_TRUE(line.sees_end_of_file(5000)) << line.seen;
  EXPECT_NE(line.seen.find("Time Limit Exceeded"), std::string::npos) << line.seen;
  EXPECT_EQ(run.wait_exit(), 0);
}

// A one-minute caller who stops reading while the door has a screen on its
// way: the send waits on the full socket, and the time limit still ends the
// call when it comes (the door hangs the socket up), not the stall limit
// two minutes on. A minute of the test's time, as the limit is a minute.
TEST(SocketEndToEnd, TheTimeLimitEndsACallerWhoStoppedReading) {
  CallerSocket line;
  const int small = 4096;
  ASSERT_EQ(setsockopt(line.door, SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
  using Steady = std::chrono::steady_clock;
  const Steady::time_point started = Steady::now();
  DoorRun run({"door32.sys"}, true, line.drop_file("1"));
  ASSERT_TRUE(line.read_until("What would you like to do?")) << line.seen;
  const Steady::time_point menu = Steady::now();  // the clock was started before it
  // Keys the door answers with its menu, each far more than was read.
  line.type(std::string(2000, 'x'));
  // 59 door seconds (18 ticks of the PC timer each) from the start, the
  // first of them perhaps short.
  const auto limit = std::chrono::milliseconds(59 * 18 * 65536000LL / 1193182);
  bool hung_up = false;
  while (!hung_up && Steady::now() - started < limit + std::chrono::seconds(10)) {
    run.read_until("\x01\x02never", 10);  // the sysop's screen, drained
    pollfd p{line.caller, POLLRDHUP, 0};
    hung_up = poll(&p, 1, 10) > 0 && (p.revents & POLLRDHUP) != 0;
  }
  const Steady::time_point ended = Steady::now();
  ASSERT_TRUE(hung_up) << "still connected";
  EXPECT_GT(ended - started, limit - std::chrono::seconds(2));
  EXPECT_LT(ended - menu, limit + std::chrono::seconds(1));
  EXPECT_EQ(run.wait_exit(), 0);
  std::ifstream log(run.dir / "QUIPWALL.LOG", std::ios::binary);
  const std::string logged((std::istreambuf_iterator<char>(log)), {});
  EXPECT_NE(logged.find(" end time-limit\n"), std::string::npos) << logged;
}

}  // namespace
