// A whole wall session scripted on the fake platform: menu, entering with the
// colour choice and every confirmation answer, reading, deleting, leaving.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "door_fixture.h"
#include "wall/wall_dialogs.h"
#include "wall/wall_program.h"

namespace qw {
namespace {

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

const char kConfig[] = "QuipWall\r\nJOHN\r\nsmith\r\n\r\nWALL\r\n10\r\nname\r\n";

// The caller types the next answer only once the door waits for it, as a
// person would; keys typed during a display would be read by the display.
struct WallSession : DoorFixture {
  explicit WallSession(std::string terminal = "1") : DoorFixture(std::move(terminal)) {
    fake.files.write_file("QUIPWALL.CFG", kConfig);
    fake.waiter.on_tick = [this](uint32_t) {
      if (fake.keyboard.keys.empty() && !script.empty()) {
        line().receive(script.front());
        script.pop_front();
      }
    };
  }
  void run() { EXPECT_THROW(run_wall(door(), session), DoorExit); }
  std::string wall() { return fake.files.contents("QUIPWALL.DAT").value_or("<none>"); }

  std::deque<std::string> script;
};

TEST(WallProgram, WholeSession) {
  WallSession s;
  s.script = {"e", "Hello, \"world\"\x1b[2J\r", "3", "x", "n",  // other key, then N: enter again
              "Second\r", "5", "Y", "\r",                    // stored and shown
              "E", "Third\r", "9", "q",                      // a wrong colour key, then quit
              "r", "\r",                                     // read the wall
              "*", "1\r",                                    // the sysop deletes the first line
              "?", "L"};
  s.run();
  EXPECT_TRUE(s.script.empty());
  const std::string wall = s.wall();
  EXPECT_FALSE(contains(wall, "I hope you Enjoy")) << wall;
  EXPECT_FALSE(contains(wall, "Hello")) << wall;
  EXPECT_FALSE(contains(wall, "Third")) << wall;
  EXPECT_EQ(wall, "\"05-17-1994\",\"John Smith\",10,\"Second\"\r\n");
  const std::string ascreen = s.fake.files.contents("WALL.ANS").value_or("");
  EXPECT_EQ(ascreen, "\x1b[1;33;40mQuipWall v.1\x1b[0m\r\n\r\n\x1b[1;32;40mJohn Smith says: Second\r\n");
  const std::string sent = s.take_sent();
  EXPECT_TRUE(contains(sent, "(*) ")) << "the sysop's menu line";
  EXPECT_TRUE(contains(sent, "Delete line #, 0 for none.  "));
  EXPECT_TRUE(contains(sent, "Thanks for using QuipWall"));
  EXPECT_FALSE(contains(sent, "\x1b[2J\r\n\x1b")) << "nothing of the typed escape stored";
}

TEST(WallProgram, GeneratedAnsiScreenRendersInItsColours) {
  WallSession s;
  s.script = {"e", "Red line\r", "1", "y", "\r", "e", "Cyan line\r", "7", "y", "\r", "l"};
  s.run();
  TextScreen screen;
  LocalScreen viewer(screen);
  viewer.init();
  viewer.put_text(s.fake.files.contents("WALL.ANS").value());
  const std::tuple<int, std::string, uint8_t> rows[] = {
      {1, "QuipWall v.1", 14},
      {3, "John Smith says: I hope you Enjoy This fine Door!!", 10},
      {4, "John Smith says: Red line", 12},
      {5, "John Smith says: Cyan line", 11},
  };
  for (const auto& [row, text, attr] : rows)
    for (size_t i = 0; i < text.size(); ++i) {
      ASSERT_EQ(screen.at(row, static_cast<int>(i) + 1).ch, static_cast<uint8_t>(text[i])) << row;
      ASSERT_EQ(screen.at(row, static_cast<int>(i) + 1).attr, attr) << row;
    }
}

TEST(WallProgram, CallerWhoIsNotTheSysopCannotDelete) {
  WallSession s;
  s.session.user_name = "Jane Doe";
  s.script = {"*", "l"};
  s.run();
  EXPECT_FALSE(contains(s.take_sent(), "(*) "));
  EXPECT_TRUE(contains(s.wall(), "I hope you Enjoy This fine Door!!"));
}

TEST(WallProgram, CleanTextDropsQuotesAndControlBytes) {
  EXPECT_EQ(clean_wall_text("a\"b\x1b[31m\x16\x01\x0c\r\n\x1a\x7f\xDB\xB0"), "ab[31m\xDB\xB0");
}

TEST(WallProgram, ShowWallPicksTheScreenByTerminalText) {
  for (const char* terminal : {"1", "2", "0"}) {
    WallSession s(terminal);
    s.fake.files.write_file("WALL.ANS", "ansi-screen");
    s.fake.files.write_file("WALL.ASC", "plain-screen");
    s.script = {"r", "\r", "l"};
    s.run();
    const std::string sent = s.take_sent();
    EXPECT_EQ(contains(sent, "ansi-screen"), std::string(terminal) == "1") << terminal;
    EXPECT_EQ(contains(sent, "plain-screen"), std::string(terminal) != "1") << terminal;
  }
}

TEST(WallProgram, BusyWallIsReportedAndNothingStored) {
  WallSession s;
  s.fake.files.write_file("QUIPWALL.DAT", "\"01-01-2000\",\"A\",12,\"old\"\r\n");
  s.fake.files.held_locks.insert("QUIPWALL.LCK");
  s.script = {"e", "new line\r", "1", "y", "k", "l"};
  s.run();
  EXPECT_TRUE(contains(s.take_sent(), "your change was not stored"));
  EXPECT_EQ(s.wall(), "\"01-01-2000\",\"A\",12,\"old\"\r\n");
}

TEST(WallProgram, MissingOrShortConfigurationIsAnOrderlyStop) {
  for (const char* cfg : {"", "one\r\ntwo\r\n"}) {
    WallSession s;
    if (*cfg == '\0')
      s.fake.files.remove_file("QUIPWALL.CFG");
    else
      s.fake.files.write_file("QUIPWALL.CFG", cfg);
    s.run();
    EXPECT_TRUE(contains(s.door().after_exit_message, "QUIPWALL.CFG")) << s.door().after_exit_message;
    EXPECT_FALSE(s.fake.files.exists("QUIPWALL.DAT"));
  }
}

}  // namespace
}  // namespace qw
