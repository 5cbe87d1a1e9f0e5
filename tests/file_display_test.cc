// Screens, text files and prompts shown on the fake platform. Keys typed
// before a display act after its first piece; keys that must arrive while the
// display waits are typed from the fake waiter's tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "display/file_display.h"
#include "door_fixture.h"
#include "input/keys.h"
#include "output/send.h"

namespace qw {
namespace {

const std::string kPageHeader = "\fPress S to Stop or P to Pause\r\n\r\n";
const std::string kPlainHeader = "\r\n";
const std::string kMore = "More Y/N ? ";
// Twelve backspaces cover the 11 characters of kMore plus one echoed answer. The parentheses
// matter: braces would build a two-character string from the values 12 and '\b' instead of a run
// of twelve.
const std::string kMoreErase(12, '\b');
// Two line ends come first, so on a fresh local screen the text lands in row 3, where the last
// test looks for it.
const std::string kMissing = "\r\n\r\nData file not found.\r\n\r\n";

// 30 distinct bytes, so any piece can be told by its place.
const std::string kScreen = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";

// Both ends are included, so numbered_lines(1, 20) gives 20 lines, and a page can be cut out of a
// longer file by its line numbers. When from is above to, the result is empty.
std::string numbered_lines(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += "line " + std::to_string(i) + "\r\n";
  return s;
}

// Adds to the door fixture a way to feed keys one at a time while the door waits. Keys left in
// `pending` afterwards were never needed, and keys left in queued() were typed but never read.
struct DisplayFixture : DoorFixture {
  using DoorFixture::DoorFixture;
  // Each key is typed at the next tick the door waits for.
  void type_while_waiting(std::string keys) {
    pending = std::move(keys);
    // The callback holds `this`, so the fixture must stay where it is while the waiter can tick.
    // Setting on_tick again replaces this feed.
    fake.waiter.on_tick = [this](uint32_t) {
      // A new key goes in only once the door has taken the last one, so `pending` shows how far
      // the door got. With "ZY", Y is typed only after Z has been read.
      if (pending.empty() || !fake.keyboard.keys.empty()) return;
      fake.keyboard.type(pending.substr(0, 1));
      pending.erase(0, 1);
    };
  }
  // Covers the local keyboard queue alone. Bytes received over the line sit in `incoming` and
  // don't show up here.
  std::string queued() const {
    std::string s;
    for (const LocalKey& k : fake.keyboard.keys) s += k.text;
    return s;
  }
  std::string pending;
};

// --- raw display: pieces, listed keys, pause and stop keys -------------

struct RawCase {
  const char* name;
  int16_t mode;
  std::string list;
  int16_t interruptible;
  // Typed in full before the display starts. One key is then taken after each piece, so "aq" drops
  // a at 12 bytes and ends on q at 24.
  std::string typed;
  size_t shown;  // bytes of the file sent
  // The key list is also the result: the one listed key that ended the display, or the whole list
  // in capitals when none did.
  std::string keys_after;
  // Output purges on the line: one when a key cuts the display short, none when the file runs to
  // its end or a key is merely dropped.
  int purges;
  std::string still_queued;
};
// Parameterised tests print a case by its name, not as a memory dump.
void PrintTo(const RawCase& c, std::ostream* os) { *os << c.name; }

class FileDisplayRaw : public ::testing::TestWithParam<RawCase> {};

TEST_P(FileDisplayRaw, SendsAndReactsPerPiece) {
  const RawCase& c = GetParam();
  DisplayFixture f;
  f.fake.files.write_file("SCREEN.ANS", kScreen);
  set_display_interruptible(f.door(), c.interruptible);
  f.fake.keyboard.type(c.typed);
  // The display takes mode and key list by reference and writes its results into them, so the
  // constant test case has to be copied first.
  int16_t mode = c.mode;
  std::string keys = c.list;
  // The name is in lower case although the file was written in capitals, so this also checks that
  // the lookup ignores case.
  display_content(f.door(), "screen.ans", mode, keys);
  // The header follows from the mode alone: page header, bare line end, or nothing for a screen.
  // `shown` therefore counts file bytes without it.
  const std::string header = c.mode == display_file         ? kPageHeader
                             : c.mode == display_file_plain ? kPlainHeader
                                                            : "";
  EXPECT_EQ(f.take_sent(), header + kScreen.substr(0, c.shown));
  EXPECT_EQ(keys, c.keys_after);
  EXPECT_EQ(f.line().output_purges, c.purges);
  EXPECT_EQ(f.queued(), c.still_queued);
  // These modes come back as they went in, unlike the paged ones, which return 6 or 7.
  EXPECT_EQ(mode, c.mode);
}

INSTANTIATE_TEST_SUITE_P(
    FileDisplay, FileDisplayRaw,
    // clang-format off
    ::testing::Values(
        // A listed key ends the display after the piece it came in; an unlisted
        // one is dropped there. So 12, 24 and 30 bytes are the piece ends.
        RawCase{"screen_whole_file", display_screen, "q", 1, "", 30, "Q", 0, ""},
        RawCase{"screen_listed_key_after_first_piece", display_screen, "xq", 1, "q", 12, "Q", 1, ""},
        RawCase{"screen_unlisted_key_dropped_then_listed", display_screen, "xq", 1, "aq", 24, "Q", 1, ""},
        RawCase{"screen_unlisted_keys_only", display_screen, "xq", 1, "abc", 30, "XQ", 0, ""},
        RawCase{"file_stop_purges_output", display_file, "", 1, "s", 12, "", 1, ""},
        RawCase{"file_ignores_listed_keys", display_file, "q", 1, "q", 30, "Q", 0, ""},
        RawCase{"plain_file_stop_key_ignored", display_file_plain, "", 1, "S", 30, "", 0, ""},
        RawCase{"not_interruptible_keys_stay_queued", display_file, "", 0, "S", 30, "", 0, "S"},
        RawCase{"not_interruptible_listed_key_stays", display_screen, "q", 0, "q", 30, "Q", 0, "q"}),
    // clang-format on
    [](const auto& info) { return std::string(info.param.name); });

// A long screen takes the session clock's turn at least every 4 KB of it:
// time that runs out part-way ends the display within the next 4 KB, with
// the time-limit message after the screen's bytes.
TEST(FileDisplayRawLong, TheTimeLimitStillEndsALongScreen) {
  DisplayFixture f;
  f.fake.files.write_file("BIG.ANS", std::string(64 * 1024, 'x'));
  constexpr size_t kRunsOutAt = 10000;
  size_t sent = 0;
  f.line().on_send = [&](std::string_view bytes) {
    // True for just one send, the one that carries the total across 10,000, because `sent` still
    // holds the count before these bytes. The clock therefore jumps once, by 3,700 seconds at 18
    // ticks each.
    if (sent < kRunsOutAt && sent + bytes.size() >= kRunsOutAt)
      f.fake.clock.advance(18 * 3700);  // past the call's hour
    sent += bytes.size();
  };
  // Running out of time leaves the display by exception, so the output has to be collected after
  // the throw.
  EXPECT_THROW(show_file(f.door(), "BIG.ANS", 1), DoorExit);
  const std::string out = f.take_sent();
  const size_t message = out.find("**** Time Limit Exceeded");
  ASSERT_NE(message, std::string::npos);
  // Counts only up to the message, because the word "Exceeded" has an x of its own.
  const size_t shown = static_cast<size_t>(std::count(out.begin(), out.begin() + message, 'x'));
  EXPECT_GE(shown, kRunsOutAt);
  // The 4,096 bytes are the longest stretch allowed between two looks at the clock. The extra 12
  // allow for the piece during which the time ran out.
  EXPECT_LE(shown, kRunsOutAt + 4096 + 12);
  // Searches for two x's in a row, since a single one would match "Exceeded" in the message
  // itself.
  EXPECT_EQ(out.find("xx", message), std::string::npos) << "the screen went on after the limit";
}

// A screen longer than the buffer it is read through goes out whole, every
// piece where it falls when counted from the start of the file, across the
// buffer's ends too; a key still ends it after the piece it came in.
TEST(FileDisplayRawLong, AScreenReadInPartsGoesOutWholeInPiecesFromItsStart) {
  std::string screen;
  // Counting numbers give text that differs from place to place, so a lost, doubled or swapped
  // part shows in the comparison. The loop stops at exactly 204,800 bytes.
  for (int i = 0; screen.size() < 200 * 1024; ++i) screen += std::to_string(i) + ";";
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "stopped" : "whole");
    DisplayFixture f;
    f.fake.files.write_file("BIG.ANS", screen);
    std::vector<size_t> pieces;
    size_t sent = 0;
    f.line().on_send = [&](std::string_view bytes) {
      pieces.push_back(bytes.size());
      sent += bytes.size();
      // 150,000 is 12,500 pieces of 12, so the total hits it exactly only while the pieces stay
      // aligned with the start of the file. If they drifted, q would never be typed and the whole
      // screen would go out.
      if (stopped && sent == 150'000) f.fake.keyboard.type("q");
    };
    // This mode sends no header, so `sent` counts file bytes from zero.
    int16_t mode = display_screen;
    std::string keys = "q";
    display_content(f.door(), "BIG.ANS", mode, keys);
    const size_t shown = stopped ? 150'000 : screen.size();
    EXPECT_EQ(f.take_sent(), screen.substr(0, shown));
    ASSERT_FALSE(pieces.empty());
    const size_t whole = shown / 12;
    EXPECT_EQ(std::count(pieces.begin(), pieces.end(), size_t{12}), whole);
    // The whole screen makes 17,066 full pieces and one of 8 bytes, 17,067 in all. The stopped one
    // makes 12,500 with no remainder. A short piece at a buffer's end would break both counts.
    EXPECT_EQ(pieces.size(), whole + (shown % 12 != 0 ? 1 : 0));
  }
}

TEST(FileDisplayPause, LastsAtMostPauseSecondsThenGoesOn) {
  DisplayFixture f;
  f.fake.files.write_file("SCREEN.ANS", kScreen);
  // P is read after the first piece and starts the pause. Were S still queued then, it would end
  // the pause at once and the lower bound on the ticks would fail.
  f.fake.keyboard.type("PS");  // what was typed before the pause is discarded
  const uint32_t before = f.fake.clock.ticks;
  show_file(f.door(), "SCREEN.ANS", 0);
  const uint32_t ticks = f.fake.clock.ticks - before;
  EXPECT_LE(ticks, 15u * 18u);
  // The pause lasts 15 seconds of 18 ticks, 270 at most. The bound of more than 252 leaves up to a
  // second of slack for where the pause starts within the clock's count.
  EXPECT_GT(ticks, 14u * 18u);
  EXPECT_EQ(f.take_sent(), kPageHeader + kScreen);
  EXPECT_EQ(f.line().output_purges, 0);
}

TEST(FileDisplayPause, KeyEndingThePauseIsDropped) {
  for (int16_t plain : {0, 1}) {  // mode 6 and mode 7
    DisplayFixture f;
    f.fake.files.write_file("SCREEN.ANS", kScreen);
    f.fake.keyboard.type("p");
    int waited = 0;
    f.fake.waiter.on_tick = [&](uint32_t) {
      // The key comes from the caller's side this time, 20 ticks into the pause. S would stop a
      // mode 6 display if it were read as a command, so the full output and zero purges show that
      // it only ended the pause.
      if (++waited == 20) f.line().receive("S");
    };
    show_file(f.door(), "SCREEN.ANS", plain);
    // No tick follows the twentieth, so the display goes on as soon as the key arrives and doesn't
    // wait out the 15 seconds.
    EXPECT_EQ(waited, 20) << plain;
    EXPECT_EQ(f.take_sent(), (plain == 1 ? kPlainHeader : kPageHeader) + kScreen);
    EXPECT_EQ(f.line().output_purges, 0);
    EXPECT_TRUE(f.line().incoming.empty());
  }
}

TEST(FileDisplayPause, OnlyInModesSixAndSeven) {
  DisplayFixture f;
  f.fake.files.write_file("SCREEN.ANS", kScreen);
  f.fake.keyboard.type("P");
  int16_t mode = display_screen;
  std::string keys = "x";
  display_content(f.door(), "SCREEN.ANS", mode, keys);
  // In a screen mode P is just another unlisted key: it is dropped and the door never waits.
  EXPECT_EQ(f.fake.waiter.waits, 0);
  EXPECT_EQ(f.take_sent(), kScreen);
}

// --- paged text files --------------------------------------------------

struct PagingCase {
  const char* name;
  std::string answer;
  // What the prompt sends back for the answer: the letter in capitals, or nothing for Enter.
  std::string echo;
  bool stops;
};
// Parameterised tests print a case by its name, not as a memory dump.
void PrintTo(const PagingCase& c, std::ostream* os) { *os << c.name; }

class FileDisplayPaging : public ::testing::TestWithParam<PagingCase> {};

TEST_P(FileDisplayPaging, FiftyLines) {
  const PagingCase& c = GetParam();
  DisplayFixture f;
  f.fake.files.write_file("BULLETIN.TXT", numbered_lines(1, 50));
  // One answer for each of the two prompts that 50 lines bring. After a no, the second must still
  // be pending, which shows that no further prompt came.
  f.type_while_waiting(c.answer + c.answer);
  int16_t mode = display_paged;
  std::string keys;
  display_content(f.door(), "BULLETIN.TXT", mode, keys);
  // The paged mode is turned into its plain file counterpart on return: 6 with the page header, 7
  // with the bare one.
  EXPECT_EQ(mode, 6);
  // The erase is the same 12 backspaces even when Enter echoed nothing.
  const std::string prompt = kMore + c.echo + kMoreErase;
  std::string expected = kPageHeader + numbered_lines(1, 20) + prompt;
  if (!c.stops) expected += numbered_lines(21, 42) + prompt + numbered_lines(43, 50);
  EXPECT_EQ(f.take_sent(), expected);
  EXPECT_EQ(f.pending, c.stops ? c.answer : "");
}

INSTANTIATE_TEST_SUITE_P(FileDisplay, FileDisplayPaging,
                         ::testing::Values(PagingCase{"yes", "Y", "Y", false},
                                           PagingCase{"lower_yes", "y", "Y", false},
                                           PagingCase{"enter_sends_no_echo", "\r", "", false},
                                           PagingCase{"lower_no_stops", "n", "N", true},
                                           PagingCase{"no_stops", "N", "N", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FileDisplayPaging, PromptDropsOtherKeysAndPlainHeaderBecomesModeSeven) {
  DisplayFixture f;
  f.fake.files.write_file("BULLETIN.TXT", numbered_lines(1, 25));
  // Z is neither an answer nor echoed: the prompt stays up until Y, and only Y appears in the
  // output.
  f.type_while_waiting("ZY");
  int16_t mode = display_paged_plain;
  std::string keys;
  display_content(f.door(), "bulletin.txt", mode, keys);
  EXPECT_EQ(mode, 7);
  EXPECT_EQ(f.take_sent(), kPlainHeader + numbered_lines(1, 20) + kMore + "Y" + kMoreErase +
                               numbered_lines(21, 25));
  EXPECT_EQ(f.pending, "");
}

TEST(FileDisplayPaging, StopKeyAndDisplayInterruptible) {
  for (int16_t interruptible : {1, 0}) {
    DisplayFixture f;
    // LF alone ends a line too.
    f.fake.files.write_file("SHORT.TXT", "one\ntwo\nthree");
    set_display_interruptible(f.door(), interruptible);
    // Text files react to keys line by line, not by 12-byte pieces, so the stop comes after "one"
    // has gone out with its line end.
    f.fake.keyboard.type("S");
    show_text_file(f.door(), "SHORT.TXT", 0);
    if (interruptible == 1) {
      EXPECT_EQ(f.take_sent(), kPageHeader + "one\r\n");
      EXPECT_EQ(f.queued(), "");
      EXPECT_EQ(f.line().output_purges, 1);
    } else {
      // The last line has no line end in the file but is still sent with one.
      EXPECT_EQ(f.take_sent(), kPageHeader + "one\r\ntwo\r\nthree\r\n");
      EXPECT_EQ(f.queued(), "S");
    }
  }
}

TEST(FileDisplayPaging, ShortWindowNeverPrompts) {
  DisplayFixture f;
  // With a window of two lines the page prompt is off altogether: all 50 lines go out in one run
  // and the door never waits.
  set_door_setting(f.door(), DoorSetting::window_lines, 2);
  f.fake.files.write_file("BULLETIN.TXT", numbered_lines(1, 50));
  show_text_file(f.door(), "BULLETIN.TXT", 1);
  EXPECT_EQ(f.take_sent(), kPlainHeader + numbered_lines(1, 50));
  EXPECT_EQ(f.fake.waiter.waits, 0);
}

// --- screen files ------------------------------------------------------

struct ScreenCase {
  const char* name;
  // Zero or below waits for a listed key after the file unless one already came during it; above
  // zero returns at once.
  int16_t flag;
  std::string typed;          // before the display
  std::string while_waiting;  // typed during waits
  // The listed key in capitals, or the whole list "XQ" when the display returned without one.
  std::string pressed;
  size_t shown;
};
// Parameterised tests print a case by its name, not as a memory dump.
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

class FileDisplayScreen : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(FileDisplayScreen, KeyListXq) {
  const ScreenCase& c = GetParam();
  DisplayFixture f;
  f.fake.files.write_file("MENU.ANS", kScreen);
  f.fake.keyboard.type(c.typed);
  f.type_while_waiting(c.while_waiting);
  std::string pressed;
  // The name has no extension; the display picks .ANS or .ASC to suit the caller's terminal.
  show_screen_file(f.door(), "MENU", "xq", pressed, c.flag);
  EXPECT_EQ(pressed, c.pressed);
  EXPECT_EQ(f.take_sent(), kScreen.substr(0, c.shown));
  EXPECT_EQ(f.queued(), "");
  // An empty `pending` shows that the wait took every key offered: for "abx", a and b are dropped
  // and x ends it.
  EXPECT_EQ(f.pending, "");
}

INSTANTIATE_TEST_SUITE_P(
    FileDisplay, FileDisplayScreen,
    ::testing::Values(ScreenCase{"q_ends_during_file", 1, "q", "", "Q", 12},
                      ScreenCase{"a_dropped", 1, "a", "", "XQ", 30},
                      ScreenCase{"flag_above_one_returns", 2, "a", "", "XQ", 30},
                      ScreenCase{"screen_wait_q_during_file_no_wait", 0, "Q", "", "Q", 12},
                      ScreenCase{"screen_wait_waits_for_x_or_q", 0, "a", "abx", "X", 30},
                      ScreenCase{"screen_wait_negative_flag_waits", -1, "", "q", "Q", 30}),
    [](const auto& info) { return std::string(info.param.name); });

struct ChoiceCase {
  const char* name;
  // Given to the fixture as the caller's terminal: "0" for plain, "1" for ANSI, "2" for Avatar.
  // Plain callers get .ASC or the missing-file message, never .ANS.
  std::string terminal;
  bool ans, asc;
  std::string sent;
};
// Parameterised tests print a case by its name, not as a memory dump.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class FileDisplayScreenChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(FileDisplayScreenChoice, AnsiOrPlainOrMissing) {
  const ChoiceCase& c = GetParam();
  DisplayFixture f(c.terminal);
  if (c.ans) f.fake.files.write_file("MENU.ANS", "ansi screen");
  if (c.asc) f.fake.files.write_file("MENU.ASC", "plain screen");
  const uint32_t before = f.fake.clock.ticks;
  std::string pressed;
  show_screen_file(f.door(), "menu", "yn", pressed, 1);
  EXPECT_EQ(f.take_sent(), c.sent);
  EXPECT_EQ(pressed, "YN");
  // Checks both ways round: the 72-tick wait, four seconds, must happen when the message is shown
  // and must not happen when either file was found.
  EXPECT_EQ(f.fake.clock.ticks - before >= 72u, c.sent == kMissing) << "the missing-file wait";
}

INSTANTIATE_TEST_SUITE_P(
    FileDisplay, FileDisplayScreenChoice,
    ::testing::Values(ChoiceCase{"ansi_gets_ans", "1", true, true, "ansi screen"},
                      ChoiceCase{"avatar_gets_ans", "2", true, true, "ansi screen"},
                      ChoiceCase{"plain_never_gets_ans", "0", true, false, kMissing},
                      ChoiceCase{"plain_gets_asc", "0", true, true, "plain screen"},
                      ChoiceCase{"ansi_falls_back_to_asc", "1", false, true, "plain screen"},
                      ChoiceCase{"neither_shows_missing_once", "1", false, false, kMissing}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileDisplayMissing, MessageAndWaitKeysUnchanged) {
  // Even the mode that waits for a key returns here with none typed, and no mode sends its header
  // before the message.
  for (int16_t start_mode : {display_screen_wait, display_screen, display_file, display_file_plain,
                             display_paged, display_paged_plain}) {
    DisplayFixture f;
    const uint32_t before = f.fake.clock.ticks;
    int16_t mode = start_mode;
    std::string keys = "ab";
    display_content(f.door(), "NOWHERE.ANS", mode, keys);
    EXPECT_EQ(f.take_sent(), kMissing) << start_mode;
    // No key was pressed, so the list comes back whole, changed only to capitals.
    EXPECT_EQ(keys, "AB");
    EXPECT_GE(f.fake.clock.ticks - before, 71u);
    EXPECT_LE(f.fake.clock.ticks - before, 72u);
  }
}

// --- prompts -----------------------------------------------------------

struct PromptCase {
  const char* name;
  // Only zero waits for an answer. With other values the key stays in the queue and the whole list
  // is returned in capitals.
  int16_t flag;
  std::string list;
  std::string typed;
  std::string answer;
  std::string still_queued;
};
// Parameterised tests print a case by its name, not as a memory dump.
void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.name; }

class FileDisplayPrompt : public ::testing::TestWithParam<PromptCase> {};

TEST_P(FileDisplayPrompt, Answers) {
  const PromptCase& c = GetParam();
  DisplayFixture f;
  f.fake.keyboard.type(c.typed);
  const std::string text = "Continue with the next page? ";  // three pieces
  std::string keys = c.list;
  std::string answer;
  prompt_for_key(f.door(), text, keys, answer, c.flag);
  EXPECT_EQ(f.take_sent(), text);
  EXPECT_EQ(answer, c.answer);
  // The list doubles as a result, so a caller that wants to prompt again must set it afresh.
  EXPECT_EQ(keys, c.answer);
  EXPECT_EQ(f.queued(), c.still_queued);
}

INSTANTIATE_TEST_SUITE_P(
    FileDisplay, FileDisplayPrompt,
    // clang-format off
    ::testing::Values(
        PromptCase{"empty_list_returns_after_text", 0, "", "z", "", "z"},
        PromptCase{"waits_for_a_listed_key", 0, "yn", "zn", "N", ""},
        PromptCase{"listed_key_reported_as_listed", 0, "Yn\r", "\r", "\r", ""},
        PromptCase{"flag_one_does_not_wait", 1, "yn", "y", "YN", "y"},
        PromptCase{"flag_two_does_not_wait", 2, "yn", "y", "YN", "y"},
        PromptCase{"other_flags_do_not_wait", 7, "yn", "y", "YN", "y"}),
    // clang-format on
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileDisplayPrompt, EmptyListNeverWaits) {
  DisplayFixture f;
  std::string keys;
  // Starts with old text to show that the answer is cleared even when no key is asked for.
  std::string answer = "stale";
  prompt_for_key(f.door(), "Hello", keys, answer, 0);
  EXPECT_EQ(answer, "");
  EXPECT_EQ(f.fake.waiter.waits, 0);
}

// --- to the caller only ------------------------------------------------

TEST(FileDisplayRemote, LinesToTheCallerOnly) {
  DisplayFixture f;
  f.fake.files.write_file("RIP.TXT", "one\ntwo\r\n\r\nlast");
  // A copy taken beforehand, so that the cells can be compared once the file has gone out.
  const TextScreen before = f.door().screen;
  f.fake.keyboard.type("S");
  send_file_remote(f.door(), "rip.txt");
  // LF and CRLF both come out as CRLF, the blank line is kept, the last line gains an end, and no
  // header goes before them.
  EXPECT_EQ(f.take_sent(), "one\r\ntwo\r\n\r\nlast\r\n");
  EXPECT_EQ(f.door().screen.cells(), before.cells());
  // The stop key isn't even read: the file goes out whole and S is left for whatever reads keys
  // next.
  EXPECT_EQ(f.queued(), "S");
}

TEST(FileDisplayRemote, MissingFileShownOnBothScreens) {
  DisplayFixture f;
  send_file_remote(f.door(), "RIP.TXT");
  EXPECT_EQ(f.take_sent(), kMissing);
  EXPECT_EQ(f.screen_text(3, 1, 20), "Data file not found.");
}

}  // namespace
}  // namespace qw
