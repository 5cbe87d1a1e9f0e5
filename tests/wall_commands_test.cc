// The sysop's commands on the fake platform: the numbering they share with
// the door's deletion dialog, --if-text after the wall moved, a posted
// line's limits, and what reaches the sysop's terminal.
#include "wall/wall_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "door/sysop_log_writer.h"
#include "door/text.h"
#include "door_fixture.h"
#include "platform/fake/fake_log_file.h"
#include "platform/fake/mem_files.h"
#include "wall/wall_file.h"
#include "wall/wall_program.h"

namespace qw {
namespace {

using ::testing::StartsWith;

// The sysop is John Smith; the wall keeps 3 lines and shows names.
const char kConfig[] = "QuipWall\r\nJOHN\r\nsmith\r\n\r\nWALL\r\n3\r\nname\r\n";

std::string record(const std::string& author, int color, const std::string& text) {
  return "\"01-02-2027\",\"" + author + "\"," + std::to_string(color) + ",\"" + text + "\"\r\n";
}

struct Commands : ::testing::Test {
  Commands() { files.write_file("QUIPWALL.CFG", kConfig); }
  WallCommandOutcome run(const WallCommand& command, const WallEnvironment& env = {}) {
    return run_wall_command(command, files, clock, log, env);
  }
  std::string dat() const { return files.contents("QUIPWALL.DAT").value_or("<none>"); }
  static WallCommand list(bool json = false) {
    return {.kind = WallCommand::Kind::list, .json = json};
  }
  static WallCommand del(int n, std::optional<std::string> if_text = {}) {
    return {.kind = WallCommand::Kind::delete_line, .number = n, .if_text = std::move(if_text)};
  }
  static WallCommand post(std::string text, std::optional<std::string> as = {}, int colour = 15) {
    return {.kind = WallCommand::Kind::post,
            .text = std::move(text),
            .author = std::move(as),
            .color_code = colour};
  }
  // What was logged, without the time.
  std::string logged() const {
    std::string all;
    for (const std::string& l : log_file.lines()) all += l.substr(l.find(' ') + 1);
    return all;
  }

  MemFileSystem files;
  FakeClock clock;
  FakeLogFile log_file;
  SysopLogWriter log{log_file};
};

// The sysop's door session on the same wall: the rows of its deletion list,
// then the number typed.
struct SysopSession : DoorFixture {
  SysopSession(const std::string& wall, std::string answer) {
    fake.files.write_file("QUIPWALL.CFG", kConfig);
    fake.files.write_file("QUIPWALL.DAT", wall);
    fake.waiter.on_tick = [this, answer](uint32_t) {
      if (!line().incoming.empty() || !fake.keyboard.keys.empty()) return;
      if (step == 0) line().receive("*");
      if (step == 1 && screen_text(6).find("Delete line #") != std::string::npos) {
        for (int r = 1; r <= 3; ++r) rows.push_back(screen_text(r));
        line().receive(answer + "\r");
      } else if (step == 1) {
        return;
      }
      if (step == 2) line().receive("l");
      ++step;
    };
    EXPECT_THROW(run_wall(door(), session), DoorExit);
  }
  int step = 0;
  std::vector<std::string> rows;
};

TEST_F(Commands, ListAndDeleteNumberTheLinesAsTheDoorsDeleteListDoes) {
  const std::string wall =
      record("Ann Author", 12, "first") + record("Bo", 14, "second") + record("Cy", 9, "third");
  files.write_file("QUIPWALL.DAT", wall);
  const WallCommandOutcome listed = run(list());
  ASSERT_EQ(listed.exit_status, command_done);
  EXPECT_EQ(listed.output,
            "1  01-02-2027  Ann Author  red     first\n"
            "2  01-02-2027  Bo          yellow  second\n"
            "3  01-02-2027  Cy          blue    third\n");

  SysopSession door(wall, "2");
  ASSERT_EQ(door.rows.size(), 3u);
  const std::vector<std::string> lines = split_lines(listed.output);
  for (size_t r = 0; r < 3; ++r) {
    const WallRecord rec = parse_wall_record(split_lines(wall)[r]);
    // The door's row r: the number, the author at column 5, the text at 25.
    EXPECT_EQ(door.rows[r].substr(0, 3), " " + std::to_string(r + 1) + " ");
    EXPECT_EQ(door.rows[r].substr(4, rec.author.size()), rec.author);
    EXPECT_EQ(door.rows[r].substr(24, rec.text.size()), rec.text);
    EXPECT_EQ(lines[r].substr(0, 1), std::to_string(r + 1));
    EXPECT_NE(lines[r].find(rec.author), std::string::npos);
  }
  // Number 2 from the command line takes out what number 2 in the door took.
  EXPECT_EQ(run(del(2)).exit_status, command_done);
  EXPECT_EQ(dat(), door.fake.files.contents("QUIPWALL.DAT"));
  EXPECT_EQ(dat(), record("Ann Author", 12, "first") + record("Cy", 9, "third"));
  EXPECT_EQ(files.contents("WALL.ASC"),
            "QuipWall v.1\r\n\r\nAnn Author says: first\r\n"
            "Cy says: third\r\n");
  EXPECT_NE(files.contents("WALL.HTM")->find("third"), std::string::npos);
  EXPECT_EQ(logged(),
            "node - deleted by=\"John Smith\" line=2 author=\"Bo\" text=\"second\" "
            "via=command-line\n");
}

// A script read the listing, then another node's line filled the wall and
// pushed the oldest out: line 2 is another line now, and stays.
TEST_F(Commands, DeleteIfTextRefusesOnceTheWallHasMoved) {
  files.write_file("QUIPWALL.DAT",
                   record("A", 12, "one") + record("B", 14, "two") + record("C", 9, "three"));
  ASSERT_NE(run(list()).output.find("2  01-02-2027  B  yellow  two"), std::string::npos);
  WallFiles other_node(
      files, clock,
      {.port_text = "2", .display_base_name = "WALL", .caller_name = "D", .max_lines = 3});
  ASSERT_EQ(other_node.add_wall_line("four", 10), StatusCode::ok);
  const std::string moved = dat();

  const WallCommandOutcome refused = run(del(2, "two"));
  EXPECT_EQ(refused.exit_status, command_not_done);
  EXPECT_EQ(refused.error,
            "quipwall: line 2 reads \"three\", not the text given: nothing deleted\n");
  EXPECT_EQ(dat(), moved);
  EXPECT_EQ(logged(),
            "node - not-deleted by=\"John Smith\" line=2 author=\"C\" text=\"three\" "
            "reason=\"its text is not the one given\" via=command-line\n");

  EXPECT_EQ(run(del(2, "three")).exit_status, command_done);
  EXPECT_EQ(split_lines(dat()).size(), 2u);
  EXPECT_EQ(dat().find("three"), std::string::npos);
  // A line the wall does not have is no change either.
  EXPECT_EQ(run(del(3)).exit_status, command_not_done);
  EXPECT_EQ(split_lines(dat()).size(), 2u);
}

TEST_F(Commands, PostTakesTheLimitsAndCleaningOfACallersLine) {
  const std::string longest(56, 'x');
  // clang-format off
  const struct {
    std::string text;
    std::optional<std::string> as;
    int status;
    std::string stored_author, stored_text;  // when stored
  } cases[] = {
      {"Hello", {}, command_done, "John Smith", "Hello"},
      {"say \"hi\"", "Bot \"X\"", command_done, "Bot X", "say hi"},
      {longest, {}, command_done, "John Smith", longest},
      {"\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97 " + std::string(52, 'b'), {}, command_done,  // 56 glyphs
       "John Smith", "\xc9\xcd\xbb " + std::string(52, 'b')},
      {longest + "x", {}, command_not_done, "", ""},
      {"bell\a", {}, command_not_done, "", ""},
      {"esc\x1b[2J", {}, command_not_done, "", ""},
      {"line\nbreak", {}, command_not_done, "", ""},
      {"del\x7f", {}, command_not_done, "", ""},
      {"\xe6\x97\xa5", {}, command_not_done, "", ""},  // no such glyph in code page 437
      {"\xc0\xaf", {}, command_not_done, "", ""},      // not UTF-8
      {"ok", "a\tb", command_not_done, "", ""},
      {"ok", "", command_not_done, "", ""},
      // A name given is kept as a caller's from a drop file is.
      {"ok", "  jane   DOE ", command_done, "Jane Doe", "ok"},
      {"ok", std::string(40, 'n'), command_done, "N" + std::string(39, 'n'), "ok"},
      {"ok", std::string(41, 'n'), command_not_done, "", ""},
      {"ok", "   ", command_not_done, "", ""},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    files.write_file("QUIPWALL.DAT", record("A", 12, "old"));
    log_file.written.clear();
    const WallCommandOutcome outcome = run(post(c.text, c.as, 11));
    EXPECT_EQ(outcome.exit_status, c.status) << outcome.error;
    if (c.status == command_done) {
      EXPECT_EQ(dat(), record("A", 12, "old") + "\"05-17-1994\",\"" + c.stored_author + "\",11,\"" +
                           c.stored_text + "\"\r\n");
      EXPECT_THAT(logged(),
                  StartsWith("node - added author=\"" + c.stored_author + "\" colour=cyan"));
    } else {
      EXPECT_EQ(dat(), record("A", 12, "old"));
      EXPECT_THAT(logged(), StartsWith("node - not-stored change=add wall=\"QUIPWALL.DAT\""));
      EXPECT_THAT(outcome.error, StartsWith("quipwall: "));
    }
  }
}

// The command line is the sysop's: no flood limit holds it, even posting in
// a caller's name, and its lines count against no caller.
TEST_F(Commands, PostIsNeverHeldByTheFloodLimit) {
  const WallEnvironment nobody_may = wall_environment_from("0", nullptr);
  EXPECT_EQ(run(post("mine"), nobody_may).exit_status, command_done);
  EXPECT_EQ(run(post("for them", "Ann Caller"), nobody_may).exit_status, command_done);
  EXPECT_EQ(split_lines(dat()).size(), 2u);
  EXPECT_FALSE(files.exists("QUIPWALL.FLD"));
}

// Whatever a record holds, the sysop's terminal gets printable text only: no
// control byte, no ESC, no C1 control (which some terminals obey too).
TEST_F(Commands, ListingNeverCarriesControlBytes) {
  files.write_file("QUIPWALL.DAT",
                   "\"01-02-2027\",\"Ev\x1b]0;owned\a il\",12,\"\x1b[2J\x9b\x85"
                   "clear\x7f"
                   "\x01\"\r\n");
  for (bool json : {false, true}) {
    const std::string out = run(list(json)).output;
    for (size_t i = 0; i < out.size(); ++i) {
      const auto b = static_cast<unsigned char>(out[i]);
      EXPECT_TRUE(b >= 0x20 || b == '\n') << json << " byte " << int(b) << " at " << i;
      EXPECT_NE(b, 0x7F);
      if (b == 0xC2 && i + 1 < out.size())
        EXPECT_FALSE(static_cast<unsigned char>(out[i + 1]) < 0xA0) << "a C1 control at " << i;
    }
    EXPECT_NE(out.find("Ev]0;owned il"), std::string::npos) << out;
    EXPECT_NE(out.find("[2J\xc2\xa2\xc3\xa0"
                       "clear"),
              std::string::npos)
        << out;  // ¢à: the glyphs
  }
}

TEST_F(Commands, WhatCannotBeDoneSaysWhyAndExitsOne) {
  files.write_file("QUIPWALL.DAT", record("A", 12, "old"));
  files.held_locks.insert("QUIPWALL.LCK");  // another node, for good
  files.on_lock_wait = [&](int) { clock.advance(); };
  const WallCommandOutcome busy = run(post("new"));
  EXPECT_EQ(busy.exit_status, command_not_done);
  EXPECT_EQ(busy.error, "quipwall: another node held the wall for the whole wait\n");
  EXPECT_EQ(dat(), record("A", 12, "old"));
  EXPECT_THAT(logged(), StartsWith("node - not-stored change=add wall=\"QUIPWALL.DAT\""));
  files.held_locks.clear();

  files.unreadable.insert("QUIPWALL.DAT");
  EXPECT_EQ(run(list()).exit_status, command_not_done);
  EXPECT_EQ(run(del(1)).exit_status, command_not_done);
  files.unreadable.clear();

  files.remove_file("QUIPWALL.CFG");
  const WallCommandOutcome no_config = run(list());
  EXPECT_EQ(no_config.exit_status, command_not_done);
  EXPECT_NE(no_config.error.find("QUIPWALL.CFG"), std::string::npos);
}

}  // namespace
}  // namespace qw
