// The flood limit: lines one caller may add in 24 hours, counted under the
// wall's lock; the sysop never held to it.
#include "wall/wall_flood.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "door/sysop_log_writer.h"
#include "door/text.h"
#include "door_fixture.h"
#include "platform/fake/fake_log_file.h"
#include "wall/wall_environment.h"
#include "wall/wall_file.h"
#include "wall/wall_program.h"

namespace qw {
namespace {

using ::testing::HasSubstr;

constexpr int64_t kDay = 24 * 60 * 60;

struct Flood : ::testing::Test {
  WallFiles wall_of(const std::string& caller, bool sysop = false) {
    return WallFiles(files, clock,
                     {.port_text = "1",
                      .display_base_name = "WALL",
                      .caller_name = caller,
                      .max_lines = 18,
                      .max_per_day = 3,
                      .never_limited = sysop});
  }
  size_t lines() const { return split_lines(files.contents("QUIPWALL.DAT").value_or("")).size(); }
  MemFileSystem files;
  FakeClock clock;
};

TEST_F(Flood, ACallerAddsAtMostTheLimitInADayAndTheSysopAnyNumber) {
  WallFiles ann = wall_of("Ann Caller");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ann.add_wall_line("mine " + std::to_string(i), 9), StatusCode::ok);
    clock.seconds += 3600;
  }
  const std::string before = *files.contents("QUIPWALL.DAT");
  EXPECT_TRUE(!ann.flood_allows_a_line());
  EXPECT_EQ(ann.add_wall_line("one too many", 9), StatusCode::refused);
  EXPECT_EQ(files.contents("QUIPWALL.DAT"), before);
  EXPECT_EQ(files.contents("WALL.ASC")->find("one too many"), std::string::npos);
  // Another caller, on another node, has a day of their own.
  EXPECT_EQ(wall_of("Bob Caller").add_wall_line("bob's", 9), StatusCode::ok);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(wall_of("Sysop Name", true).add_wall_line("sysop", 9), StatusCode::ok);
  EXPECT_EQ(lines(), 9u);
  // 24 hours after Ann's first line, one of hers no longer counts.
  clock.seconds += kDay - 3 * 3600;
  EXPECT_TRUE(ann.flood_allows_a_line());
  EXPECT_EQ(ann.add_wall_line("a day on", 9), StatusCode::ok);
  EXPECT_EQ(ann.add_wall_line("and again", 9), StatusCode::refused);
}

// A count that cannot be read or kept stops the line rather than let it in
// uncounted; a line that could not be stored is not counted.
TEST_F(Flood, ALineIsNeverStoredUncounted) {
  WallFiles ann = wall_of("Ann Caller");
  files.unreadable.insert("QUIPWALL.FLD");
  files.write_file("QUIPWALL.FLD", "");
  EXPECT_EQ(ann.add_wall_line("x", 9), StatusCode::failed);
  files.unreadable.clear();
  files.fail_paths.insert("QUIPWALL.FLD");
  EXPECT_EQ(ann.add_wall_line("x", 9), StatusCode::failed);
  EXPECT_EQ(lines(), 0u);
  files.fail_paths = {"QUIPWALL.DAT"};
  EXPECT_EQ(ann.add_wall_line("x", 9), StatusCode::failed);
  EXPECT_EQ(additions_in_last_day(*files.contents("QUIPWALL.FLD"), "Ann Caller", clock.seconds), 0);
}

TEST(FloodLedger, CountsTheAuthorsLinesOfTheLastDayOnly) {
  const int64_t now = 1798873442;
  const std::string ledger = std::to_string(now - kDay) + ",\"Ann\"\r\n" +      // a day ago
                             std::to_string(now - kDay + 1) + ",\"Ann\"\r\n" +  // just inside
                             std::to_string(now) + ",\"Ann\"\n" +               // now, LF only
                             std::to_string(now + 5) + ",\"Ann\"\r\n" +         // clock set back
                             std::to_string(now) + ",\"Anne\"\r\n" + "junk\r\n" + ",\"Ann\"\r\n" +
                             "12,Ann\r\n";
  EXPECT_EQ(additions_in_last_day(ledger, "Ann", now), 2);
  EXPECT_EQ(additions_in_last_day(ledger, "Anne", now), 1);
  EXPECT_EQ(additions_in_last_day(ledger, "Nobody", now), 0);
  EXPECT_EQ(ledger_with_addition(ledger, "O\"Neil", now),
            std::to_string(now - kDay + 1) + ",\"Ann\"\r\n" + std::to_string(now) + ",\"Ann\"\r\n" +
                std::to_string(now) + ",\"Anne\"\r\n" + std::to_string(now) + ",\"ONeil\"\r\n");
}

TEST(FloodLedger, TheEnvironmentSetsTheLimitAndTheWebFiles) {
  const struct {
    const char* max_per_day;
    const char* web;
    int limit;
    bool web_files;
    size_t notes;
  } cases[] = {
      {nullptr, nullptr, -1, true, 0},
      {"3", "1", 3, true, 0},
      {"0", "0", 0, false, 0},
      {"", "", -1, true, 1},
      {"-2", "no", -1, true, 1},
      {"3x", nullptr, -1, true, 1},
      {"99999999999", nullptr, -1, true, 1},
  };
  for (const auto& c : cases) {
    const WallEnvironment env = wall_environment_from(c.max_per_day, c.web);
    EXPECT_EQ(env.max_per_day, c.limit) << (c.max_per_day ? c.max_per_day : "unset");
    EXPECT_EQ(env.web_files, c.web_files);
    EXPECT_EQ(env.notes.size(), c.notes);
  }
}

// In a session: a caller at the limit is told at once, before typing a line
// in vain, and the log says why; the sysop is never stopped.
TEST(FloodSession, ACallerAtTheLimitIsToldAndTheSysopIsNot) {
  for (const char* caller : {"Ann Caller", "John Smith"}) {
    SCOPED_TRACE(caller);
    DoorFixture s;
    FakeLogFile file;
    SysopLogWriter log(file);
    s.door().log = &log;
    s.session.user_name = caller;
    s.fake.files.write_file("QUIPWALL.CFG", "Q\r\nJOHN\r\nsmith\r\n\r\nWALL\r\n10\r\nname\r\n");
    s.fake.files.write_file("QUIPWALL.DAT", "");
    s.fake.files.write_file("QUIPWALL.FLD",
                            std::to_string(s.fake.clock.seconds - 60) + ",\"" + caller + "\"\r\n");
    std::deque<std::string> script = {"e", "hello\r", "2", "y", "\r", "\r", "l"};
    std::string seen;
    s.fake.waiter.on_tick = [&](uint32_t) {
      if (!s.line().incoming.empty() || script.empty()) return;
      seen += s.take_sent();
      s.line().receive(script.front());
      script.pop_front();
    };
    EXPECT_THROW(run_wall(s.door(), s.session, wall_environment_from("1", nullptr)), DoorExit);
    const bool sysop = std::string(caller) == "John Smith";
    EXPECT_EQ(s.fake.files.contents("QUIPWALL.DAT")->find("hello") != std::string::npos, sysop);
    EXPECT_EQ(
        seen.find("You have added all the lines one caller may in a day.") != std::string::npos,
        !sysop);
    EXPECT_EQ(seen.find("Enter your Line") != std::string::npos, sysop);
    if (!sysop)
      EXPECT_THAT(file.text(), HasSubstr(" refused flood author=\"Ann Caller\" limit=1\n"));
  }
}

}  // namespace
}  // namespace qw
