// The built door on a pseudo-terminal, with a caller who types as today's
// terminals do: Enter as CR LF or CR NUL, Backspace as DEL, cursor keys as
// escape sequences (split across writes, too), UTF-8; and who answers the
// character-set question as a UTF-8 terminal, a CP437 terminal, or not at all.
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "door_run.h"

namespace {

namespace fs = std::filesystem;
using qw::testing::DoorRun;
using qw::testing::wall_of;
using qw::testing::write_remote_door_sys;

const std::string ESC = "\x1b";
const char kMenu[] = "What would you like to do?";

// What the caller types, piece by piece, with a pause after each.
struct Piece {
  std::string bytes;
  int pause_ms = 0;
};

// One line entered from the menu: the text as typed, then a colour, then Y;
// `enter` is what the caller's terminal sends for Enter.
void enter_a_line(DoorRun& run, const std::vector<Piece>& text, const std::string& color,
                  const std::string& enter) {
  ASSERT_TRUE(run.read_until(kMenu)) << run.output;
  run.output.clear();
  run.type("e");
  ASSERT_TRUE(run.read_until("Enter your Line")) << run.output;
  for (const Piece& p : text) {
    run.type(p.bytes);
    if (p.pause_ms > 0) usleep(static_cast<useconds_t>(p.pause_ms) * 1000);
  }
  run.type(enter);
  ASSERT_TRUE(run.read_until("Choose a Number")) << run.output;
  run.type(color);
  ASSERT_TRUE(run.read_until("Is this Correct?")) << run.output;
  run.type("y");
  ASSERT_TRUE(run.read_until("Press any key to Continue")) << run.output;
  run.type(enter);
}

void leave(DoorRun& run) {
  ASSERT_TRUE(run.read_until(kMenu)) << run.output;
  run.type("l");
  EXPECT_EQ(run.wait_exit(), 0);
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string log_of(const fs::path& dir) {
  std::ifstream in(dir / "QUIPWALL.LOG", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

const DoorRun::Env kCp437 = {{"QUIPWALL_CHARSET", "cp437"}};

TEST(TodaysCallers, EnterAsCrLfCrNulOrCrLeavesTheColourToTheKeyAfterIt) {
  for (const std::string enter : {std::string("\r\n"), std::string("\r\0", 2), std::string("\r")}) {
    SCOPED_TRACE(enter.size() == 1 ? "CR" : enter[1] == '\n' ? "CR LF" : "CR NUL");
    DoorRun run({"DOOR.SYS"}, true, write_remote_door_sys, kCp437);
    enter_a_line(run, {{"Hello"}}, "2", enter);
    leave(run);
    EXPECT_TRUE(contains(wall_of(run.dir), ",\"Caller One\",14,\"Hello\"\r\n")) << wall_of(run.dir);
  }
}

TEST(TodaysCallers, DelErasesAndCursorKeysTypeNothing) {
  DoorRun run({"DOOR.SYS"}, true, write_remote_door_sys, kCp437);
  // DEL erases X; Up, F1 and End type nothing; Left and Delete (at the end
  // of the field) erase the two z.
  enter_a_line(run,
               {{"abcX\x7f"
                 "d" +
                 ESC + "[A" + ESC + "OP" + ESC + "[4~" + "ezz" + ESC + "[D" + ESC + "[3~"}},
               "1", "\r");
  // ESC in one write, "[A" in the next: one key, which types nothing.
  enter_a_line(run, {{"xy" + ESC, 15}, {"[Az"}}, "1", "\r");
  // An ESC with nothing after it still clears the field.
  enter_a_line(run, {{"junk" + ESC, 300}, {"ok"}}, "1", "\r");
  leave(run);
  const std::string wall = wall_of(run.dir);
  EXPECT_TRUE(contains(wall, ",12,\"abcde\"\r\n")) << wall;
  EXPECT_TRUE(contains(wall, ",12,\"xyz\"\r\n")) << wall;
  EXPECT_TRUE(contains(wall, ",12,\"ok\"\r\n")) << wall;
}

TEST(TodaysCallers, Utf8TypedOnACp437LineIsStillDecoded) {
  DoorRun run({"DOOR.SYS"}, true, write_remote_door_sys, kCp437);
  enter_a_line(run, {{"caf\xC3\xA9"}}, "2", "\r");
  leave(run);
  EXPECT_TRUE(contains(wall_of(run.dir), ",14,\"caf\x82\"\r\n")) << wall_of(run.dir);
}

TEST(TodaysCallers, AUtf8CallerIsAskedSeesGlyphsAndStoresCp437) {
  DoorRun run({"DOOR.SYS"}, true, write_remote_door_sys);
  ASSERT_TRUE(run.read_until(ESC + "[6n")) << run.output;
  run.type(ESC + "[1;2R");
  ASSERT_TRUE(run.read_until(kMenu)) << run.output;
  const std::string menu = run.output;
  EXPECT_TRUE(contains(menu, "\xE2\x94\x8C\xE2\x94\x80")) << "the box's corner and line as UTF-8";
  for (const char box : {'\xDA', '\xC4', '\xBF', '\xB3', '\xC0', '\xD9'})
    EXPECT_FALSE(contains(menu, std::string(1, box))) << "CP437 box byte " << int(box & 0xFF);
  enter_a_line(run, {{"caf\xC3\xA9"}}, "2", "\r");
  leave(run);
  EXPECT_TRUE(contains(run.output, "Caller One says: caf\xC3\xA9")) << "the wall as UTF-8";
  const std::string wall = wall_of(run.dir);
  EXPECT_TRUE(contains(wall, ",14,\"caf\x82\"\r\n")) << wall;
  EXPECT_TRUE(contains(log_of(run.dir), "charset=UTF-8 (auto: answered as UTF-8)"))
      << log_of(run.dir);

  // A CP437 caller then reads the same byte.
  DoorRun next(
      {"DOOR.SYS"}, true,
      [&](const fs::path& dir) {
        write_remote_door_sys(dir);
        std::ofstream(dir / "QUIPWALL.DAT", std::ios::binary) << wall;
      },
      kCp437);
  ASSERT_TRUE(next.read_until(kMenu)) << next.output;
  next.type("r");
  ASSERT_TRUE(next.read_until("Press any key to Continue")) << next.output;
  EXPECT_TRUE(contains(next.output, "Caller One says: caf\x82")) << next.output;
}

// Milliseconds from the question to the first clear of the screen, which
// follows the choice.
int64_t question_to_first_clear(DoorRun& run, const std::string& answer) {
  EXPECT_TRUE(run.read_until(ESC + "[6n")) << run.output;
  const auto asked = std::chrono::steady_clock::now();
  if (!answer.empty()) run.type(answer);
  EXPECT_TRUE(run.read_until(ESC + "[2J")) << run.output;
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               asked)
      .count();
}

TEST(TodaysCallers, ACp437AnswerOrNoAnswerIsCp437) {
  for (const std::string answer : {ESC + "[1;4R", std::string()}) {
    SCOPED_TRACE(answer.empty() ? "no answer" : "three glyphs");
    DoorRun run({"DOOR.SYS"}, true, write_remote_door_sys);
    const int64_t waited = question_to_first_clear(run, answer);
    // The door gives up after 300 ms; the rest is the machine's slack.
    if (answer.empty()) EXPECT_LT(waited, 1300);
    ASSERT_TRUE(run.read_until(kMenu)) << run.output;
    EXPECT_TRUE(contains(run.output, "\xDA\xC4")) << "the box in CP437";
    run.type("l");
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_TRUE(contains(log_of(run.dir), answer.empty()
                                              ? "charset=CP437 (auto: no answer within 300 ms)"
                                              : "charset=CP437 (auto: answered as CP437)"))
        << log_of(run.dir);
  }
}

TEST(TodaysCallers, WallRecordsReachTheCallerWithoutTheirControlBytes) {
  DoorRun run(
      {"DOOR.SYS"}, true,
      [](const fs::path& dir) {
        write_remote_door_sys(dir);
        std::ofstream(dir / "QUIPWALL.DAT", std::ios::binary)
            << "\"05-17-1994\",\"Some" << ESC << "]0;owned\aone\",12,\"A" << ESC << "]0;x\aB" << ESC
            << "[2JC\"\r\n";
      },
      kCp437);
  ASSERT_TRUE(run.read_until(kMenu)) << run.output;
  run.output.clear();
  run.type("r");
  ASSERT_TRUE(run.read_until("Press any key to Continue")) << run.output;
  const std::string shown = run.output;
  EXPECT_TRUE(contains(shown, "Some]0;ownedone says: A]0;xB[2JC")) << shown;
  EXPECT_FALSE(contains(shown, ESC + "]")) << "no title change";
  EXPECT_FALSE(contains(shown, "\a")) << "no bell";
  // The door's own clear before the wall, and none from the record.
  size_t clears = 0;
  for (size_t at = shown.find(ESC + "[2J"); at != std::string::npos;
       at = shown.find(ESC + "[2J", at + 1))
    ++clears;
  EXPECT_EQ(clears, 1u) << shown;
}

TEST(TodaysCallers, EveryClearInAnsiModeHomesTheCursor) {
  DoorRun run({"DOOR.SYS"}, true, write_remote_door_sys, kCp437);
  std::string all;
  auto step = [&](const std::string& until, const std::string& then) {
    ASSERT_TRUE(run.read_until(until)) << run.output;
    all += run.output;
    run.output.clear();
    run.type(then);
  };
  // Menu, entry, colours, confirmation, the wall, the menu again, goodbye.
  step(kMenu, "e");
  step("Enter your Line", "home\r");
  step("Choose a Number", "3");
  step("Is this Correct?", "y");
  step("Press any key to Continue", "\r");
  step(kMenu, "l");
  EXPECT_EQ(run.wait_exit(), 0);
  all += run.output;
  size_t clears = 0;
  for (size_t at = all.find(ESC + "[2J"); at != std::string::npos;
       at = all.find(ESC + "[2J", at + 1)) {
    ++clears;
    EXPECT_EQ(all.substr(at + 4, 3), ESC + "[H") << "at byte " << at;
  }
  EXPECT_GE(clears, 5u);
}

}  // namespace
