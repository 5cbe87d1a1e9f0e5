// The built door started as a BBS starts it for a remote caller: a drop file
// naming port 1, the caller's line on a pseudo-terminal whose other end the
// test holds as the caller's terminal.
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "door_run.h"

namespace {

namespace fs = std::filesystem;
using qw::testing::DoorRun;

using qw::testing::wall_of;
const auto write_door_sys = qw::testing::write_remote_door_sys;

// The caller's side of a line: what the caller has seen, and typing.
struct Caller {
  std::function<bool(const std::string&, int)> read_until;
  std::function<void(const std::string&)> type;
  std::string* seen;
};

// Menu, a line entered in a colour, the wall read, and goodbye: every screen
// must reach the caller.
void use_the_wall(Caller c) {
  ASSERT_TRUE(c.read_until("What would you like to do?", 10000)) << *c.seen;
  c.type("e");
  ASSERT_TRUE(c.read_until("Enter your Line", 5000)) << *c.seen;
  c.type("Hello down the line\r");
  ASSERT_TRUE(c.read_until("Choose a Number", 5000)) << *c.seen;
  c.type("2");
  ASSERT_TRUE(c.read_until("Is this Correct?", 5000)) << *c.seen;
  c.type("y");
  ASSERT_TRUE(c.read_until("Press any key to Continue", 5000)) << *c.seen;
  c.type("\r");
  c.seen->clear();
  ASSERT_TRUE(c.read_until("What would you like to do?", 5000)) << *c.seen;
  c.type("r");
  ASSERT_TRUE(c.read_until("Caller One says: Hello down the line", 5000)) << *c.seen;
  ASSERT_TRUE(c.read_until("Press any key to Continue", 5000)) << *c.seen;
  c.type("\r");
  ASSERT_TRUE(c.read_until("What would you like to do?", 5000)) << *c.seen;
  c.type("l");
  ASSERT_TRUE(c.read_until("Thanks for using QuipWall", 5000)) << *c.seen;
}

TEST(RemoteEndToEnd, CallerOnStandardInputAndOutputUsesTheWall) {
  DoorRun run({"DOOR.SYS"}, true, write_door_sys);
  use_the_wall({[&](const std::string& t, int ms) { return run.read_until(t, ms); },
                [&](const std::string& b) { run.type(b); }, &run.output});
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_NE(wall_of(run.dir).find(",\"Caller One\",14,\"Hello down the line\"\r\n"),
            std::string::npos)
      << wall_of(run.dir);
  EXPECT_EQ(run.output.find("\x1b[?1049h"), std::string::npos) << "no sysop screen on the line";
}

TEST(RemoteEndToEnd, CallerHangingUpAtTheMenuEndsTheDoorAtOnce) {
  DoorRun run({"DOOR.SYS"}, true, write_door_sys);
  ASSERT_TRUE(run.read_until("What would you like to do?")) << run.output;
  const std::string wall = wall_of(run.dir);
  ASSERT_FALSE(wall.empty());
  run.hang_up();
  // The lost-carrier exit pauses 18 ticks (about a second) on the way out.
  EXPECT_EQ(run.wait_exit(1500), 0) << "ended at once";
  EXPECT_EQ(wall_of(run.dir), wall);
}

// A serial device the door opens itself, named by QUIPWALL_COM1; the
// terminal the door was started from is the sysop's console then.
TEST(RemoteEndToEnd, CallerOnANamedSerialDeviceUsesTheWall) {
  int caller = -1, device = -1;
  char device_path[128] = {};
  ASSERT_EQ(openpty(&caller, &device, device_path, nullptr, nullptr), 0);
  // Held open here too: a pseudo-terminal whose device nobody holds reads as
  // hung up from the caller's side before the door has opened it.
  DoorRun run({"DOOR.SYS"}, true, write_door_sys, {{"QUIPWALL_COM1", device_path}});
  std::string seen;
  auto read_until = [&](const std::string& text, int ms) {
    return qw::read_fd_until(caller, seen, text, ms);
  };
  auto type = [&](const std::string& bytes) {
    ASSERT_EQ(write(caller, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  };
  use_the_wall({read_until, type, &seen});
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_NE(wall_of(run.dir).find(",\"Caller One\",14,\"Hello down the line\"\r\n"),
            std::string::npos);
  EXPECT_NE(run.output.find("Caller One"), std::string::npos) << "the sysop saw the status lines";
  close(caller);
  close(device);
}

}  // namespace
