// Several nodes of one BBS at once, sharing one wall, each started from a
// DOOR.SYS that says COM1: (as WWIV and Envy write it on every node) and
// names its own node on line 4: each is a node of its own for the watch and
// the log. A door that claims a node already running goes on unwatched.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "door/text.h"
#include "door_run.h"

namespace {

namespace fs = std::filesystem;
using qw::testing::DoorRun;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr int kPatienceMs = 20000;
const char kMenu[] = "What would you like to do?";

std::string file_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// DOOR.SYS in the 52-line layout, with the node on line 4.
std::function<void(const fs::path&)> door_sys_on_node(int node, const std::string& caller) {
  return [=](const fs::path& dir) {
    std::ofstream drop(dir / "DOOR.SYS", std::ios::binary);
    drop << "COM1:\n38400\n8\n" << node << "\n38400\nY\nN\nN\nN\nReal Name " << node << "\n";
    for (int line = 11; line <= 18; ++line) drop << "\n";
    drop << "30\nGR\n";
    for (int line = 21; line <= 35; ++line) drop << "\n";
    drop << caller << "\n";
    for (int line = 37; line <= 52; ++line) drop << "\n";
  };
}

struct SharedWall {
  qw::TempDir scratch{"qw-nodes"};
  fs::path dir = scratch.path();
  SharedWall() {
    std::ofstream cfg(dir / "QUIPWALL.CFG", std::ios::binary);
    cfg << "cfg\nSysop\nName\nx\nWALL\n10\nName\n";
  }
  std::unique_ptr<DoorRun> start(int node, const std::string& caller) {
    return std::make_unique<DoorRun>(std::vector<std::string>{"--dir", dir.string(), "DOOR.SYS"},
                                     false, door_sys_on_node(node, caller));
  }
  std::string listing() {
    DoorRun list({"--dir", dir.string(), "--watch"}, false);
    EXPECT_EQ(list.wait_exit(kPatienceMs), 0);
    return list.output;
  }
  std::string log() const { return file_of(dir / "QUIPWALL.LOG"); }
};

TEST(NodesEndToEnd, ThreeNodesOnCom1AreThreeNodesToWatchAndLog) {
  SharedWall wall;
  std::vector<std::unique_ptr<DoorRun>> doors;
  const char* callers[] = {"FIRST", "SECOND", "THIRD"};
  for (int node = 1; node <= 3; ++node) {
    doors.push_back(wall.start(node, callers[node - 1]));
    ASSERT_TRUE(doors.back()->read_until(kMenu, kPatienceMs)) << doors.back()->output;
  }
  for (int node = 1; node <= 3; ++node) {
    const fs::path socket = wall.dir / ("QUIPWALL" + std::to_string(node) + ".SCK");
    EXPECT_TRUE(fs::is_socket(fs::symlink_status(socket))) << socket;
  }
  const std::string listing = wall.listing();
  EXPECT_THAT(listing, HasSubstr("   1  First "));
  EXPECT_THAT(listing, HasSubstr("   2  Second "));
  EXPECT_THAT(listing, HasSubstr("   3  Third "));

  // A fourth door on node 2 again: not watchable, and says why, but serves
  // its caller all the same; the first node 2 stays the one watched.
  auto again = wall.start(2, "FOURTH");
  ASSERT_TRUE(again->read_until(kMenu, kPatienceMs)) << again->output;
  EXPECT_THAT(wall.listing(), HasSubstr("   2  Second "));
  again->type("l");
  EXPECT_EQ(again->wait_exit(kPatienceMs), 0);

  for (auto& door : doors) {
    door->type("l");
    EXPECT_EQ(door->wait_exit(kPatienceMs), 0);
  }
  const std::string log = wall.log();
  for (int node = 1; node <= 3; ++node) {
    const std::string at = " node " + std::to_string(node) + " ";
    EXPECT_THAT(log, HasSubstr(at + "start caller=\"" + qw::proper_case(callers[node - 1])));
    EXPECT_THAT(log, HasSubstr(at + "end left\n"));
  }
  EXPECT_THAT(log, HasSubstr(" node 2 watch not watchable: a running door already listens on "
                             "QUIPWALL2.SCK"));
  EXPECT_THAT(log, HasSubstr(" node 2 start caller=\"Fourth\""));
  EXPECT_THAT(log, Not(HasSubstr("Real Name"))) << "the alias is the caller's name";
  EXPECT_FALSE(fs::exists(fs::symlink_status(wall.dir / "QUIPWALL2.SCK")));
}

}  // namespace
