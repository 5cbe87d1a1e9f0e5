#include "wall/wall_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "door/text.h"
#include "platform/fake/fake_platform.h"
#include "platform/posix/posix_files.h"
#include "temp_dir.h"

namespace qw {
namespace {

const std::string kAnsiHeader = "\x1b[1;33;40mQuipWall v.1\x1b[0m\r\n\r\n";
const std::string kPlainHeader = "QuipWall v.1\r\n\r\n";
const std::string kSeedRecord =
    "\"05-17-1994\",\"Sysop Name\",10,\"I hope you Enjoy This fine Door!!\"\r\n";

std::string record(const std::string& author, const std::string& color, const std::string& text,
                   const std::string& date = "05-17-1994") {
  return "\"" + date + "\",\"" + author + "\"," + color + ",\"" + text + "\"\r\n";
}

class WallFile : public ::testing::Test {
 protected:
  WallFiles wall() { return WallFiles(files, clock, settings); }
  std::string dat() const { return files.contents("QUIPWALL.DAT").value_or("<none>"); }
  void set_dat(const std::string& data) {
    files.write_file("QUIPWALL.DAT", data);
    files.journal.clear();
  }
  // A wall of n records whose texts are "r1" .. "rn".
  void set_records(int n) {
    std::string data;
    for (int i = 1; i <= n; ++i) data += record("A", "9", "r" + std::to_string(i));
    set_dat(data);
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const std::string& line : split_lines(dat())) out.push_back(parse_wall_record(line).text);
    return out;
  }

  MemFileSystem files;
  FakeClock clock;
  WallSettings settings{.port_text = "1",
                        .display_base_name = "WALL",
                        .name_option = "",
                        .caller_name = "John Smith",
                        .sysop_name = "Sysop Name",
                        .max_lines = 18};
};

TEST_F(WallFile, SeedWritesTheFirstRunWallAndScreens) {
  settings.name_option = "Name";  // the first-run screens never show the author
  EXPECT_FALSE(wall().wall_exists());
  EXPECT_EQ(wall().seed_wall_file(), StatusCode::ok);
  EXPECT_EQ(dat(), kSeedRecord);
  EXPECT_EQ(files.contents("QUIPWALL.ANS"),
            kAnsiHeader + "\x1b[1;32;40mI hope you Enjoy This fine Door!!\r\n");
  EXPECT_EQ(files.contents("QUIPWALL.ASC"), kPlainHeader + "I hope you Enjoy This fine Door!!\r\n");
  // The configured screens too, or reading the wall would find nothing.
  EXPECT_EQ(files.contents("WALL.ANS"), files.contents("QUIPWALL.ANS"));
  EXPECT_EQ(files.contents("WALL.ASC"), files.contents("QUIPWALL.ASC"));
  EXPECT_TRUE(wall().wall_exists());

  set_dat("kept");
  EXPECT_EQ(wall().seed_wall_file(), StatusCode::ok);
  EXPECT_EQ(dat(), "kept");
  EXPECT_TRUE(files.journal.empty());
}

TEST_F(WallFile, AddAppendsTheRecordAndWritesBothScreens) {
  const std::string seed_line = "\x1b[1;32;40mI hope you Enjoy This fine Door!!\r\n";
  const std::string seed_named = "Sysop Name says: I hope you Enjoy This fine Door!!\r\n";
  const std::string new_named = "John Smith says: Hello, world\r\n";
  struct Case {
    const char* name_option;
    // clang-format off
    std::string ansi, plain;
  } cases[] = {
      {"", seed_line + "\x1b[1;31;40mHello, world\r\n",
       "I hope you Enjoy This fine Door!!\r\nHello, world\r\n"},
      {"Names", seed_line + "\x1b[1;31;40mHello, world\r\n",
       "I hope you Enjoy This fine Door!!\r\nHello, world\r\n"},
      {"Name", "\x1b[1;32;40m" + seed_named + "\x1b[1;31;40m" + new_named, seed_named + new_named},
      {"NAME", "\x1b[1;32;40m" + seed_named + "\x1b[1;31;40m" + new_named, seed_named + new_named},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name_option);
    set_dat(kSeedRecord);
    settings.name_option = c.name_option;
    clock.date = "05-18-1994";
    EXPECT_EQ(wall().add_wall_line("Hello, world", 12), StatusCode::ok);
    EXPECT_EQ(dat(), kSeedRecord + record("John Smith", "12", "Hello, world", "05-18-1994"));
    EXPECT_EQ(files.contents("WALL.ANS"), kAnsiHeader + c.ansi);
    EXPECT_EQ(files.contents("WALL.ASC"), kPlainHeader + c.plain);
    EXPECT_FALSE(files.exists("QUIPWALL.A1"));
    EXPECT_FALSE(files.exists("QUIPWALL.B1"));
  }
}

TEST_F(WallFile, AddAtTheCapDropsTheOldestAndQuotesTheOthersColourCodes) {
  settings.max_lines = 3;
  set_dat(record("Ann", "12", "one") + record("Bob", "10", "two, with commas,") +
          "\"05-17-1994\",\"Cy\",\"11\",\"three\"\r\n");
  EXPECT_EQ(wall().add_wall_line("four", 14), StatusCode::ok);
  EXPECT_EQ(dat(),
            "\"05-17-1994\",\"Bob\",\"10\",\"two, with commas,\"\r\n"
            "\"05-17-1994\",\"Cy\",\"11\",\"three\"\r\n" +
                record("John Smith", "14", "four"));
  EXPECT_EQ(files.contents("WALL.ANS"), kAnsiHeader +
                                            "\x1b[1;32;40mtwo, with commas,\r\n"
                                            "\x1b[1;36;40mthree\r\n"
                                            "\x1b[1;33;40mfour\r\n");
  EXPECT_EQ(files.contents("WALL.ASC"), kPlainHeader + "two, with commas,\r\nthree\r\nfour\r\n");
  // The changed wall to the one working copy, over the wall, the screens,
  // and the copy gone; no trim copy.
  EXPECT_EQ(files.journal, (std::vector<std::string>{"write QUIPWALL.A1", "replace QUIPWALL.DAT",
                                                     "replace WALL.ANS", "replace WALL.ASC",
                                                     "remove QUIPWALL.A1"}));
}

TEST_F(WallFile, CapDropsExactlyOneOldestRecordWhenReached) {
  struct Case {
    int records, cap;
    // clang-format off
    std::vector<std::string> after;
  } cases[] = {
      {0, 3, {"new"}},
      {0, 0, {"new"}},  // an empty wall never loses a line
      {1, 0, {"new"}},
      {1, -5, {"new"}},  // a cap below 1 keeps the newest line only
      {3, 0, {"r2", "r3", "new"}},
      {2, 3, {"r1", "r2", "new"}},
      {3, 3, {"r2", "r3", "new"}},
      {5, 3, {"r2", "r3", "r4", "r5", "new"}},  // a lowered cap: still one at a time
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.records << " records, cap " << c.cap);
    set_records(c.records);
    settings.max_lines = c.cap;
    EXPECT_EQ(wall().add_wall_line("new", 9), StatusCode::ok);
    EXPECT_EQ(texts(), c.after);
  }
  files.remove_file("QUIPWALL.DAT");
  EXPECT_EQ(wall().add_wall_line("first", 9), StatusCode::ok);
  EXPECT_EQ(dat(), record("John Smith", "9", "first"));
}

TEST_F(WallFile, NewRecordsCannotBeSplitOrBroken) {
  settings.caller_name = "Jo \"Bo\"\r\n\"X\x7f";
  const std::string text = "a\"b\x1b[2Jc\r\n" + std::string(60, 'x');
  EXPECT_EQ(wall().add_wall_line(text, 9), StatusCode::ok);
  EXPECT_EQ(dat(), record("Jo BoX", "9", "ab[2Jc" + std::string(50, 'x')));
}

TEST_F(WallFile, UnterminatedAndLfOnlyLinesAreRecordsToo) {
  set_dat("\"d\",\"Al\",12,\"one\"\n\"d\",\"Al\",12,\"two\"");
  settings.max_lines = 3;
  EXPECT_EQ(wall().add_wall_line("three", 9), StatusCode::ok);
  EXPECT_EQ(dat(), "\"d\",\"Al\",12,\"one\"\n\"d\",\"Al\",12,\"two\"\r\n" +
                       record("John Smith", "9", "three"));
  EXPECT_EQ(wall().add_wall_line("four", 9), StatusCode::ok);
  EXPECT_EQ(texts(), (std::vector<std::string>{"two", "three", "four"}));
}

// A wall saved by an old editor with CR alone at each line end is five
// records, not one long one that the next trim would drop whole.
TEST_F(WallFile, CrOnlyLinesAreRecordsToo) {
  std::string old;
  for (const char* t : {"a", "b", "c", "d", "e"})
    old += std::string("\"d\",\"Al\",12,\"") + t + "\"\r";
  set_dat(old);
  settings.max_lines = 5;
  EXPECT_EQ(wall().add_wall_line("f", 9), StatusCode::ok);
  EXPECT_EQ(texts(), (std::vector<std::string>{"b", "c", "d", "e", "f"}));
}

TEST(WallRecordFormat, ParsingSplitsAtCommasOutsideQuotes) {
  // A short record is written back by the trim as it was; a full one as
  // four quoted fields.
  struct Case {
    const char* line;
    const char *date, *author, *color, *text;
    int fields;
    // clang-format off
    const char* rewritten;
  } cases[] = {
      {"\"05-17-1994\",\"John Smith\",12,\"Hi, there\"", "05-17-1994", "John Smith", "12",
       "Hi, there", 4, "\"05-17-1994\",\"John Smith\",\"12\",\"Hi, there\"\r\n"},
      {"\"d\",\"a\",\"12\",\"t\"", "d", "a", "12", "t", 4, "\"d\",\"a\",\"12\",\"t\"\r\n"},
      {"\"d\",\"a\",12,one, two", "d", "a", "12", "one, two", 5,
       "\"d\",\"a\",\"12\",\"one, two\"\r\n"},
      {"\"d\",\"a\",12", "d", "a", "12", "", 3, "\"d\",\"a\",12\r\n"},
      {"\"d\",\"Jo, cut off", "d", "Jo, cut off", "", "", 2, "\"d\",\"Jo, cut off\r\n"},
      {"just a line", "", "", "", "just a line", 1, "just a line\r\n"},
      {"", "", "", "", "", 1, "\r\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    const WallRecord r = parse_wall_record(c.line);
    EXPECT_EQ(r.date, c.date) << c.line;
    EXPECT_EQ(r.author, c.author) << c.line;
    EXPECT_EQ(r.color, c.color) << c.line;
    EXPECT_EQ(r.text, c.text) << c.line;
    EXPECT_EQ(r.fields, c.fields) << c.line;
    EXPECT_EQ(rewritten_record_line(r), c.rewritten) << c.line;
  }
  const std::pair<const char*, int> codes[] = {{"12", 12}, {"123", 12}, {"9", 9},  {" 9", 9},
                                               {"x", 0},   {"", 0},     {"-1", -1}};
  for (auto [field, code] : codes) {
    WallRecord r;
    r.color = field;
    EXPECT_EQ(r.color_code(), code) << field;
  }
}

TEST(WallRecordFormat, LinesWithoutAValidColourTakeTheLastOneShown) {
  // clang-format off
  const std::vector<std::string> lines = {
      "\"d\",\"Al\",0,\"no colour yet\"",
      "\"d\",\"Al\",12,\"red\"",
      "\"d\",\"Al\",7,\"grey is not a wall colour\"",
      "\"d\",\"Al\",\"15\",\"white\"",
      "\"d\",\"Jo, cut off",
      "a bare line",
  };
  // clang-format on
  const WallScreens named = render_wall_screens(lines, true);
  EXPECT_EQ(named.ansi, kAnsiHeader +
                            "\x1b[0mAl says: no colour yet\r\n"
                            "\x1b[1;31;40mAl says: red\r\n"
                            "\x1b[1;31;40mAl says: grey is not a wall colour\r\n"
                            "\x1b[1;37;40mAl says: white\r\n"
                            "\x1b[1;37;40mJo, cut off says: \r\n"
                            "\x1b[1;37;40ma bare line\r\n");
  EXPECT_EQ(render_wall_screens(lines, false).plain,
            kPlainHeader +
                "no colour yet\r\nred\r\ngrey is not a wall colour\r\nwhite\r\n\r\n"
                "a bare line\r\n");
  EXPECT_EQ(render_wall_screens({}, true).ansi, kAnsiHeader);
}

TEST_F(WallFile, OnlyThePortNumbersDigitsReachAFileName) {
  // clang-format off
  const std::pair<const char*, const char*> cases[] = {
      {"1", "1"},           {"0", "0"},    {"", "0"},     {"12", "12"},         {" 3", "3"},
      {"1; rm -rf /", "1"}, {"../x", "0"}, {"COM2", "0"}, {"2/../../etc", "2"},
  };
  // clang-format on
  for (auto [text, digits] : cases) EXPECT_EQ(port_digits(text), digits) << text;

  settings.port_text = "2";
  settings.directory = "/bbs/wall";
  settings.display_base_name = "/bbs/screens/WALL";
  WallFiles w = wall();
  EXPECT_EQ(w.work_path(), "/bbs/wall/QUIPWALL.A2");
  EXPECT_EQ(w.trim_path(), "/bbs/wall/QUIPWALL.B2");
  EXPECT_EQ(w.wall_path(), "/bbs/wall/QUIPWALL.DAT");
  EXPECT_EQ(w.lock_path(), "/bbs/wall/QUIPWALL.LCK");
  EXPECT_EQ(w.ansi_path(), "/bbs/screens/WALL.ANS");
  settings.display_base_name = "screens/WALL";
  EXPECT_EQ(wall().plain_path(), "/bbs/wall/screens/WALL.ASC");
}

TEST_F(WallFile, RebuildWritesTheScreensAndKeepsTheWall) {
  const std::string data = "\"d\",\"Al\",13,\"one\"\n\"d\",\"Bo\",11,\"two\"\n";
  set_dat(data);
  settings.name_option = "Name";
  EXPECT_EQ(wall().rebuild_wall_screens(), StatusCode::ok);
  EXPECT_EQ(dat(), data);
  EXPECT_EQ(files.contents("WALL.ANS"),
            kAnsiHeader + "\x1b[1;35;40mAl says: one\r\n\x1b[1;36;40mBo says: two\r\n");
  EXPECT_EQ(files.contents("WALL.ASC"), kPlainHeader + "Al says: one\r\nBo says: two\r\n");
  // Nothing of the wall is written: no working copy for a wall that stays.
  EXPECT_EQ(files.journal, (std::vector<std::string>{"replace WALL.ANS", "replace WALL.ASC"}));
}

TEST_F(WallFile, DeleteRemovesTheListedLineOnly) {
  struct Case {
    int k;
    // clang-format off
    std::vector<std::string> after;
  } cases[] = {
      {2, {"r1", "r3", "r4"}},       {4, {"r1", "r2", "r3"}},        {0, {"r1", "r2", "r3", "r4"}},
      {5, {"r1", "r2", "r3", "r4"}}, {-1, {"r1", "r2", "r3", "r4"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.k);
    set_records(4);
    EXPECT_EQ(wall().delete_listed_line(c.k, wall().read_wall_lines()), StatusCode::ok);
    EXPECT_EQ(texts(), c.after);
    EXPECT_FALSE(files.exists("QUIPWALL.A1"));
  }

  set_records(1);
  EXPECT_EQ(wall().delete_listed_line(1, wall().read_wall_lines()), StatusCode::ok);
  EXPECT_EQ(dat(), "");
}

TEST_F(WallFile, DeleteKeepsEveryRecordOfALongWall) {
  set_records(25);
  EXPECT_EQ(wall().delete_listed_line(3, wall().read_wall_lines()), StatusCode::ok);
  std::vector<std::string> expected;
  for (int i = 1; i <= 25; ++i)
    if (i != 3) expected.push_back("r" + std::to_string(i));
  EXPECT_EQ(texts(), expected);
}

TEST_F(WallFile, DeleteFollowsTheListedLineWhileOtherNodesChangeTheWall) {
  set_records(4);
  settings.max_lines = 4;
  const std::vector<std::string> listed = wall().read_wall_lines();
  WallSettings other = settings;
  other.port_text = "2";
  ASSERT_EQ(WallFiles(files, clock, other).add_wall_line("new", 9), StatusCode::ok);

  bool removed = true;
  EXPECT_EQ(wall().delete_listed_line(1, listed, &removed), StatusCode::ok);  // r1 went already
  EXPECT_FALSE(removed);
  EXPECT_EQ(texts(), (std::vector<std::string>{"r2", "r3", "r4", "new"}));
  EXPECT_EQ(wall().delete_listed_line(3, listed, &removed), StatusCode::ok);  // r3 moved up
  EXPECT_TRUE(removed);
  EXPECT_EQ(texts(), (std::vector<std::string>{"r2", "r4", "new"}));

  // Of equal lines, the one at the listed place goes.
  set_dat(record("A", "9", "same") + record("B", "9", "other") + record("A", "9", "same"));
  EXPECT_EQ(wall().delete_listed_line(3, wall().read_wall_lines()), StatusCode::ok);
  EXPECT_EQ(dat(), record("A", "9", "same") + record("B", "9", "other"));
}

TEST_F(WallFile, BusyWallIsLeftAsItWas) {
  set_records(2);
  files.held_locks.insert("QUIPWALL.LCK");
  WallFiles w = wall();
  EXPECT_EQ(w.add_wall_line("x", 9), StatusCode::busy);
  EXPECT_EQ(w.rebuild_wall_screens(), StatusCode::incomplete);
  EXPECT_EQ(w.delete_listed_line(1, w.read_wall_lines()), StatusCode::busy);
  files.remove_file("QUIPWALL.DAT");
  files.journal.clear();
  EXPECT_EQ(w.seed_wall_file(), StatusCode::busy);
  EXPECT_TRUE(files.journal.empty());
}

TEST_F(WallFile, FailedWritesLeaveTheWallAndNoCopies) {
  set_records(3);
  settings.max_lines = 3;
  files.fail_writes = true;
  EXPECT_EQ(wall().add_wall_line("x", 9), StatusCode::failed);
  EXPECT_EQ(wall().rebuild_wall_screens(), StatusCode::incomplete);
  files.fail_writes = false;
  EXPECT_EQ(texts(), (std::vector<std::string>{"r1", "r2", "r3"}));
  EXPECT_FALSE(files.exists("QUIPWALL.A1"));
  EXPECT_FALSE(files.exists("QUIPWALL.B1"));
  EXPECT_TRUE(files.held_locks.empty());
}

TEST_F(WallFile, OnlyAnotherHolderIsBusy) {
  set_records(1);
  files.fail_paths.insert("QUIPWALL.LCK");
  EXPECT_EQ(wall().add_wall_line("x", 9), StatusCode::failed);
  files.fail_paths.clear();
  files.held_locks.insert("QUIPWALL.LCK");
  int waits = 0;
  settings.lock_timeout_ticks = 5;
  WallFiles waiting(files, clock, settings, [&] {
    ++waits;
    clock.advance();
  });
  EXPECT_EQ(waiting.add_wall_line("x", 9), StatusCode::busy);
  EXPECT_EQ(waits, 5);
  EXPECT_EQ(texts(), (std::vector<std::string>{"r1"}));
}

// A change that is not stored says which file stopped it and why, in the
// system's words, for the sysop's log.
TEST_F(WallFile, NotStoredSaysWhichFileAndWhy) {
  struct Case {
    const char* name;
    void (*fault)(MemFileSystem&);
    StatusCode code;
    std::string message;
  };
  const Case cases[] = {
      {"lock fails", [](MemFileSystem& f) { f.fail_paths.insert("QUIPWALL.LCK"); },
       StatusCode::failed, "QUIPWALL.LCK: Input/output error"},
      {"lock held", [](MemFileSystem& f) { f.held_locks.insert("QUIPWALL.LCK"); }, StatusCode::busy,
       "QUIPWALL.LCK: held by another process"},
      {"wall unreadable", [](MemFileSystem& f) { f.unreadable.insert("QUIPWALL.DAT"); },
       StatusCode::failed, "QUIPWALL.DAT: Input/output error"},
      {"working copy", [](MemFileSystem& f) { f.fail_paths.insert("QUIPWALL.A1"); },
       StatusCode::failed, "QUIPWALL.A1: Input/output error"},
      {"wall not replaced", [](MemFileSystem& f) { f.fail_paths.insert("QUIPWALL.DAT"); },
       StatusCode::failed, "QUIPWALL.DAT: Input/output error"},
      {"screen", [](MemFileSystem& f) { f.fail_paths.insert("WALL.ASC"); }, StatusCode::incomplete,
       "WALL.ASC: Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    files = MemFileSystem();
    set_records(2);
    c.fault(files);
    const Status outcome = wall().add_wall_line("x", 9);
    EXPECT_EQ(outcome.code(), c.code);
    EXPECT_EQ(outcome.message(), c.message);
  }
}

// A wall over 1 MiB is no wall this door wrote: a change would cut it and
// lose every line past the limit, so it is refused whole. One of exactly
// 1 MiB is still a wall.
TEST_F(WallFile, AWallOverOneMebibyteIsRefusedWhole) {
  const std::string line = record("A", "9", std::string(40, 'x'));
  std::string big;
  while (big.size() + line.size() <= (size_t{1} << 20)) big += line;
  big.append((size_t{1} << 20) - big.size(), 'y');  // exactly 1 MiB
  settings.max_lines = 1 << 20;
  for (size_t extra : {size_t{1}, size_t{0}}) {
    SCOPED_TRACE(extra);
    set_dat(big + std::string(extra, 'z'));
    const Status outcome = wall().add_wall_line("new", 9);
    if (extra == 0) {
      EXPECT_EQ(outcome, StatusCode::ok);
      continue;
    }
    EXPECT_EQ(outcome, StatusCode::failed);
    EXPECT_NE(outcome.message().find("QUIPWALL.DAT"), std::string::npos) << outcome.message();
    EXPECT_EQ(dat(), big + "z");
    EXPECT_EQ(wall().delete_listed_line(1, {line.substr(0, line.size() - 2)}), StatusCode::failed);
    EXPECT_EQ(dat(), big + "z");
    EXPECT_FALSE(files.exists("QUIPWALL.A1"));
  }
}

// The wall is there but cannot be read: no first run, no change, nothing
// written over it.
TEST_F(WallFile, AWallThatCannotBeReadIsNeverReplaced) {
  for (bool special : {false, true}) {
    SCOPED_TRACE(special ? "not a regular file" : "unreadable");
    files = MemFileSystem();
    if (special) {
      files.make_special("QUIPWALL.DAT");
    } else {
      set_records(2);
      files.unreadable.insert("QUIPWALL.DAT");
    }
    files.journal.clear();
    EXPECT_TRUE(wall().wall_exists());
    EXPECT_EQ(wall().seed_wall_file(), StatusCode::ok);
    EXPECT_EQ(wall().add_wall_line("x", 9), StatusCode::failed);
    EXPECT_EQ(wall().delete_listed_line(1, {record("A", "9", "r1")}), StatusCode::failed);
    for (const std::string& op : files.journal)
      EXPECT_EQ(op.find("QUIPWALL.DAT"), std::string::npos) << op;
    files.unreadable.clear();
    if (!special) EXPECT_EQ(texts(), (std::vector<std::string>{"r1", "r2"}));
  }
}

// The screens follow the wall, never lead it: a wall that cannot be put back
// leaves them as they were, and screens that cannot be written are reported
// and brought in line at the next start.
TEST_F(WallFile, ScreensNeverShowWhatTheWallDidNotGet) {
  set_records(1);
  ASSERT_EQ(wall().rebuild_wall_screens(), StatusCode::ok);
  const auto ansi = files.contents("WALL.ANS"), plain = files.contents("WALL.ASC");
  files.fail_paths = {"QUIPWALL.DAT"};
  EXPECT_EQ(wall().add_wall_line("new", 9), StatusCode::failed);
  EXPECT_EQ(wall().delete_listed_line(1, wall().read_wall_lines()), StatusCode::failed);
  EXPECT_EQ(texts(), (std::vector<std::string>{"r1"}));
  EXPECT_EQ(files.contents("WALL.ANS"), ansi);
  EXPECT_EQ(files.contents("WALL.ASC"), plain);
  EXPECT_FALSE(files.exists("QUIPWALL.A1"));

  files.fail_paths = {"WALL.ANS"};
  EXPECT_EQ(wall().add_wall_line("new", 9), StatusCode::incomplete);
  EXPECT_EQ(texts(), (std::vector<std::string>{"r1", "new"}));
  EXPECT_EQ(files.contents("WALL.ANS"), ansi);
  EXPECT_NE(files.contents("WALL.ASC"), plain);
  files.fail_paths.clear();
  files.journal.clear();
  EXPECT_EQ(wall().refresh_stale_screens(), StatusCode::ok);
  EXPECT_EQ(files.journal, (std::vector<std::string>{"replace WALL.ANS"}));
  EXPECT_EQ(files.contents("WALL.ANS"), render_wall_screens(split_lines(dat()), false).ansi);
  files.journal.clear();
  EXPECT_EQ(wall().refresh_stale_screens(), StatusCode::ok);
  EXPECT_TRUE(files.journal.empty()) << "screens in line are left alone";
}

// Whichever single step of an addition fails, the wall is the old one or
// the new one, and an addition reported done is in both screens.
TEST_F(WallFile, AFailureAtAnyStepLeavesAWholeWall) {
  const std::vector<std::string> before = {"r1", "r2", "r3"}, after = {"r2", "r3", "new"};
  settings.max_lines = 3;
  for (int n = 1; n <= 12; ++n) {
    SCOPED_TRACE(n);
    set_records(3);
    ASSERT_EQ(wall().rebuild_wall_screens(), StatusCode::ok);
    files.fail_nth_operation(n);
    const Status outcome = wall().add_wall_line("new", 9);
    files.fail_nth_operation(0);
    const WallScreens shown = render_wall_screens(split_lines(dat()), false);
    if (outcome == StatusCode::failed) {
      EXPECT_EQ(texts(), before);
    } else {
      EXPECT_EQ(texts(), after);
      if (outcome == StatusCode::ok) {
        EXPECT_EQ(files.contents("WALL.ANS"), shown.ansi);
        EXPECT_EQ(files.contents("WALL.ASC"), shown.plain);
      }
    }
    EXPECT_FALSE(files.exists("QUIPWALL.B1"));
  }
}

// ---- The wall on a real disk, changed by several processes at once ----

namespace fs = std::filesystem;

std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A "date" that orders the records: nanoseconds of the machine-wide
// monotonic clock, read while the wall is locked. Every value handed out is
// kept, so a test knows which records were made.
class StampClock : public Clock {
 public:
  uint32_t tick_count() override { return 0; }
  std::string date_text() override {
    char buf[32];
    std::snprintf(
        buf, sizeof buf, "%020lld",
        static_cast<long long>(std::chrono::steady_clock::now().time_since_epoch().count()));
    stamps.push_back(buf);
    return buf;
  }
  std::vector<std::string> stamps;
};

// Nodes queue for the lock; the clock of these tests stands still, so they
// wait for as long as it takes.
void wait_a_moment() { std::this_thread::sleep_for(std::chrono::microseconds(200)); }

class WallOnDisk : public ::testing::Test {
 protected:
  WallSettings settings_for(int node, int max_lines) const {
    return WallSettings{.port_text = std::to_string(node),
                        .display_base_name = "WALL",
                        .name_option = "Name",
                        .caller_name = "Node " + std::to_string(node),
                        .sysop_name = "Sysop Name",
                        .max_lines = max_lines,
                        .directory = dir};
  }
  std::vector<WallRecord> records() const {
    std::vector<WallRecord> out;
    for (const std::string& line : split_lines(read_whole(dir + "/QUIPWALL.DAT")))
      out.push_back(parse_wall_record(line));
    return out;
  }

  TempDir scratch{"qw-wall"};
  const std::string dir = scratch.path();
};

// Another node holds the wall for 300 ms: the waiting node takes the lock
// the moment it is freed (its record's stamp is read under the lock), not at
// its next tick, and serves the sysop's keys between tries meanwhile.
TEST_F(WallOnDisk, AWaitingNodeStoresAsSoonAsTheLockIsFree) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    PosixFileSystem files;
    Result<std::unique_ptr<FileLock>> lock = files.lock_exclusive(dir + "/QUIPWALL.LCK");
    if (!lock) _exit(1);
    if (write(pipe_fds[1], "h", 1) != 1) _exit(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long long released = std::chrono::steady_clock::now().time_since_epoch().count();
    lock->reset();
    if (write(pipe_fds[1], &released, sizeof released) != sizeof released) _exit(1);
    _exit(0);
  }
  ASSERT_GT(holder, 0);
  char held = 0;
  ASSERT_EQ(read(pipe_fds[0], &held, 1), 1);

  PosixFileSystem files;
  StampClock clock;
  int tries = 0;
  WallFiles wall(files, clock, settings_for(2, 10), [&] { ++tries; });
  EXPECT_EQ(wall.add_wall_line("after the wait", 9), StatusCode::ok);
  long long released = 0;
  ASSERT_EQ(read(pipe_fds[0], &released, sizeof released), static_cast<ssize_t>(sizeof released));
  int status = 0;
  ASSERT_EQ(waitpid(holder, &status, 0), holder);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  ASSERT_EQ(clock.stamps.size(), 1u);
  const double late_ms = static_cast<double>(std::stoll(clock.stamps[0]) - released) / 1e6;
  EXPECT_LT(late_ms, 20.0) << "the lock was taken " << late_ms << " ms after it was freed";
  EXPECT_GE(tries, 3) << "the keys were not served while waiting";
}

TEST_F(WallOnDisk, NodesAddingAtOnceQueueAndLoseNothing) {
  constexpr int kNodes = 6, kAdds = 20;
  for (int max_lines : {1000, 10}) {
    SCOPED_TRACE(max_lines);
    fs::remove(dir + "/QUIPWALL.DAT");
    std::vector<pid_t> children;
    for (int node = 1; node <= kNodes; ++node) {
      const pid_t pid = fork();
      if (pid == 0) {
        PosixFileSystem files;
        StampClock clock;
        WallFiles wall(files, clock, settings_for(node, max_lines), wait_a_moment);
        bool ok = true;
        for (int i = 0; i < kAdds; ++i)
          ok =
              wall.add_wall_line("line " + std::to_string(i), 9 + node % 7) == StatusCode::ok && ok;
        std::ofstream out(dir + "/stamps." + std::to_string(node));
        for (const std::string& s : clock.stamps) out << s << "\n";
        out.close();
        _exit(ok ? 0 : 1);
      }
      ASSERT_GT(pid, 0);
      children.push_back(pid);
    }
    std::vector<std::string> stamps;
    for (int node = 1; node <= kNodes; ++node) {
      int status = 0;
      ASSERT_EQ(waitpid(children[node - 1], &status, 0), children[node - 1]);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "node " << node;
      std::ifstream in(dir + "/stamps." + std::to_string(node));
      for (std::string s; std::getline(in, s);) stamps.push_back(s);
    }
    ASSERT_EQ(stamps.size(), size_t{kNodes * kAdds});

    // The wall holds the newest records, in the order they were made, and
    // each node's lines in the order it added them.
    std::sort(stamps.begin(), stamps.end());
    const size_t kept = std::min<size_t>(stamps.size(), static_cast<size_t>(max_lines));
    std::vector<std::string> dates, newest(stamps.end() - static_cast<long>(kept), stamps.end());
    std::vector<int> last_line(kNodes + 1, -1);
    for (const WallRecord& r : records()) {
      dates.push_back(r.date);
      const int node = std::stoi(r.author.substr(5)), line = std::stoi(r.text.substr(5));
      EXPECT_GT(line, last_line[node]) << r.line;
      last_line[node] = line;
    }
    EXPECT_EQ(dates, newest);

    PosixFileSystem files;
    std::vector<std::string> lines = split_lines(read_whole(dir + "/QUIPWALL.DAT"));
    EXPECT_EQ(read_whole(dir + "/WALL.ANS"), render_wall_screens(lines, true).ansi);
    EXPECT_EQ(files.count_matches(dir + "/QUIPWALL.?*"), 2);  // the wall and the lock file
  }
}

TEST_F(WallOnDisk, AKilledNodeLeavesAWholeWall) {
  PosixFileSystem files;
  FakeClock clock;
  // A wall of some size makes each copy take long enough to be cut into.
  constexpr int kMaxLines = 300;
  ASSERT_EQ(WallFiles(files, clock, settings_for(1, kMaxLines)).seed_wall_file(), StatusCode::ok);
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    const pid_t pid = fork();
    if (pid == 0) {
      PosixFileSystem child_files;
      WallFiles wall(child_files, clock, settings_for(1, kMaxLines), wait_a_moment);
      for (long n = round * 1000000L;; ++n) wall.add_wall_line("line " + std::to_string(n), 12);
    }
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(1000 + random() % 8000));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);

    const std::string data = read_whole(dir + "/QUIPWALL.DAT");
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(data.substr(data.size() - 2), "\r\n");
    const std::vector<WallRecord> wall = records();
    EXPECT_LE(wall.size(), size_t{kMaxLines});
    long last_number = -1;
    for (const WallRecord& r : wall) {
      ASSERT_EQ(r.fields, 4) << r.line;
      EXPECT_EQ(r.date, "05-17-1994");
      if (r.author == "Sysop Name") continue;
      EXPECT_EQ(r.author, "Node 1") << r.line;
      ASSERT_EQ(r.text.rfind("line ", 0), 0u) << r.line;
      const long number = std::stol(r.text.substr(5));
      EXPECT_GT(number, last_number) << r.line;
      last_number = number;
    }
  }
  // The dead nodes' locks went with them, and their leftovers are overwritten.
  WallFiles wall(files, clock, settings_for(1, kMaxLines));
  EXPECT_EQ(wall.add_wall_line("after", 9), StatusCode::ok);
  EXPECT_EQ(records().back().text, "after");
  EXPECT_FALSE(fs::exists(dir + "/QUIPWALL.A1"));
}

// What a writer that died left beside the screens is taken away before this
// session first writes, not at a start that only reads the wall.
TEST_F(WallOnDisk, LeftoversOfADeadWriterGoAtTheFirstChangeNotAtAStartThatOnlyReads) {
  PosixFileSystem files;
  FakeClock clock;
  WallFiles wall(files, clock, settings_for(1, 10));
  ASSERT_EQ(wall.seed_wall_file(), StatusCode::ok);
  ASSERT_EQ(wall.refresh_stale_screens(), StatusCode::ok);  // from the first-run screens
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  const std::string leftover = dir + "/.WALL.ANS.tmp." + std::to_string(dead) + ".a1b2";
  std::ofstream(leftover) << "half a screen";

  WallFiles starting(files, clock, settings_for(2, 10));
  EXPECT_EQ(starting.refresh_stale_screens(), StatusCode::ok);  // they are current now
  EXPECT_TRUE(fs::exists(leftover)) << "no change, so no look at the directory";
  EXPECT_EQ(starting.add_wall_line("a change", 9), StatusCode::ok);
  EXPECT_FALSE(fs::exists(leftover));
}

// Node directories that link one shared wall: each change goes to the
// shared file (the links stay), and all nodes queue behind one lock beside it.
TEST_F(WallOnDisk, LinkedWallIsSharedAndLockedBesideItsTarget) {
  constexpr int kAdds = 30;
  fs::create_directories(dir + "/shared");
  for (int node = 1; node <= 2; ++node) {
    fs::create_directories(dir + "/node" + std::to_string(node));
    fs::create_symlink("../shared/QUIPWALL.DAT",
                       dir + "/node" + std::to_string(node) + "/QUIPWALL.DAT");
  }
  std::ofstream(dir + "/shared/QUIPWALL.DAT", std::ios::binary) << "";
  std::vector<pid_t> children;
  for (int node = 1; node <= 2; ++node) {
    const pid_t pid = fork();
    if (pid == 0) {
      PosixFileSystem files;
      FakeClock clock;
      WallSettings s = settings_for(node, 1000);
      s.directory = dir + "/node" + std::to_string(node);
      WallFiles wall(files, clock, s, wait_a_moment);
      bool ok = true;
      for (int i = 0; i < kAdds; ++i)
        ok = wall.add_wall_line("line " + std::to_string(i), 9) == StatusCode::ok && ok;
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(split_lines(read_whole(dir + "/shared/QUIPWALL.DAT")).size(), size_t{2 * kAdds});
  EXPECT_TRUE(fs::is_symlink(dir + "/node1/QUIPWALL.DAT"));
  EXPECT_TRUE(fs::is_symlink(dir + "/node2/QUIPWALL.DAT"));
  EXPECT_TRUE(fs::exists(dir + "/shared/QUIPWALL.LCK"));
  EXPECT_FALSE(fs::exists(dir + "/node1/QUIPWALL.LCK"));
}

TEST_F(WallOnDisk, TakingTheLockClearsWhatDeadWritersLeft) {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  const std::string stale = dir + "/.QUIPWALL.DAT.tmp." + std::to_string(child);
  std::ofstream(stale) << "half a wall";
  PosixFileSystem files;
  FakeClock clock;
  EXPECT_EQ(WallFiles(files, clock, settings_for(1, 10)).add_wall_line("x", 9), StatusCode::ok);
  EXPECT_FALSE(fs::exists(stale));
}

}  // namespace
}  // namespace qw
