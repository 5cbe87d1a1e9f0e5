// QUIPWALL.NET and the binkd configuration written from it: a value can say
// only what its key means, never add a line of its own.
#include <gtest/gtest.h>

#include <algorithm>

#include "net/poll.h"
#include "net_fixture.h"
#include "platform/fake/fake_program_runner.h"

namespace qw {
namespace {

TEST(NetConfigFile, KeysAndTheirDefaults) {
  const Result<NetConfig> c = parse_net_config(kNetConfigText);
  ASSERT_TRUE(c.ok()) << c.status();
  EXPECT_EQ(c->address, (FtnAddress{21, 1, 100, 1}));
  EXPECT_EQ(c->boss, (FtnAddress{21, 1, 100, 0}));
  EXPECT_EQ(c->boss_host, "hub.example.org");
  EXPECT_EQ(c->boss_port, 24555);
  EXPECT_EQ(c->area, "FSX_DAT");
  EXPECT_EQ(c->inbound, "NETIN");
  EXPECT_EQ(c->outbound, "NETOUT");
  EXPECT_EQ(c->colour, 11);
  EXPECT_EQ(c->binkd, "binkd");
  const Result<NetConfig> d = parse_net_config(
      std::string(kNetConfigText) +
      "boss_host = 127.0.0.1\narea = fsx_dat\ncolour = 14\ninbound = /var/in\npassword =\n");
  ASSERT_TRUE(d.ok()) << d.status();
  EXPECT_EQ(d->boss_port, kDefaultBinkpPort);
  EXPECT_EQ(d->area, "FSX_DAT");
  EXPECT_EQ(d->colour, 14);
  EXPECT_EQ(d->inbound, "/var/in");
  EXPECT_EQ(d->password, "");
}

TEST(NetConfigFile, ABadOrMissingValueIsRefusedSayingWhich) {
  struct Case {
    std::string extra, names;
  };
  const std::vector<Case> cases = {
      {"address = 21:1/100\n", "address"},  // a node, not a point
      {"address = 21:1\n", "address"},          {"boss = 21:1/100.5\n", "boss"},
      {"boss_host = hub:99999\n", "boss_host"}, {"boss_host = hub\" -nr\n", "boss_host"},
      {"boss_host = hub host2\n", "boss_host"}, {"password = two words\n", "password"},
      {"password = quo\"te\n", "password"},     {"password = muchtoolong\n", "password"},
      {"inbound = /tmp/in\" x\n", "inbound"},   {"outbound = /tmp/a\\b\n", "outbound"},
      {"binkd = binkd -D\n", "binkd"},          {"colour = 3\n", "colour"},
      {"source = \"quoted\"\n", "source"},      {"source = ends in \\\n", "source"},
      {"flavour = crash\n", "flavour"},         {"no equals sign\n", "no equals sign"},
  };
  for (const Case& c : cases) {
    const Result<NetConfig> r = parse_net_config(std::string(kNetConfigText) + c.extra);
    EXPECT_FALSE(r.ok()) << c.extra;
    EXPECT_NE(r.status().message().find(c.names), std::string::npos) << r.status();
  }
  const Result<NetConfig> missing = parse_net_config("address = 21:1/100.1\n");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.status().message().find("boss is missing"), std::string::npos);
}

TEST(NetConfigFile, BinkdConfigurationHasOneLinePerKeyword) {
  NetConfig c = *parse_net_config(kNetConfigText);
  c.source = "Ann's \"Board\"";  // refused by the reader; quoted here all the same
  const std::string text = binkd_config(c, "/w/NETIN", "/w/NETOUT");
  EXPECT_NE(text.find("\ndomain fsxnet \"/w/NETOUT\" 21\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\naddress 21:1/100.1@fsxnet\n"), std::string::npos);
  EXPECT_NE(text.find("\ninbound \"/w/NETIN\"\n"), std::string::npos);
  EXPECT_NE(text.find("\nnode 21:1/100@fsxnet hub.example.org:24555 s3cret\n"), std::string::npos);
  // The busy flags of a binkd killed mid-session do not hold the boss for ever.
  EXPECT_NE(text.find("\nkill-old-bsy 10m\n"), std::string::npos);
  // One line per keyword: nothing a value holds starts another.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 15) << text;
  c.password = "";
  EXPECT_NE(binkd_config(c, "/i", "/o").find("hub.example.org:24555 -\n"), std::string::npos);
}

class NetPoll : public ::testing::Test, public NetWall {
 protected:
  FakeProgramRunner binkd;
};

TEST_F(NetPoll, RunsBinkdOnceWithAPrivateConfigurationAndLogsNoPassword) {
  binkd.result.exit_status = 1;
  binkd.result.output = "10:00 connecting\n10:01 bad password s3cret\n";
  EXPECT_FALSE(run_poll(files, clock, binkd, config, paths, log).ok());
  ASSERT_EQ(binkd.calls.size(), 1u);
  EXPECT_EQ(binkd.calls[0].argv, (std::vector<std::string>{"binkd", "-p", "-P", "21:1/100@fsxnet",
                                                           "/door/QUIPWALL.BNK"}));
  EXPECT_EQ(files.private_files.count("QUIPWALL.BNK"), 1u) << "written with mode 0600";
  EXPECT_FALSE(files.contents("QUIPWALL.BNK").has_value()) << "left behind after the run";
  ASSERT_EQ(log.count("poll"), 1);
  for (const std::string& line : log.lines)
    EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
  EXPECT_NE(log.lines[0].find("exit status 1"), std::string::npos) << log.lines[0];
}

TEST_F(NetPoll, LeavesPacketsOnTheAttachListBeforeBinkdRuns) {
  files.write_file("NETOUT/0badcafe.pkt", "x");
  binkd.on_run = [this](const FakeProgramRunner::Call&) {
    EXPECT_EQ(files.contents("NETOUT/00010064.flo"), "^/door/NETOUT/0badcafe.pkt\n");
  };
  EXPECT_TRUE(run_poll(files, clock, binkd, config, paths, log).ok());
  EXPECT_EQ(log.lines.back(), "poll 21:1/100 at hub.example.org:24555: done");
}

TEST_F(NetPoll, ASessionBinkdCallsFailedIsAFailedPoll) {
  // binkd's exit status is 0 all the same.
  binkd.result.output =
      "+ 07:25 [74] call to 21:1/100@fsxnet\n"
      "? 07:25 [74] no AKAs in common domains or all AKAs are busy\n"
      "+ 07:25 [74] done (to 21:1/100@fsxnet, failed, S/R: 0/0 (0/0 bytes))\n"
      "  07:25 [73] the queue is empty, quitting...\n";
  EXPECT_FALSE(run_poll(files, clock, binkd, config, paths, log).ok());
  EXPECT_EQ(log.lines.back(),
            "poll 21:1/100 at hub.example.org:24555: done (to 21:1/100@fsxnet, failed, S/R: 0/0 "
            "(0/0 bytes))");
}

TEST_F(NetPoll, ACallThatNeverGotThroughIsAFailedPoll) {
  // What binkd writes when the boss does not answer: no session, so no
  // "done" line, and exit status 0. Each line starts with the blanks and
  // the CR that write over its progress line.
  const std::string over = std::string(30, ' ') + "\r";
  binkd.result.output = over + "  07:25 [73] clientmgr started\n" + over +
                        "+ 07:25 [74] call to 21:1/100@fsxnet\n" + over +
                        "? 07:25 [74] connection to 21:1/100@fsxnet failed: Connection refused\n" +
                        over + "+ 07:25 [74] holding 21:1/100@fsxnet (2027/01/02 07:25:21)\n" +
                        over + "  07:25 [73] the queue is empty, quitting...\n";
  EXPECT_FALSE(run_poll(files, clock, binkd, config, paths, log).ok());
  EXPECT_EQ(log.lines.back(),
            "poll 21:1/100 at hub.example.org:24555: connection to 21:1/100@fsxnet failed: "
            "Connection refused");
}

TEST_F(NetPoll, AMailerThatCannotBeStartedIsLogged) {
  binkd.startable = false;
  EXPECT_FALSE(run_poll(files, clock, binkd, config, paths, log).ok());
  ASSERT_EQ(log.count("poll"), 1);
  EXPECT_NE(log.lines[0].find("not run"), std::string::npos);
}

}  // namespace
}  // namespace qw
