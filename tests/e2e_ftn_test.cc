// The door as an FTN point with the real tools: crashmail tosses what the
// door exports and exports what other BBSes post; two walls meet over a real
// binkd session on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "door_run.h"
#include "ftn_tools.h"
#include "net_fixture.h"

namespace {

namespace fs = std::filesystem;
using qw::testing::DoorRun;
using qw::testing::Hub;
using qw::testing::Ran;
using qw::testing::read_text;
using qw::testing::run_program;
using qw::testing::wall_of;
using qw::testing::write_text;

#define SKIP_WITHOUT(...)                                                                      \
  if (const std::string missing = qw::testing::missing_tools({__VA_ARGS__}); !missing.empty()) \
  GTEST_SKIP() << "not installed: " << missing << " (tools/install-deps.sh test installs them)"

// A caller's line, entered in a local session of the door in `door`'s
// directory.
void enter_line(DoorRun& door, const std::string& text) {
  ASSERT_TRUE(door.read_until("What would you like to do?")) << door.output;
  door.type("e");
  ASSERT_TRUE(door.read_until("Enter your Line"));
  door.type(text + "\r");
  ASSERT_TRUE(door.read_until("Choose a Number"));
  door.type("2");
  ASSERT_TRUE(door.read_until("Is this Correct?"));
  door.type("y");
  ASSERT_TRUE(door.read_until("Press any key to Continue")) << door.output;
  door.type("\r");
  ASSERT_TRUE(door.read_until("What would you like to do?"));
  door.type("l");
  ASSERT_EQ(door.wait_exit(), 0);
}

Ran quipwall(const fs::path& dir, const std::string& action) {
  return run_program({QW_BINARY, "--dir", dir.string(), action}, dir);
}

size_t count_of(const std::string& haystack, const std::string& needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1))
    ++n;
  return n;
}

TEST(FtnInterop, CrashmailTossesTheDoorsPacketAndItsOwnPostReachesTheWallOnce) {
  SKIP_WITHOUT("crashmail", "crashwrite");
  Hub hub;
  DoorRun door({}, false, [](const fs::path& dir) {
    qw::testing::make_point_wall(dir, 1, "s3cret", "Alpha BBS");
  });
  enter_line(door, "Hello over FTN");
  const auto packets = qw::testing::files_in(door.dir / "NETOUT", ".pkt");
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_NE(read_text(door.dir / "NETOUT" / "00010064.flo").find(packets[0].filename().string()),
            std::string::npos);

  // The hub's tosser, with the packet's password checked, stores it in the
  // area's JAM base as the one-liner format says.
  fs::copy(packets[0], hub.dir / "in" / packets[0].filename());
  const Ran tossed = hub.toss();
  ASSERT_EQ(tossed.status, 0) << tossed.output;
  const std::string text = read_text(hub.dir / "msg" / "fsx_dat.jdt");
  const std::string headers = read_text(hub.dir / "msg" / "fsx_dat.jhr");
  EXPECT_NE(text.find("Author: Unknown\rSource: Alpha BBS\rOneliner: Hello over FTN\r"),
            std::string::npos)
      << text << "\n"
      << read_text(hub.dir / "crashmail.log");
  EXPECT_NE(headers.find("IBBS1LINE"), std::string::npos);
  EXPECT_NE(headers.find("InterBBS Oneliner"), std::string::npos);
  EXPECT_NE(headers.find("21:1/100.1 "), std::string::npos) << "the door's MSGID";
  EXPECT_EQ(read_text(hub.dir / "crashmail.log").find("Bad messages:      1"), std::string::npos);

  // Another BBS's module posts on the hub; crashmail exports it to the point.
  const Ran posted = hub.post("Author: Zed\rSource: Other Board\rOneliner: posted at the hub\r");
  ASSERT_EQ(posted.status, 0) << posted.output;
  const auto incoming = hub.packets_for_point(1);
  ASSERT_FALSE(incoming.empty()) << read_text(hub.dir / "crashmail.log");
  fs::create_directories(door.dir / "NETIN");
  for (const fs::path& p : incoming) fs::copy(p, door.dir / "NETIN" / p.filename());
  const Ran imported = quipwall(door.dir, "--toss");
  ASSERT_EQ(imported.status, 0) << imported.output;
  const std::string wall = wall_of(door.dir);
  EXPECT_EQ(count_of(wall, "\"Zed@Other Board\",11,\"posted at the hub\""), 1u) << wall;
  EXPECT_EQ(count_of(wall, "Hello over FTN"), 1u) << "its own line came back only once: " << wall;
  // The same packets again add nothing.
  for (const fs::path& p : incoming) fs::copy(p, door.dir / "NETIN" / p.filename());
  ASSERT_EQ(quipwall(door.dir, "--toss").status, 0);
  EXPECT_EQ(wall_of(door.dir), wall);
}

TEST(FtnInterop, TwoWallsMeetOverBinkdOnLoopback) {
  SKIP_WITHOUT("crashmail", "binkd");
  Hub hub;
  hub.start_binkd();
  ASSERT_TRUE(qw::testing::accepts(hub.port)) << read_text(hub.dir / "binkd.out");
  DoorRun a({}, false, [&](const fs::path& dir) {
    qw::testing::make_point_wall(dir, 1, "s3cret", "Alpha BBS", hub.port);
  });
  qw::TempDir b_dir("qw-wall-b");
  const fs::path b = b_dir.path();
  qw::testing::make_point_wall(b, 2, "pw2", "Beta BBS", hub.port);

  enter_line(a, "Across two walls");
  const Ran sent = quipwall(a.dir, "--poll");
  ASSERT_EQ(sent.status, 0) << sent.output << read_text(a.dir / "QUIPWALL.LOG");
  EXPECT_TRUE(qw::testing::files_in(a.dir / "NETOUT", ".pkt").empty()) << "sent and removed";
  const Ran tossed = hub.toss();
  ASSERT_EQ(tossed.status, 0) << tossed.output;
  const auto for_b = hub.packets_for_point(2);
  ASSERT_FALSE(for_b.empty()) << read_text(hub.dir / "crashmail.log");
  const std::string kept = read_text(for_b[0]);  // as B will receive it

  // A binkd killed mid-call an hour ago (a poll's timeout, a crash) left
  // its busy flag behind: it does not hold the boss for ever.
  fs::create_directories(b / "NETOUT");
  write_text(b / "NETOUT" / "00010064.csy", "1");
  fs::last_write_time(b / "NETOUT" / "00010064.csy",
                      fs::file_time_type::clock::now() - std::chrono::hours(1));
  const Ran received = quipwall(b, "--poll");
  ASSERT_EQ(received.status, 0) << received.output << read_text(b / "QUIPWALL.LOG");
  const std::string wall = wall_of(b);
  EXPECT_EQ(count_of(wall, "\"Unknown@Alpha BBS\",11,\"Across two walls\""), 1u)
      << wall << read_text(b / "QUIPWALL.LOG");
  EXPECT_NE(read_text(b / "WALL.ASC").find("Unknown@Alpha BBS says: Across two walls"),
            std::string::npos);

  // Polling again adds nothing; the packet replayed adds nothing; a torn
  // one is set aside.
  ASSERT_EQ(quipwall(b, "--poll").status, 0);
  write_text(b / "NETIN" / "replayed.pkt", kept);
  ASSERT_EQ(quipwall(b, "--toss").status, 0);
  write_text(b / "NETIN" / "torn.pkt", kept.substr(0, kept.size() - 7));
  ASSERT_EQ(quipwall(b, "--toss").status, 0);
  EXPECT_EQ(wall_of(b), wall);
  EXPECT_TRUE(fs::exists(b / "NETIN" / "torn.pkt.bad"));
  const std::string log = read_text(b / "QUIPWALL.LOG");
  EXPECT_NE(log.find(" duplicate "), std::string::npos) << log;
  EXPECT_NE(log.find(" bad-packet "), std::string::npos) << log;
  EXPECT_NE(log.find(" poll 21:1/100 at 127.0.0.1:"), std::string::npos) << log;
  EXPECT_EQ(log.find("pw2"), std::string::npos) << "the password reached the log";
  EXPECT_FALSE(fs::exists(b / "QUIPWALL.BNK")) << "binkd's configuration outlived its run";
}

TEST(FtnSession, PacketsWaitingAtTheStartAreShownInTheSession) {
  DoorRun door({}, false, [](const fs::path& dir) {
    qw::testing::make_point_wall(dir, 1, "s3cret", "Alpha BBS");
    fs::create_directories(dir / "NETIN");
    qw::Incoming in;
    in.texts = {"waiting for the next caller"};
    write_text(dir / "NETIN" / "00000001.pkt", qw::packet_bytes({in}));
  });
  ASSERT_TRUE(door.read_until("What would you like to do?")) << door.output;
  door.type("r");
  ASSERT_TRUE(door.read_until("Bob@Far BBS says: waiting for the next caller")) << door.output;
  door.type("\r");
  ASSERT_TRUE(door.read_until("What would you like to do?"));
  door.type("\x1bx");
  EXPECT_EQ(door.wait_exit(), 0);
  EXPECT_TRUE(qw::testing::files_in(door.dir / "NETIN", ".pkt").empty());
}

}  // namespace
