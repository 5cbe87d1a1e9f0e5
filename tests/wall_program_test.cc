// A whole wall session scripted on the fake platform: menu, entering with the
// colour choice and every confirmation answer, reading, deleting, leaving.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "door_fixture.h"
#include "door/text.h"
#include "platform/fake/mem_files.h"
#include "startup/drop_files.h"
#include "wall/wall_config.h"
#include "wall/wall_dialogs.h"
#include "wall/wall_file.h"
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
  explicit WallSession(std::string terminal = "1", std::string minutes = "60")
      : DoorFixture(std::move(terminal), "1", std::move(minutes)) {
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

// A call with less than the warning's time left was warned at start-up, on a
// screen the menu's first clear wipes: the menu says it again.
TEST(WallProgram, ShortCallSeesItsTimeWarningBelowTheFirstMenu) {
  WallSession s("1", "1");
  std::string below_menu;
  s.fake.waiter.on_tick = [&](uint32_t) {
    if (!below_menu.empty()) return;
    below_menu = s.screen_text(13);
    s.line().receive("L");
  };
  s.run();
  EXPECT_TRUE(contains(below_menu, "Less than 2 minutes remaining")) << below_menu;
}

TEST(WallProgram, WholeSession) {
  WallSession s;
  s.script = {"e",        "Hello, \"world\"\x1b[2J\r",
              "3",        "x",
              "n",  // other key, then N: enter again
              "Second\r", "5",
              "Y",        "\r",  // stored and shown
              "E",        "Third\r",
              "9",        "q",    // a wrong colour key, then quit
              "r",        "\r",   // read the wall
              "*",        "1\r",  // the sysop deletes the first line
              "?",        "L"};
  s.run();
  EXPECT_TRUE(s.script.empty());
  const std::string wall = s.wall();
  EXPECT_FALSE(contains(wall, "I hope you Enjoy")) << wall;
  EXPECT_FALSE(contains(wall, "Hello")) << wall;
  EXPECT_FALSE(contains(wall, "Third")) << wall;
  EXPECT_EQ(wall, "\"05-17-1994\",\"John Smith\",10,\"Second\"\r\n");
  const std::string ascreen = s.fake.files.contents("WALL.ANS").value_or("");
  EXPECT_EQ(ascreen,
            "\x1b[1;33;40mQuipWall v.1\x1b[0m\r\n\r\n\x1b[1;32;40mJohn Smith says: Second\r\n");
  const std::string sent = s.take_sent();
  EXPECT_TRUE(contains(sent, "(*) ")) << "the sysop's menu line";
  EXPECT_TRUE(contains(sent, "Delete line #, 0 for none.  "));
  EXPECT_TRUE(contains(sent, "Thanks for using QuipWall"));
  EXPECT_FALSE(contains(sent, "\x1b[2J\r\n\x1b")) << "nothing of the typed escape stored";
}

// The entry screen offers the seven colours in two columns, each under the
// key that picks it, and every one of them is stored as its own code.
TEST(WallProgram, TheColourMenuListsEachColourUnderItsKey) {
  const std::string items[4][2] = {{"1 Red on Black", "2 Yellow on Black"},
                                   {"3 Magenta on Black", "4 Blue on Black"},
                                   {"5 Green on Black", "6 White on Black"},
                                   {"7 Cyan on Black", ""}};
  const std::pair<std::string, int> chosen[] = {{"1", 12}, {"2", 14}, {"3", 13}, {"4", 9},
                                                {"5", 10}, {"6", 15}, {"7", 11}};
  for (const auto& [key, code] : chosen) {
    WallSession s;
    s.script = {"e", "line\r", key, "Y", "\r", "L"};
    bool checked = false;
    auto feed = s.fake.waiter.on_tick;
    s.fake.waiter.on_tick = [&](uint32_t ticks) {
      if (!checked && contains(s.screen_text(20), "Choose a Number")) {
        checked = true;
        for (int r = 0; r < 4; ++r) {
          const std::string left = items[r][0] + std::string(38 - items[r][0].size(), ' ');
          EXPECT_EQ(s.screen_text(12 + r, 13, 50), left) << r;
          const std::string right = items[r][1] + std::string(30 - items[r][1].size(), ' ');
          EXPECT_EQ(s.screen_text(12 + r, 51, 80), right) << r;
        }
      }
      feed(ticks);
    };
    s.run();
    EXPECT_TRUE(checked);
    EXPECT_TRUE(contains(s.wall(), "\"John Smith\"," + std::to_string(code) + ",\"line\""))
        << s.wall();
  }
}

TEST(WallProgram, GeneratedAnsiScreenRendersInItsColours) {
  WallSession s;
  s.script = {"e", "Red line\r", "1", "y", "\r", "e", "Cyan line\r", "7", "y", "\r", "l"};
  s.run();
  TextScreen screen;
  LocalScreen viewer(screen);
  viewer.init();
  viewer.put_text(s.fake.files.contents("WALL.ANS").value());
  // clang-format off
  const std::tuple<int, std::string, uint8_t> rows[] = {
      {1, "QuipWall v.1", 14},
      {3, "John Smith says: I hope you Enjoy This fine Door!!", 10},
      {4, "John Smith says: Red line", 12},
      {5, "John Smith says: Cyan line", 11},
  };
  // clang-format on
  for (const auto& [row, text, attr] : rows)
    for (size_t i = 0; i < text.size(); ++i) {
      ASSERT_EQ(screen.at(row, static_cast<int>(i) + 1).ch, static_cast<uint8_t>(text[i])) << row;
      ASSERT_EQ(screen.at(row, static_cast<int>(i) + 1).attr, attr) << row;
    }
}

TEST(WallProgram, CallerWhoIsNotTheSysopCannotDelete) {
  WallSession s;
  s.session.user_name = "Jane Doe";
  const std::string wall = "\"01-01-2000\",\"A\",12,\"one\"\r\n";
  s.fake.files.write_file("QUIPWALL.DAT", wall);
  s.script = {"*", "1\r", "l"};
  s.run();
  const std::string sent = s.take_sent();
  EXPECT_FALSE(contains(sent, "(*) "));
  EXPECT_FALSE(contains(sent, "Delete line #"));
  EXPECT_EQ(s.wall(), wall);
}

// Who may delete: the caller whose name is the configuration's, in any
// letter case and however the blanks fell, and nobody else; a configuration
// naming no sysop names nobody, not the caller whose drop file gave no name.
TEST(WallProgram, TheSysopIsTheCallerNamedInTheConfiguration) {
  struct Case {
    const char *line2, *line3, *caller;
    bool sysop;
  };
  // clang-format off
  const Case cases[] = {
      {"JOHN", "smith", "john smith", true},
      {"John", "Smith", "John  Smith", true},   // blanks squeezed in the drop file
      {"Tester One", "", "TESTER ONE", true},   // a whole alias on line 2
      {"Tester", "", "Tester", true},           // a one-word alias, line 3 empty
      {" Tester ", " ", "Tester", true},
      {"John", "Smith", "John Smithe", false},
      {"John", "Smith", "John", false},
      {"John", "", "John Smith", false},
      {"", "", "", false},
      {" ", " ", "", false},
  };
  // clang-format on
  for (const Case& c : cases) {
    MemFileSystem files;
    files.write_file("QUIPWALL.CFG", std::string("x\r\n") + c.line2 + "\r\n" + c.line3 +
                                         "\r\nx\r\nWALL\r\n10\r\n\r\n");
    auto config = read_wall_config(files);
    ASSERT_TRUE(config) << config.status().message();
    DoorSession session;
    read_drop_file_text(kind_door_sys, std::string(9, '\n') + c.caller + "\n", session);
    EXPECT_EQ(make_wall_state(*config, session).is_sysop, c.sysop)
        << "[" << c.line2 << "][" << c.line3 << "] caller [" << c.caller << "]";
  }
}

// Full-length lines end in the last column, where the local screen wraps at
// once: every number must still stand beside its own line, and the number
// typed delete the line it stands beside.
TEST(WallProgram, DeletionListNumbersEveryLineOnItsOwnRow) {
  for (const char* terminal : {"0", "1", "2"}) {
    SCOPED_TRACE(terminal);
    WallSession s(terminal);
    std::vector<std::string> texts;
    std::string data;
    for (int k = 1; k <= 20; ++k) {
      std::string text = k == 7 ? "delete me" : "line " + std::to_string(k);
      text.resize(56, k == 7 ? '!' : 'x');
      texts.push_back(text);
      data +=
          "\"01-01-2000\",\"Author Number " + std::to_string(k) + " Long\",12,\"" + text + "\"\r\n";
    }
    s.fake.files.write_file("QUIPWALL.DAT", data);
    s.script = {"*"};
    bool answered = false;
    s.fake.waiter.on_tick = [&](uint32_t) {
      if (!s.line().incoming.empty()) return;
      if (!answered && contains(s.screen_text(23), "Delete line #")) {
        answered = true;
        for (int r = 1; r <= 20; ++r) {
          char number[4];
          std::snprintf(number, sizeof number, " %-2d", r);
          EXPECT_EQ(s.screen_text(r, 1, 4), std::string(number) + " ") << r;
          std::string author = ("Author Number " + std::to_string(r) + " Long").substr(0, 19);
          author.resize(20, ' ');
          EXPECT_EQ(s.screen_text(r, 5, 24), author) << r;
          EXPECT_EQ(s.screen_text(r, 25, 80), texts[static_cast<size_t>(r) - 1].substr(0, 55) + " ")
              << r;
        }
        for (int r = 1; r <= 20; ++r)
          if (s.screen_text(r, 25, 33) == "delete me")
            s.line().receive(s.screen_text(r, 2, 3) + "\r");
        s.script = {"l"};
      } else if (!s.script.empty()) {
        s.line().receive(s.script.front());
        s.script.pop_front();
      }
    };
    s.run();
    EXPECT_TRUE(answered);
    EXPECT_FALSE(contains(s.wall(), "delete me"));
    EXPECT_EQ(split_lines(s.wall()).size(), 19u);
    EXPECT_TRUE(contains(s.wall(), texts[5]) && contains(s.wall(), texts[7]));
  }
}

// Another node holds the wall: the sysop's Alt-X acts at once, not when the
// wait for the lock is over.
TEST(WallProgram, HotKeysWorkWhileWaitingForTheWall) {
  WallSession s;
  s.fake.files.write_file("QUIPWALL.DAT", "\"01-01-2000\",\"A\",12,\"old\"\r\n");
  s.fake.files.held_locks.insert("QUIPWALL.LCK");
  s.script = {"e", "new line\r", "1", "y"};
  uint32_t typed_at = 0;
  auto feed = s.fake.waiter.on_tick;
  s.fake.waiter.on_tick = [&](uint32_t tick) {
    if (s.script.empty() && typed_at == 0 && s.line().incoming.empty()) {
      s.fake.keyboard.alt('x');
      typed_at = tick;
    }
    feed(tick);
  };
  s.run();
  ASSERT_NE(typed_at, 0u);
  EXPECT_LE(s.fake.clock.ticks - typed_at, 2u);
  EXPECT_FALSE(contains(s.take_sent(), "your change was not stored"));
}

TEST(WallProgram, EachFailureIsReportedForWhatItIs) {
  // clang-format off
  const std::pair<const char*, const char*> cases[] = {
      {"QUIPWALL.LCK", "The wall could not be written: your change was not stored."},
      {"QUIPWALL.DAT", "The wall could not be written: your change was not stored."},
      {"WALL.ANS", "Your change was stored, but the wall screens could not be written."},
  };
  // clang-format on
  for (auto [path, text] : cases) {
    SCOPED_TRACE(path);
    WallSession s;
    s.fake.files.write_file("QUIPWALL.DAT", "\"01-01-2000\",\"A\",12,\"old\"\r\n");
    s.fake.files.fail_paths.insert(path);
    s.script = {"e", "new line\r", "1", "y", "k", "l"};
    s.run();
    const std::string sent = s.take_sent();
    EXPECT_TRUE(contains(sent, text));
    EXPECT_FALSE(contains(sent, "busy"));
  }
}

// A first run that cannot create the wall says so instead of carrying on
// as if it had.
TEST(WallProgram, AWallThatCannotBeCreatedIsReported) {
  WallSession s;
  s.fake.files.fail_paths.insert("QUIPWALL.DAT");
  s.script = {"k", "l"};
  s.run();
  EXPECT_TRUE(contains(s.take_sent(), "The wall could not be created: nothing can be stored."));
  EXPECT_FALSE(s.fake.files.contents("QUIPWALL.DAT"));
}

TEST(WallProgram, AFreshWallCanBeReadUnderTheConfiguredName) {
  WallSession s("0");
  s.script = {"r", "\r", "l"};
  s.run();
  const std::string sent = s.take_sent();
  EXPECT_TRUE(contains(sent, "I hope you Enjoy This fine Door!!"));
  EXPECT_FALSE(contains(sent, "Data file not found."));
}

TEST(WallProgram, CleanTextDropsQuotesAndControlBytes) {
  EXPECT_EQ(clean_wall_field("a\"b\x1b[31m\x16\x01\x0c\r\n\x1a\x7f\xDB\xB0"), "ab[31m\xDB\xB0");
}

TEST(WallProgram, ShowWallPicksTheScreenByTerminalText) {
  for (const char* terminal : {"1", "2", "0"}) {
    WallSession s(terminal);
    s.script = {"r", "\r", "l"};
    s.run();
    const std::string sent = s.take_sent();
    const bool ansi = contains(sent, "\x1b[1;33;40mQuipWall v.1");
    EXPECT_EQ(ansi, std::string(terminal) == "1") << terminal;
    EXPECT_EQ(contains(sent, "\r\nQuipWall v.1\r\n"), !ansi) << terminal;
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
    EXPECT_TRUE(contains(s.door().after_exit_message(), "QUIPWALL.CFG"))
        << s.door().after_exit_message();
    EXPECT_FALSE(s.fake.files.exists("QUIPWALL.DAT"));
  }
}

// What the sysop should hear of goes to the sysop's log; the caller sees the
// wall as ever.
TEST(WallProgram, AWallSizeOutOfRangeIsNotedAndTheDoorGoesOn) {
  struct Recorder : SysopLog {
    void record(std::string_view event, std::string_view details) override {
      notes.push_back(std::string(event) + ": " + std::string(details));
    }
    std::vector<std::string> notes;
  } log;
  WallSession s;
  s.door().log = &log;
  s.fake.files.write_file("QUIPWALL.CFG", "QuipWall\r\nJOHN\r\nsmith\r\n\r\nWALL\r\n25\r\n\r\n");
  s.script = {"l"};
  s.run();
  ASSERT_FALSE(log.notes.empty());
  EXPECT_EQ(log.notes.front(),
            "config: QUIPWALL.CFG line 6 is 25, above 18: the wall keeps 18 lines");
  EXPECT_TRUE(contains(s.take_sent(), "What would you like to do?"));
}

TEST(WallProgram, ScreensInAMissingDirectoryStopTheDoorAtStart) {
  WallSession s;
  s.fake.files.write_file("QUIPWALL.CFG",
                          "QuipWall\r\nJOHN\r\nsmith\r\n\r\nart/WALL\r\n10\r\n\r\n");
  s.run();
  EXPECT_TRUE(
      contains(s.door().after_exit_message(), "puts the screens in art, which does not exist"))
      << s.door().after_exit_message();
  EXPECT_FALSE(s.fake.files.exists("QUIPWALL.DAT"));
}

// The drop file as a BBS writes it for a caller known by `alias`, with
// `real_name` beside it where the format has room (empty: none given).
std::string drop_file_naming(int16_t kind, const std::string& alias, const std::string& real_name) {
  std::vector<std::string> lines(kind == kind_door32 ? 11 : 52);
  if (kind == kind_door32) {
    lines[0] = "2";
    lines[5] = real_name;
    lines[6] = alias;
  } else {
    lines[0] = "COM1:";
    lines[9] = real_name.empty() ? alias : real_name;
    if (!real_name.empty()) lines[35] = alias;
  }
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Who may delete: the caller whose name is the configuration's sysop name.
// A drop file that gives two names knows the caller by the alias, which the
// BBS keeps unique; the real name beside it is whatever the caller typed on
// joining, so it makes nobody the sysop, and the alias stays the author.
TEST(WallProgram, TheSysopIsTheCallerTheConfigurationNames) {
  struct Case {
    const char* name;
    int16_t kind;
    const char* user_name;
    const char* real_name;
    const char* first;
    const char* last;
    bool sysop;
  };
  // clang-format off
  const Case cases[] = {
      {"two names, as always",          kind_door_sys, "John Smith", "",            "JOHN",   "smith", true},
      {"another caller",                kind_door_sys, "Jane Doe",   "",            "JOHN",   "smith", false},
      {"one-word alias, dash",          kind_door32,   "Dragon",     "Real Person", "dragon", "-",     true},
      {"one-word alias, empty",         kind_door32,   "Dragon",     "Real Person", "DRAGON", "",      true},
      {"DOOR32.SYS real name",          kind_door32,   "Dragon",     "REAL PERSON", "real",   "person", false},
      {"DOOR32.SYS, neither name",      kind_door32,   "Dragon",     "Real Person", "Other",  "Sysop", false},
      {"first name of the real name",   kind_door32,   "Dragon",     "Real Person", "Real",   "-",     false},
      {"DOOR.SYS real name",            kind_door_sys, "Dragon",     "Real Person", "Real",   "Person", false},
      {"sysop's alias as real name",    kind_door_sys, "Newbie",     "Dragon",      "Dragon", "-",     false},
      {"alias with a blank added",      kind_door32,   "Dragon",     "Real Person", "Dragon", " ",     true},
      {"no sysop named, no name given", kind_door32,   "",           "",            "",       "-",     false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemFileSystem files;
    files.write_file("QUIPWALL.CFG", std::string("cfg\r\n") + c.first + "\r\n" + c.last +
                                         "\r\nx\r\nWALL\r\n10\r\nName\r\n");
    auto config = read_wall_config(files);
    ASSERT_TRUE(config);
    DoorSession session = local_session();
    session.drop_file_kind = c.kind;
    read_drop_file_text(static_cast<DropFileKind>(c.kind),
                        drop_file_naming(c.kind, c.user_name, c.real_name), session);
    const WallState wall = make_wall_state(*config, session);
    EXPECT_EQ(wall.is_sysop, c.sysop);
    EXPECT_EQ(wall.file_settings.caller_name, c.user_name) << "the author stays the same";
  }
}

}  // namespace
}  // namespace qw
