// Drop files as real BBS packages write them for a native door on Linux
// (ENiGMA½ 0.5, WWIV 5.9, Envy), read from start to the wall: which node the
// session is, its port, the name stored as author, whether the sysop is
// recognised by the alias or by the real name (only where the file gives no
// alias: a real name is what any new caller types), and the minutes allowed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/door_session.h"
#include "platform/fake/mem_files.h"
#include "prepared_session.h"
#include "startup/door32_line.h"
#include "startup/drop_files.h"
#include "wall/wall_config.h"
#include "wall/wall_dialogs.h"

namespace qw {
namespace {

// A text drop file of `count` lines, each empty unless set.
struct DropFile {
  std::vector<std::string> lines;
  std::string end = "\n";
  explicit DropFile(size_t count) : lines(count) {}
  DropFile& set(size_t n, std::string value) {
    lines.at(n - 1) = std::move(value);
    return *this;
  }
  DropFile& only(size_t count) {
    lines.resize(count);
    return *this;
  }
  DropFile& ends(std::string line_end) {
    end = std::move(line_end);
    return *this;
  }
  std::string text() const {
    std::string out;
    for (const auto& l : lines) out += l + end;
    return out;
  }
};

// DOOR.SYS in the 52-line layout all three write: the COM line, the node on
// line 4, the real name on line 10, the time left in seconds and minutes on
// lines 18 and 19, the BBS's sysop on line 35 and the caller's alias on 36.
DropFile door_sys(const char* com, const char* node, const char* alias) {
  DropFile f(52);
  f.set(1, com).set(2, "38400").set(3, "8").set(4, node).set(5, "38400").set(10, "Real Person");
  f.set(11, "Springfield").set(18, "480").set(19, "8").set(20, "GR").set(35, "THE SYSOP");
  return f.set(36, alias);
}

// WWIV's CHAIN.TXT: alias on line 2, real name on 3, seconds left on 16, the
// port on 21 (and its network's node number, not the BBS's, on 32).
DropFile chain_txt() {
  DropFile f(32);
  f.set(1, "1").set(2, "DRAGON").set(3, "Real Person").set(14, "1").set(16, "  480.00");
  return f.set(20, "38400").set(21, "1").set(32, "1");
}

// DOOR32.SYS: comm type 0 and the caller's socket on line 2 as WWIV's
// socket mode and Envy write it, the BBS on line 4, the node on line 11.
DropFile door32(const char* bbs, const char* minutes, const char* node) {
  DropFile f(11);
  f.set(1, "0").set(2, "4").set(3, "38400").set(4, bbs).set(5, "1").set(6, "Real Person");
  return f.set(7, "Dragon").set(8, "255").set(9, minutes).set(10, "1").set(11, node);
}

DropFile dorinfo() {
  DropFile f(13);
  f.set(1, "BBS").set(2, "THE").set(3, "SYSOP").set(4, "COM1").set(5, "38400 BAUD,N,8,1");
  return f.set(7, "DRAGON").set(8, "").set(10, "1").set(12, "8");
}

bool sysop_named(const DoorSession& session, const char* first, const char* last) {
  MemFileSystem files;
  files.write_file("QUIPWALL.CFG",
                   std::string("x\n") + first + "\n" + last + "\nx\nWALL\n10\nName\n");
  const auto config = read_wall_config(files);
  return config && make_wall_state(*config, session).is_sysop;
}

TEST(BbsDropFiles, NodePortAuthorSysopAndMinutesAsEachBbsWritesThem) {
  struct Case {
    const char* what;
    const char* path;
    std::string contents;
    int node, port;
    const char* author;
    // The configuration naming the alias, or the real name: the real name
    // counts only where it is the caller's name, with no alias beside it.
    bool sysop_by_alias, sysop_by_real_name;
    const char* minutes;
  };
  // clang-format off
  const Case cases[] = {
      {"WWIV DOOR.SYS, node 2", "/bbs/e/2/door.sys",
       door_sys("COM1", "2", "DRAGON").text(), 2, 1, "Dragon", true, false, "8"},
      {"Envy DOOR.SYS, node 3", "/bbs/temp/3/DOOR.SYS",
       door_sys("COM1:", "3", "Dragon").text(), 3, 1, "Dragon", true, false, "8"},
      {"ENiGMA DOOR.SYS, CR LF", "/bbs/drop/node1/DOOR.SYS",
       door_sys("COM1:", "1", "Dragon").ends("\r\n").text(), 1, 1, "Dragon", true, false, "8"},
      {"COM13: on node 13", "/bbs/13/DOOR.SYS",
       door_sys("COM13:", "13", "Dragon").text(), 13, 13, "Dragon", true, false, "8"},
      {"COM13: and no node number: the port", "/bbs/13/DOOR.SYS",
       door_sys("COM13:", "", "Dragon").text(), 13, 13, "Dragon", true, false, "8"},
      {"DOOR.SYS with an empty alias line", "/bbs/2/DOOR.SYS",
       door_sys("COM1:", "2", " ").text(), 2, 1, "Real Person", false, true, "8"},
      {"the 20-line DOOR.SYS", "/bbs/DOOR.SYS",
       door_sys("COM2:", "", "").only(20).text(), 2, 2, "Real Person", false, true, "8"},
      {"local DOOR.SYS on node 4", "/bbs/4/DOOR.SYS",
       door_sys("COM0:", "4", "Dragon").text(), 4, 0, "Dragon", true, false, "8"},
      {"WWIV CHAIN.TXT", "/bbs/e/1/chain.txt",
       chain_txt().text(), 1, 1, "Dragon", true, false, " 8"},
      {"CHAIN.TXT without an alias", "/bbs/e/1/chain.txt",
       chain_txt().set(2, "").text(), 1, 1, "Real Person", false, true, " 8"},
      {"WWIV DOOR32.SYS: seconds", "/bbs/e/2/door32.sys",
       door32("WWIV 5.9.0", "480", "2").text(), 2, 2, "Dragon", true, false, "8"},
      {"Envy DOOR32.SYS: minutes", "/bbs/temp/5/door32.sys",
       door32("Envy 0.1-7f3e", "45", "5").text(), 5, 5, "Dragon", true, false, "45"},
      {"a numbered DORINFO", "/bbs/3/DORINFO3.DEF",
       dorinfo().text(), 3, 1, "Dragon", true, false, "8"},
      {"WWIV's dorinfo1.def", "/bbs/e/2/dorinfo1.def",
       dorinfo().text(), 1, 1, "Dragon", true, false, "8"},
      {"an unnumbered DORINFO: the port", "/bbs/2/DORINFO.DEF",
       dorinfo().set(4, "COM12").text(), 12, 12, "Dragon", true, false, "8"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemFileSystem files;
    files.write_file(c.path, c.contents);
    DoorSession s;
    std::string error;
    ASSERT_TRUE(prepared(files, {c.path}, s, error)) << error;
    // The socket is looked at before the port is final.
    if (door32_names_descriptor(s)) {
      // Standard input on /dev/null, as in WWIV's socket mode.
      ASSERT_TRUE(settle_door32_line(s, DescriptorKind::socket, DescriptorKind::other, false).ok());
    }
    EXPECT_EQ(node_number(s), c.node);
    EXPECT_EQ(port_number(s.port_text), c.port);
    EXPECT_EQ(make_wall_state(WallConfig{}, s).file_settings.caller_name, c.author);
    EXPECT_EQ(sysop_named(s, "dragon", ""), c.sysop_by_alias);
    EXPECT_EQ(sysop_named(s, "REAL", "PERSON"), c.sysop_by_real_name);
    EXPECT_FALSE(sysop_named(s, "The", "Sysop")) << "the BBS's sysop is not the caller";
    EXPECT_EQ(s.minutes_text, c.minutes);
  }
}

// A name is shown raw to the caller (the sysop's chat greeting) and stored
// as the author: whatever a BBS let into an alias, no control byte of it
// may reach a terminal. Each reads as a blank.
TEST(BbsDropFiles, ANameHoldsNoControlByte) {
  const std::string hostile("Ev\x1b[2Jil\x07X\0Y\tZ\x7f", 15);
  DropFile dorinfo_file = dorinfo();
  const struct {
    DropFileKind kind;
    std::string contents;
  } cases[] = {
      {kind_door_sys, door_sys("COM1:", "2", "").set(36, hostile).text()},
      {kind_door_sys, door_sys("COM1:", "2", "").set(10, hostile).text()},
      {kind_door32, door32("Envy 0.1", "45", "5").set(7, hostile).text()},
      {kind_chain_txt, chain_txt().set(2, hostile).text()},
      {kind_dorinfo, dorinfo_file.set(7, hostile).text()},
  };
  for (const auto& c : cases) {
    DoorSession s;
    read_drop_file_text(c.kind, c.contents, s);
    EXPECT_EQ(s.user_name, "Ev [2Jil X Y Z") << c.kind;
  }
}

// WWIV's seconds made minutes: rounded down, so the door never outlasts the
// BBS, but a caller with any time left keeps a minute. Only a file whose
// line 4 names WWIV is read so.
TEST(BbsDropFiles, WwivSecondsBecomeWholeMinutes) {
  // clang-format off
  const struct { const char *bbs, *line9, *minutes; } cases[] = {
      {"WWIV 5.9.0", "480", "8"},    {"WWIV 5.9.0", "15297", "254"}, {"WWIV 5.9.0", "119", "1"},
      {"WWIV 5.9.0", "30", "1"},     {"WWIV 5.9.0", "0", "0"},       {"wwiv 5.7", "600", "10"},
      {" WWIV", "120", "2"},         {"WWIV 5.9.0", "", ""},
      {"Envy 0.1", "480", "480"},    {"WWIVX 1.0", "480", "480"},    {"Mystic WWIV", "45", "45"},
  };
  // clang-format on
  for (const auto& c : cases) {
    DoorSession s;
    read_drop_file_text(kind_door32, door32(c.bbs, c.line9, "1").text(), s);
    EXPECT_EQ(s.minutes_text, c.minutes) << c.bbs << " / " << c.line9;
  }
}

// A node number is 1 to 32767 and a port all the digits of its COM line;
// neither may turn a remote caller into a local one.
TEST(BbsDropFiles, NodeAndPortNumbersAtTheirEdges) {
  // clang-format off
  const struct { const char *com, *node; int want_node, want_port; } cases[] = {
      {"COM1:", "32767", 32767, 1},  {"COM1:", "32768", 1, 1},  {"COM1:", "0", 1, 1},
      {"COM1:", "-2", 1, 1},         {"COM1:", "x", 1, 1},      {"COM1:", " 7", 7, 1},
      {"COM65536:", "", 32767, 32767}, {"COM0013:", "", 13, 13}, {"COM:", "5", 5, 0},
      {"COM10", "", 10, 10},         {"COM1:", "4294967299", 1, 1}, {"COM1:", "65539", 1, 1},
  };
  // clang-format on
  for (const auto& c : cases) {
    DoorSession s;
    read_drop_file_text(kind_door_sys, door_sys(c.com, c.node, "").text(), s);
    EXPECT_EQ(node_number(s), c.want_node) << c.com << " / " << c.node;
    EXPECT_EQ(port_number(s.port_text), c.want_port) << c.com << " / " << c.node;
  }
}

}  // namespace
}  // namespace qw
