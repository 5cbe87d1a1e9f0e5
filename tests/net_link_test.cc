// The network in a caller's session: what waits in the inbound is taken in
// before the menu, within a bound; what the caller adds goes out.
#include <gtest/gtest.h>

#include "door_fixture.h"
#include "net/net_link.h"
#include "net_fixture.h"
#include "wall/wall_commands.h"

namespace qw {
namespace {

class NetSession : public ::testing::Test {
 protected:
  void SetUp() override {
    files().write_file("QUIPWALL.NET", kNetConfigText);
    settings.display_base_name = "WALL";
    settings.caller_name = "Ann";
    settings.max_lines = 18;
  }
  MemFileSystem& files() { return f.fake.files; }
  void put_packets(int n) {
    for (int i = 0; i < n; ++i) {
      Incoming in;
      in.msgid = "21:1/200.1 0000000" + std::to_string(i);
      in.texts = {"line " + std::to_string(i)};
      files().write_file("NETIN/0000000" + std::to_string(i) + ".pkt", packet_bytes({in}));
    }
  }

  DoorFixture f;
  WallSettings settings;
  RecordingLog log;
};

TEST_F(NetSession, TheCallerWaitsNoLongerThanTheBoundForPacketsToComeIn) {
  put_packets(6);
  // Every packet takes 55 ms to read: two fit in the bound of 100 ms.
  files().on_read = [this](std::string_view path) {
    if (path.size() > 4 && path.substr(path.size() - 4) == ".pkt") f.fake.clock.advance(1);
  };
  const int64_t start = f.fake.clock.milliseconds();
  WallFiles wall(files(), f.fake.clock, settings);
  NetLink link;
  link.open(f.door(), wall);
  EXPECT_LT(f.fake.clock.milliseconds() - start, kSessionTossMs + 56);
  EXPECT_EQ(files().list_matches("NETIN/*.pkt").size(), 4u);
  const std::string dat = *files().contents("QUIPWALL.DAT");
  EXPECT_NE(dat.find("\"line 0\""), std::string::npos);
  EXPECT_NE(dat.find("\"line 1\""), std::string::npos);
}

TEST_F(NetSession, WhatTheCallerAddsGoesOutAndNothingWithoutTheConfiguration) {
  WallFiles wall(files(), f.fake.clock, settings);
  NetLink link;
  link.open(f.door(), wall);
  ASSERT_TRUE(wall.add_wall_line("going out", 12).ok());
  EXPECT_EQ(files().list_matches("NETOUT/*.pkt").size(), 1u);

  files().remove_file("QUIPWALL.NET");
  WallFiles local(files(), f.fake.clock, settings);
  NetLink none;
  none.open(f.door(), local);
  ASSERT_TRUE(local.add_wall_line("staying here", 12).ok());
  EXPECT_EQ(files().list_matches("NETOUT/*.pkt").size(), 1u);
}

TEST_F(NetSession, ABadConfigurationKeepsTheWallLocal) {
  files().write_file("QUIPWALL.NET", "address = nowhere\n");
  f.door().log = &log;
  WallFiles wall(files(), f.fake.clock, settings);
  NetLink link;
  link.open(f.door(), wall);
  ASSERT_TRUE(wall.add_wall_line("local", 12).ok());
  EXPECT_TRUE(files().list_matches("NETOUT/*.pkt").empty());
  ASSERT_EQ(log.count("config"), 1);
  EXPECT_NE(log.lines[0].find("QUIPWALL.NET line 1: address"), std::string::npos) << log.lines[0];
}

// The sysop's --post goes out as a caller's line does; --delete stays here.
TEST_F(NetSession, ALinePostedByTheSysopGoesOutToo) {
  files().write_file("QUIPWALL.CFG", "QuipWall\r\nJohn\r\nSmith\r\n\r\nWALL\r\n18\r\nname\r\n");
  PostNetLink link(files(), f.fake.clock);
  const WallCommand post{.kind = WallCommand::Kind::post, .text = "from the sysop"};
  EXPECT_EQ(run_wall_command(post, files(), f.fake.clock, log, {}, &link).exit_status,
            command_done);
  EXPECT_EQ(files().list_matches("NETOUT/*.pkt").size(), 1u);
  EXPECT_EQ(log.count("exported"), 1) << ::testing::PrintToString(log.lines);
  const WallCommand del{.kind = WallCommand::Kind::delete_line, .number = 1};
  EXPECT_EQ(run_wall_command(del, files(), f.fake.clock, log, {}, &link).exit_status,
            command_done);
  EXPECT_EQ(files().list_matches("NETOUT/*.pkt").size(), 1u) << "a deletion stays local";
}

}  // namespace
}  // namespace qw
