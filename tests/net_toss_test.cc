// Lines added here going out as packets, and packets coming in going onto
// the wall: once each, whole or not at all, cleaned.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "net/exporter.h"
#include "net/tosser.h"
#include "net_fixture.h"
#include "platform/posix/posix_files.h"
#include "temp_dir.h"

namespace qw {
namespace {

class NetExport : public ::testing::Test, public NetWall {
 protected:
  Exporter exporter{files, clock, config, paths};
  WallFiles wall_files = wall();
  void SetUp() override {
    wall_files.set_after_add(
        [this](const WallRecord& r) { ASSERT_TRUE(exporter.export_line(r.author, r.text).ok()); });
  }
  std::vector<std::string> packets() { return files.list_matches("NETOUT/*.pkt"); }
  Packet packet(const std::string& name) { return *read_packet(*files.contents("NETOUT/" + name)); }
};

TEST_F(NetExport, AnAddedLineGoesOutAsOneEchomailMessage) {
  ASSERT_TRUE(wall_files.add_wall_line("hello, world", 12).ok());
  ASSERT_EQ(packets().size(), 1u);
  const Packet p = packet(packets()[0]);
  EXPECT_EQ(p.from, (FtnAddress{21, 1, 100, 1}));
  EXPECT_EQ(p.to, (FtnAddress{21, 1, 100, 0}));
  EXPECT_EQ(p.password, "s3cret");
  ASSERT_EQ(p.messages.size(), 1u);
  const PackedMessage& m = p.messages[0];
  EXPECT_EQ(m.from_user, "Ann");
  EXPECT_EQ(m.to_user, "IBBS1LINE");
  EXPECT_EQ(m.subject, "InterBBS Oneliner");
  const ReceivedBody b = parse_oneliner_body(m.text);
  EXPECT_EQ(b.area, "FSX_DAT");
  EXPECT_EQ(b.charset, "CP437");
  EXPECT_EQ(b.msgid.substr(0, 11), "21:1/100.1 ");
  EXPECT_NE(m.text.find("\x01PID: QuipWall "), std::string::npos);
  EXPECT_NE(m.text.find("\r * Origin: Home BBS (21:1/100.1)\r"), std::string::npos);
  ASSERT_TRUE(b.line.has_value());
  EXPECT_EQ(b.line->author, "Ann");
  EXPECT_EQ(b.line->source, "Home BBS");
  EXPECT_EQ(b.line->texts, std::vector<std::string>{"hello, world"});
  // Listed for the mailer, to be deleted once sent.
  EXPECT_EQ(files.contents("NETOUT/00010064.flo"), "^/door/NETOUT/" + packets()[0] + "\n");
}

TEST_F(NetExport, ThePacketFollowsTheDurableWallAndAppearsOnlyWhole) {
  ASSERT_TRUE(wall_files.add_wall_line("x", 12).ok());
  const auto& j = files.journal;
  const auto wall_at = std::find(j.begin(), j.end(), "replace QUIPWALL.DAT");
  std::string name = packets()[0];
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto packet_at = std::find(j.begin(), j.end(), "replace NETOUT/" + name);
  ASSERT_NE(wall_at, j.end());
  // Written beside and renamed into place (replace), never written in place.
  ASSERT_NE(packet_at, j.end()) << "the packet was not put in place whole";
  EXPECT_LT(wall_at, packet_at);
}

TEST_F(NetExport, ALineTheWallDidNotTakeIsNotSent) {
  files.fail_paths.insert("QUIPWALL.DAT");
  EXPECT_FALSE(wall_files.add_wall_line("lost", 12).ok());
  EXPECT_TRUE(packets().empty());
}

TEST_F(NetExport, SerialsNeverRepeatEvenWithTheClockSetBack) {
  std::string first, second, third;
  ASSERT_TRUE(exporter.export_line("Ann", "one", &first).ok());
  ASSERT_TRUE(exporter.export_line("Ann", "two", &second).ok());
  clock.date = "01-01-2001";
  ASSERT_TRUE(exporter.export_line("Ann", "three", &third).ok());
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  EXPECT_EQ(packets().size(), 3u);
}

TEST(NetExportLinked, NodesSharingAWallThroughLinksNeverGiveOneMsgidTwice) {
  namespace fs = std::filesystem;
  TempDir dir;
  const fs::path root = dir.path();
  fs::create_directories(root / "shared");
  std::ofstream(root / "shared" / "QUIPWALL.DAT") << "";
  PosixFileSystem files;
  FakeClock clock;
  clock.date = "01-02-2027";
  const NetConfig config = *parse_net_config(kNetConfigText);
  struct Node {
    std::unique_ptr<NetPaths> paths;
    std::unique_ptr<Exporter> exporter;
    std::unique_ptr<WallFiles> wall;
  };
  std::vector<Node> nodes;
  std::vector<std::string> msgids;
  for (const char* name : {"node1", "node2"}) {
    const fs::path home = root / name;
    fs::create_directories(home);
    fs::create_symlink("../shared/QUIPWALL.DAT", home / "QUIPWALL.DAT");
    Node n;
    n.paths = std::make_unique<NetPaths>(home.string(), config);
    n.exporter = std::make_unique<Exporter>(files, clock, config, *n.paths);
    WallSettings settings;
    settings.port_text = name + 4;
    settings.display_base_name = "WALL";
    settings.caller_name = "Ann";
    settings.max_lines = 10;
    settings.directory = home.string();
    n.wall = std::make_unique<WallFiles>(files, clock, settings);
    Exporter& exporter = *n.exporter;
    n.wall->set_after_add([&exporter, &msgids](const WallRecord& r) {
      std::string msgid;
      ASSERT_TRUE(exporter.export_line(r.author, r.text, &msgid).ok());
      msgids.push_back(msgid);
    });
    nodes.push_back(std::move(n));
  }
  // Both nodes add in the same second, one of them twice.
  for (int i : {0, 1, 0, 1})
    ASSERT_TRUE(nodes[static_cast<size_t>(i)].wall->add_wall_line("line", 12).ok());
  ASSERT_EQ(msgids.size(), 4u);
  EXPECT_EQ(std::set<std::string>(msgids.begin(), msgids.end()).size(), 4u)
      << msgids[0] << " " << msgids[1] << " " << msgids[2] << " " << msgids[3];
}

TEST_F(NetExport, WhileTheMailerHasTheBossBusyTheListIsItsToKeep) {
  // In a session (.bsy), or calling: binkd's client holds .csy all through
  // the session it called for.
  for (const std::string flag : {"NETOUT/00010064.bsy", "NETOUT/00010064.csy"}) {
    files.write_file(flag, "");
    ASSERT_TRUE(wall_files.add_wall_line("later", 12).ok());
    EXPECT_FALSE(files.contents("NETOUT/00010064.flo").has_value()) << flag;
    files.remove_file(flag);
  }
  EXPECT_EQ(packets().size(), 2u);
  ASSERT_TRUE(exporter.attach_packets().ok());
  EXPECT_EQ(files.contents("NETOUT/00010064.flo"),
            "^/door/NETOUT/" + packets()[0] + "\n^/door/NETOUT/" + packets()[1] + "\n");
}

TEST_F(NetExport, ImportedLinesAreNotSentOnAgain) {
  ASSERT_TRUE(wall_files.add_lines({{"Bob@Far BBS", 11, "from afar"}}).ok());
  EXPECT_TRUE(packets().empty());
}

class NetToss : public ::testing::Test, public NetWall {
 protected:
  Status toss(TossCount& count, int64_t deadline = 0) {
    WallFiles w = wall();
    Tosser tosser(files, clock, w, config, paths, log);
    return tosser.toss(count, deadline);
  }
  TossCount toss() {
    TossCount count;
    EXPECT_TRUE(toss(count).ok());
    return count;
  }
};

TEST_F(NetToss, OneLinersGoOnTheWallInTheOrderOfPacketsAndMessages) {
  Incoming a, b, c;
  a.texts = {"first"};
  b.texts = {"second", "third"};
  b.msgid = "21:1/200.1 00000002";
  c.texts = {"fourth"};
  c.msgid = "21:1/300 00000009";
  c.author = "Cy";
  c.source = "Other";
  put_packet("00000002.pkt", packet_bytes({c}));
  put_packet("00000001.pkt", packet_bytes({a, b}));
  const TossCount count = toss();
  EXPECT_EQ(count.packets, 2);
  EXPECT_EQ(count.imported, 4);
  EXPECT_EQ(texts(), (std::vector<std::string>{"first", "second", "third", "fourth"}));
  EXPECT_EQ(records()[0].author, "Bob@Far BBS");
  EXPECT_EQ(records()[3].author, "Cy@Other");
  EXPECT_EQ(records()[0].color_code(), 11);
  EXPECT_TRUE(files.list_matches("NETIN/*").empty()) << "tossed packets are removed";
  EXPECT_EQ(log.count("imported"), 4);
  EXPECT_NE(log.lines[0].find("origin=21:1/200.1"), std::string::npos) << log.lines[0];
}

TEST_F(NetToss, AMessageSeenBeforeIsNotAddedTwice) {
  Incoming with_id, without_id;
  without_id.msgid = "";
  without_id.texts = {"no id here"};
  put_packet("00000001.pkt", packet_bytes({with_id, without_id}));
  EXPECT_EQ(toss().imported, 2);
  // The same packet again (sent twice, or by a second route), and the
  // message without an id inside another packet.
  put_packet("00000001.pkt", packet_bytes({with_id}));
  put_packet("00000002.pkt", packet_bytes({without_id, with_id}));
  const TossCount again = toss();
  EXPECT_EQ(again.imported, 0);
  EXPECT_EQ(again.duplicates, 3);
  EXPECT_EQ(again.packets, 2);
  EXPECT_EQ(texts().size(), 2u);
  EXPECT_EQ(log.count("duplicate"), 3);
}

TEST_F(NetToss, AMessageWithAnIdTooLongForTheListIsStillAddedOnce) {
  Incoming long_id, differs_at_the_end;
  long_id.msgid = "21:1/200.1 " + std::string(300, 'a');
  differs_at_the_end.msgid = long_id.msgid + "b";
  differs_at_the_end.texts = {"another message"};
  put_packet("00000001.pkt", packet_bytes({long_id, differs_at_the_end}));
  EXPECT_EQ(toss().imported, 2);
  put_packet("00000002.pkt", packet_bytes({long_id}));
  EXPECT_EQ(toss().duplicates, 1);
  EXPECT_EQ(texts().size(), 2u);
}

TEST_F(NetToss, ThisWallsOwnMessagesComingBackAreSkipped) {
  Incoming own;
  own.msgid = "21:1/100.1 0000abcd";
  put_packet("00000001.pkt", packet_bytes({own}));
  EXPECT_EQ(toss().imported, 0);
  EXPECT_TRUE(texts().empty());
}

TEST_F(NetToss, OtherAreasRecipientsAndFormatsAreLeftAlone) {
  Incoming other_area, other_to, not_oneliner, good;
  other_area.area = "FSX_GEN";
  other_area.msgid = "21:1/200.1 00000010";
  other_to.to = "All";
  other_to.msgid = "21:1/200.1 00000011";
  not_oneliner.author = "";
  not_oneliner.msgid = "21:1/200.1 00000012";
  good.msgid = "21:1/200.1 00000013";
  good.texts = {"kept"};
  put_packet("00000001.pkt", packet_bytes({other_area, other_to, not_oneliner, good}));
  EXPECT_EQ(toss().imported, 1);
  EXPECT_EQ(texts(), std::vector<std::string>{"kept"});
}

TEST_F(NetToss, TextIsDecodedCleanedAndSplitBeforeItIsStored) {
  Incoming hostile, utf8, longer;
  hostile.texts = {"\x1b[2J\x1b[1;31m|04red \"alert\"\x07 done"};
  hostile.author = "Ev\x1b[5mil|12";
  utf8.charset = "UTF-8 4";
  utf8.msgid = "21:1/200.1 00000002";
  utf8.texts = {"caf\xc3\xa9 \xe2\x98\x83"};
  longer.msgid = "21:1/200.1 00000003";
  longer.texts = {"The quick brown fox jumps over the lazy dog and keeps on running far away"};
  put_packet("00000001.pkt", packet_bytes({hostile, utf8, longer}));
  toss();
  EXPECT_EQ(texts(),
            (std::vector<std::string>{"red alert done", "caf\x82 ?",
                                      "The quick brown fox jumps over the lazy dog and keeps on",
                                      "running far away"}));
  EXPECT_EQ(records()[0].author, "Evil@Far BBS");
  EXPECT_EQ(records()[2].author, records()[3].author);
}

TEST_F(NetToss, AMalformedPacketIsSetAsideAndNothingOfItIsStored) {
  Incoming good;
  good.msgid = "21:1/200.1 00000005";
  std::string torn = packet_bytes({Incoming{}, good});
  torn.resize(torn.size() - 5);
  put_packet("00000001.pkt", torn);
  Incoming after;
  after.msgid = "21:1/200.1 00000006";
  after.texts = {"after the bad one"};
  put_packet("00000002.pkt", packet_bytes({after}));
  const TossCount count = toss();
  EXPECT_EQ(count.bad, 1);
  EXPECT_EQ(texts(), std::vector<std::string>{"after the bad one"});
  EXPECT_TRUE(files.contents("NETIN/00000001.pkt.bad").has_value());
  EXPECT_FALSE(files.contents("NETIN/00000001.pkt").has_value());
  EXPECT_EQ(log.count("bad-packet"), 1);
}

TEST_F(NetToss, APacketForAnotherWallOrWithoutThePasswordIsSetAside) {
  const std::string good = packet_bytes({Incoming{}});
  std::string other_point = good, wrong_password = good;
  other_point[52] = 2;       // destination point 2
  wrong_password[26] = 'x';  // password "x3cret"
  put_packet("00000001.pkt", other_point);
  put_packet("00000002.pkt", wrong_password);
  EXPECT_EQ(toss().bad, 2);
  EXPECT_TRUE(texts().empty());
  EXPECT_TRUE(files.contents("NETIN/00000001.pkt.bad").has_value());
  EXPECT_TRUE(files.contents("NETIN/00000002.pkt.bad").has_value());
  std::string other_case = good;
  other_case[26] = 'S';  // "S3cret": FTN passwords compare without letter case
  put_packet("00000003.pkt", other_case);
  EXPECT_EQ(toss().imported, 1);
}

TEST_F(NetToss, APacketThatCannotBeReadHoldsUpNoOther) {
  put_packet("00000001.pkt", packet_bytes({Incoming{}}));
  Incoming second;
  second.msgid = "21:1/200.1 00000002";
  put_packet("00000002.pkt", packet_bytes({second}));
  files.unreadable.insert("NETIN/00000001.PKT");
  const TossCount count = toss();
  EXPECT_EQ(count.imported, 1);
  EXPECT_FALSE(count.all);
  EXPECT_TRUE(files.contents("NETIN/00000001.pkt").has_value());
}

TEST_F(NetToss, APacketStaysUntilItsLinesAreDurablyInTheWall) {
  put_packet("00000001.pkt", packet_bytes({Incoming{}}));
  files.fail_paths.insert("QUIPWALL.DAT");
  TossCount count;
  EXPECT_FALSE(toss(count).ok());
  EXPECT_TRUE(files.contents("NETIN/00000001.pkt").has_value());
  EXPECT_FALSE(files.contents("QUIPWALL.IDS").has_value()) << "its ids were kept, its lines not";
  files.fail_paths.clear();
  EXPECT_EQ(toss().imported, 1) << "the packet is tossed once the wall can be written";
}

TEST_F(NetToss, ImportedLinesTrimTheWallAsAddsDo) {
  settings.max_lines = 3;
  Incoming many;
  many.texts = {"1", "2", "3", "4", "5"};
  put_packet("00000001.pkt", packet_bytes({many}));
  toss();
  EXPECT_EQ(texts(), (std::vector<std::string>{"3", "4", "5"}));
}

TEST_F(NetToss, OneMessageGivesAtMostEightLinesHoweverLongItsText) {
  settings.max_lines = 50;
  Incoming earlier, flood, many;
  earlier.msgid = "21:1/200.1 00000001";
  earlier.texts = {"a line from before"};
  std::string words;
  for (int i = 0; i < 2000; ++i) words += "word ";
  flood.msgid = "21:1/200.1 00000002";
  flood.texts = {words, "and more"};
  many.msgid = "21:1/200.1 00000003";
  many.texts = {"1", "2", words};
  put_packet("00000001.pkt", packet_bytes({earlier, flood, many}));
  EXPECT_EQ(toss().imported, 1 + 8 + 8);
  ASSERT_EQ(texts().size(), 17u);
  EXPECT_EQ(texts()[0], "a line from before");
  EXPECT_EQ(texts()[9], "1");
  EXPECT_EQ(texts()[10], "2");
  EXPECT_EQ(log.count("imported"), 17);
}

TEST_F(NetToss, NoPacketIsStartedAfterTheDeadline) {
  put_packet("00000001.pkt", packet_bytes({Incoming{}}));
  TossCount count;
  clock.advance(10);
  ASSERT_TRUE(toss(count, clock.milliseconds()).ok());
  EXPECT_FALSE(count.all);
  EXPECT_TRUE(files.contents("NETIN/00000001.pkt").has_value());
}

}  // namespace
}  // namespace qw
