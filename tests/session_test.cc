// Keys, hot keys, clocks, limits and exits, driven on the fake platform.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "display/file_display.h"
#include "door_fixture.h"
#include "input/chat.h"
#include "input/exits.h"
#include "input/keys.h"
#include "input/session_clock.h"
#include "output/send.h"
#include "output/status_lines.h"
#include "door/text.h"
#include "platform/key_codes.h"

namespace qw {
namespace {

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Starts the fake clock on a door-second boundary so idle counts are exact.
struct SessionFixture : DoorFixture {
  explicit SessionFixture(std::string terminal = "1", std::string port = "1")
      : DoorFixture(std::move(terminal), std::move(port)) {
    fake.clock.ticks = 18 * 1000;
    start_session_clock(door());
    take_sent();
  }
  int32_t second() { return door_second(door()); }
};

TEST(HotKeys, LocalKeyWithoutAltIsNotEatenAndComesFirst) {
  SessionFixture f;
  f.line().receive("r");
  f.fake.keyboard.type("l");
  poll_sysop_keys(f.door());
  EXPECT_EQ(get_key(f.door()), "l");
  EXPECT_EQ(get_key(f.door()), "r");
}

TEST(HotKeys, AltKeysNeverReachTheProgram) {
  SessionFixture f;
  f.fake.keyboard.alt('a');  // no hot key: swallowed
  f.fake.keyboard.alt('b');
  f.fake.keyboard.type("k");
  EXPECT_EQ(get_key(f.door()), "k");
  EXPECT_TRUE(f.fake.keyboard.keys.empty());
}

TEST(HotKeys, QueuedAltKeysDoNotStallADisplay) {
  SessionFixture f;
  f.fake.files.write_file("WALL.ASC", std::string(100, 'w'));
  const int32_t start = f.door().clock.session_start;
  f.fake.keyboard.alt('=');
  f.fake.keyboard.alt('=');
  show_file(f.door(), "WALL.ASC", 1);
  EXPECT_TRUE(contains(f.take_sent(), std::string(100, 'w')));
  EXPECT_EQ(f.door().clock.session_start, start + 120) << "both hot keys acted";
  EXPECT_EQ(key_waiting(f.door()), 0);
}

TEST(HotKeys, ExitKeysObeyTheirSwitch) {
  for (char key : {'x', 'r'}) {
    SessionFixture f;
    set_exit_keys(f.door(), 0);
    f.fake.keyboard.alt(key);
    f.fake.keyboard.type("z");
    EXPECT_EQ(get_key(f.door()), "z");
    set_exit_keys(f.door(), 1);
    f.fake.keyboard.alt(key);
    EXPECT_THROW(get_key(f.door()), DoorExit);
    EXPECT_TRUE(f.line().dtr_history.empty()) << "exit keys do not hang up";
    EXPECT_EQ(f.line().closes, 1);
  }
}

TEST(HotKeys, AltHHangsUpEvenWithExitKeysOff) {
  SessionFixture f;
  set_exit_keys(f.door(), 0);
  f.fake.keyboard.alt('h');
  const uint32_t before = f.fake.clock.ticks;
  EXPECT_THROW(poll_sysop_keys(f.door()), DoorExit);
  EXPECT_EQ(f.line().dtr_history, (std::vector<bool>{false, true}));
  EXPECT_GE(f.fake.clock.ticks - before, 54u);
  EXPECT_EQ(f.line().closes, 1);
  EXPECT_EQ(f.take_sent(), "\x1b[0m");
  EXPECT_EQ(f.screen_text(25, 29, 49), "  Returning to BBS...");
}

TEST(HotKeys, TimeKeys) {
  SessionFixture f;
  const int32_t start = f.door().clock.session_start;
  f.fake.keyboard.alt('=');
  f.fake.keyboard.alt('=');
  poll_sysop_keys(f.door());
  poll_sysop_keys(f.door());
  EXPECT_EQ(f.door().clock.session_start, start + 120);
  f.fake.keyboard.alt('-');
  poll_sysop_keys(f.door());
  EXPECT_EQ(f.door().clock.session_start, start + 60);
  for (DoorSetting setting : {DoorSetting::timer_running, DoorSetting::time_keys_enabled}) {
    SessionFixture g;
    set_door_setting(g.door(), setting, 0);
    const int32_t s = g.door().clock.session_start;
    g.fake.keyboard.alt('=');
    poll_sysop_keys(g.door());
    EXPECT_EQ(g.door().clock.session_start, s) << static_cast<int>(setting);
  }
}

// The sysop pressed the key to see the time change: an idle door's next
// turn of its own may be a minute off.
TEST(HotKeys, TimeKeysShowOnTheSysopsStatusRowAtOnce) {
  SessionFixture f;
  service_session(f.door(), ClockTurn::check_time);
  const int before = std::atoi(f.screen_text(25, 72, 80).c_str());
  f.fake.keyboard.alt('=');
  poll_sysop_keys(f.door());
  const auto presented = [&] {
    std::string s;
    for (int c = 72; c <= 80; ++c) s.push_back(static_cast<char>(f.fake.console.last.at(25, c).ch));
    return s;
  };
  EXPECT_EQ(std::atoi(presented().c_str()), before + 1) << presented();
  f.fake.keyboard.alt('-');
  f.fake.keyboard.alt('-');
  poll_sysop_keys(f.door());
  poll_sysop_keys(f.door());
  EXPECT_EQ(std::atoi(presented().c_str()), before - 1) << presented();
}

TEST(HotKeys, CarrierLossEndsTheDoorOnlyWhenWatched) {
  SessionFixture f;
  f.line().carrier = false;
  set_carrier_watch(f.door(), 0);
  poll_sysop_keys(f.door());
  set_carrier_watch(f.door(), 1);
  EXPECT_THROW(poll_sysop_keys(f.door()), DoorExit);
  EXPECT_TRUE(contains(f.screen_text(25), "No Carrier, Communication Lost.") ||
              contains(f.screen_text(25), "Returning to BBS"));
  EXPECT_TRUE(f.line().dtr_history.empty());
}

TEST(HotKeys, LocalSessionNeverLosesCarrier) {
  SessionFixture f("2", "0");
  f.line().carrier = false;  // not the session's line: there is none
  f.line().receive("x");
  poll_sysop_keys(f.door());
  EXPECT_EQ(key_waiting(f.door()), 0);
}

TEST(Keys, ReadCursorKey) {
  SessionFixture f;
  f.fake.keyboard.extended(scan::kUp);
  EXPECT_EQ(read_cursor_key(f.door()), kUpKey);
  f.line().receive("\x1b[A");
  EXPECT_EQ(read_cursor_key(f.door()), kUpKey);
  f.line().receive("\x1b[K");
  EXPECT_EQ(read_cursor_key(f.door()), kEndKey);
  f.line().receive("\x1b");
  EXPECT_EQ(read_cursor_key(f.door()), "");
  f.line().receive("\x1bxq");
  EXPECT_EQ(read_cursor_key(f.door()), "");
  EXPECT_EQ(read_cursor_key(f.door()), "q");
  f.fake.keyboard.extended(scan::kF1);
  EXPECT_EQ(read_cursor_key(f.door()), "");
  f.fake.keyboard.extended(scan::kDel);
  EXPECT_EQ(read_cursor_key(f.door()), kDelKey);
}

TEST(Clock, ExactlyZeroLeftEndsOneLeftDoesNot) {
  SessionFixture f;
  f.door().clock.session_start = f.second() - 10;
  f.door().clock.time_allowed = 11;
  service_session(f.door(), ClockTurn::check_time);
  f.door().clock.time_allowed = 10;
  EXPECT_THROW(service_session(f.door(), ClockTurn::check_time), DoorExit);
  const std::string sent = f.take_sent();
  EXPECT_TRUE(contains(sent, "**** Time Limit Exceeded. Call Back Tomorrow ****"));
  EXPECT_EQ(sent.substr(0, 1), "\a");
  EXPECT_EQ(f.screen_text(24, 70, 79), "Exceeded  ");
  EXPECT_EQ(f.line().dtr_history, (std::vector<bool>{false, true}));
}

TEST(Clock, TimeFieldAndMinutesLeft) {
  const std::pair<int32_t, std::string> cases[] = {
      {1, " 1 min. "}, {59, " 1 min. "}, {60, " 2 min. "}, {3599, " 60 min. "}};
  for (const auto& [left, field] : cases) {
    SessionFixture f;
    f.door().clock.session_start = f.second();
    f.door().clock.time_allowed = left;
    EXPECT_EQ(minutes_left(f.door()), std::stoi(field));
    EXPECT_EQ(f.screen_text(25, 72, 71 + static_cast<int>(field.size())), field);
  }
  SessionFixture p;
  set_door_setting(p.door(), DoorSetting::timer_running, 0);
  service_session(p.door(), ClockTurn::check_time);
  EXPECT_EQ(p.screen_text(25, 72, 80), " Paused  ");
}

// The clock's turn after every piece sent returns at once while nothing it
// shows could differ; within one door second, each of these must still
// bring the time field up to date.
TEST(Clock, TimeFieldFollowsEveryChangeWithinASecond) {
  struct Case {
    const char* name;
    void (*change)(Door&);
    std::string field;
    uint8_t attr = 27;
  };
  const Case cases[] = {
      {"a status message over it", [](Door& d) { status_message(d, std::string(60, '-')); },
       " 10 min. "},
      {"cells written over it", [](Door& d) { d.screen.put(25, 75, 'X', 27); }, " 10 min. "},
      {"the status colour", [](Door& d) { set_door_setting(d, DoorSetting::status_attr, 30); },
       " 10 min. ", 30},
      {"the suffix text",
       [](Door& d) { set_door_text(d, DoorText::minutes_suffix_text, " m.   "); }, " 10 m.   "},
      {"the timer paused", [](Door& d) { set_door_setting(d, DoorSetting::timer_running, 0); },
       " Paused  "},
      {"a minute taken", [](Door& d) { d.clock.session_start -= 60; }, " 9 min. "},
      {"the allowance", [](Door& d) { d.clock.time_allowed += 600; }, " 20 min. "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionFixture f;
    f.door().clock.session_start = f.second();
    f.door().clock.time_allowed = 599;
    service_session(f.door(), ClockTurn::check_time);
    ASSERT_EQ(f.screen_text(25, 72, 80), " 10 min. ");
    c.change(f.door());
    service_session(f.door(), ClockTurn::check_time);
    EXPECT_EQ(f.screen_text(25, 72, 71 + static_cast<int>(c.field.size())), c.field);
    EXPECT_EQ(f.door().screen.at(25, 72).attr, c.attr);
  }
}

TEST(Clock, WarningOnceThenAgainAfterAltEquals) {
  SessionFixture f;
  f.door().clock.session_start = f.second();
  f.door().clock.time_allowed = 120;
  service_session(f.door(), ClockTurn::check_time);
  EXPECT_EQ(f.take_sent(), "") << "120 left is not less than 120";
  f.door().clock.time_allowed = 119;
  service_session(f.door(), ClockTurn::check_time);
  service_session(f.door(), ClockTurn::check_time);
  EXPECT_EQ(f.take_sent(),
            "\a\r\n\r\n**** Warning: Less than 2 minutes remaining this call.\r\n\r\n");
  f.fake.keyboard.alt('=');
  poll_sysop_keys(f.door());
  service_session(f.door(), ClockTurn::check_time);
  EXPECT_EQ(f.take_sent(), "") << "179 left after Alt-=";
  f.door().clock.session_start -= 61;
  service_session(f.door(), ClockTurn::check_time);
  EXPECT_TRUE(contains(f.take_sent(), "Less than 2 minutes"));
}

TEST(Clock, WarningAndLimitWorkWithStatusOff) {
  SessionFixture f;
  set_door_setting(f.door(), DoorSetting::status_enabled, 0);
  f.door().screen.put(25, 72, 'Q', 7);
  f.door().clock.session_start = f.second();
  f.door().clock.time_allowed = 100;
  service_session(f.door(), ClockTurn::check_time);
  EXPECT_EQ(f.door().screen.at(25, 72).ch, 'Q');
  EXPECT_TRUE(contains(f.take_sent(), "Less than 2 minutes"));
  f.door().clock.time_allowed = 0;
  EXPECT_THROW(service_session(f.door(), ClockTurn::check_time), DoorExit);
}

TEST(Clock, MidnightKeepsTheRemainingTime) {
  SessionFixture f;
  f.fake.clock.ticks = Clock::kTicksPerDay - 18 * 10;  // ten door seconds to midnight
  start_session_clock(f.door());
  f.door().clock.time_allowed = 600;
  const int16_t before = minutes_left(f.door());
  f.fake.clock.ticks = 18 * 30;  // thirty door seconds after midnight
  EXPECT_EQ(minutes_left(f.door()), before);
  EXPECT_EQ(elapsed_door_seconds(87380, 30), 41);
  // Idle time across midnight counts the same way: the warning still comes.
  f.fake.clock.ticks = Clock::kTicksPerDay - 18 * 50;
  start_session_clock(f.door());
  f.door().clock.time_allowed = 6000;
  EXPECT_THROW(get_key(f.door()), DoorExit);
  EXPECT_LT(f.fake.clock.ticks, 18u * 200) << "ended after midnight, on time";
}

TEST(Clock, InactivityWarnsAt91AndHangsUpAt121) {
  SessionFixture f;
  const int32_t mark = f.second();
  int32_t warned_at = -1, hung_up_at = -1;
  f.fake.waiter.on_tick = [&](uint32_t ticks) {
    if (warned_at < 0 && contains(f.line().sent, "inactivity timeout in 30 seconds"))
      warned_at = static_cast<int32_t>(ticks / 18) - mark;
    if (hung_up_at < 0 && contains(f.line().sent, "Hanging Up..."))
      hung_up_at = static_cast<int32_t>(ticks / 18) - mark;
  };
  EXPECT_THROW(get_key(f.door()), DoorExit);
  EXPECT_EQ(warned_at, 91);
  EXPECT_EQ(hung_up_at, 121);
  const std::string sent = f.take_sent();
  EXPECT_TRUE(
      contains(sent, "\a\r\n\r\n**** Warning - User inactivity timeout in 30 seconds.\r\n"));
  EXPECT_TRUE(contains(sent, "\r\n**** User inactivity timeout, Hanging Up...\r\n"));
  EXPECT_EQ(f.line().dtr_history, (std::vector<bool>{false, true}));
}

// A waiting door sleeps until something of its own is due instead of waking
// every tick; the caller must not be able to tell: every byte sent and every
// status field shown comes at the same door second either way.
TEST(Clock, SleepingUntilDueChangesNoTiming) {
  struct Seen {
    std::vector<std::string> fields;  // the time field at every tick
    std::string sent;
    int32_t ended = 0;
    int input_waits = 0;
  };
  auto run = [](bool whole_sleeps) {
    SessionFixture f;
    set_door_text(f.door(), DoorText::minutes_text, "3");
    start_session_clock(f.door());
    set_inactivity_timeout(f.door(), 2);
    Seen seen;
    f.fake.waiter.whole_sleeps = whole_sleeps;
    f.fake.waiter.on_tick = [&](uint32_t ticks) {
      seen.fields.push_back(std::to_string(ticks / 18) + f.screen_text(25, 72, 80));
    };
    EXPECT_THROW(get_key(f.door()), DoorExit);
    seen.sent = f.take_sent();
    seen.ended = f.second();
    seen.input_waits = f.fake.waiter.input_waits;
    return seen;
  };
  const Seen every_tick = run(false), until_due = run(true);
  EXPECT_EQ(until_due.sent, every_tick.sent);
  EXPECT_EQ(until_due.fields, every_tick.fields);
  EXPECT_EQ(until_due.ended, every_tick.ended);
  EXPECT_LT(until_due.input_waits, 20) << "two minutes of waiting";
  EXPECT_GT(every_tick.input_waits, 2000);
}

// A chat or a shell runs inside the key poll: however long it lasted, the
// caller was busy with the sysop and is not idle when it ends.
TEST(Clock, ChatOrShellLongerThanTheLimitRestartsTheSilentTime) {
  for (const char hot_key : {'c', 'j'}) {
    SCOPED_TRACE(hot_key);
    SessionFixture f;
    const int32_t start = f.second();
    int32_t back_at = -1;
    f.fake.shell.during = [&] { f.fake.clock.advance(18 * 150); };
    f.fake.waiter.on_tick = [&](uint32_t ticks) {
      const int32_t s = static_cast<int32_t>(ticks / 18) - start;
      if (s == 1 && f.fake.keyboard.keys.empty() && back_at < 0) f.fake.keyboard.alt(hot_key);
      if (hot_key == 'c' && s == 150 && f.door().sysop.chat_active()) f.fake.keyboard.type("\x1b");
      if (back_at < 0 && !f.door().sysop.chat_active() && s >= 150) back_at = s;
      if (back_at >= 0 && s == back_at + 60) f.line().receive("k");
    };
    EXPECT_EQ(get_key(f.door()), "k");
    const std::string sent = f.take_sent();
    EXPECT_FALSE(contains(sent, "inactivity timeout")) << sent;
  }
}

TEST(Clock, KeyRestartsTheInactivityClock) {
  SessionFixture f;
  f.fake.waiter.on_tick = [&](uint32_t ticks) {
    if (ticks == 18u * 1100) f.line().receive("a");  // 100 s in: before the hang-up
  };
  EXPECT_EQ(get_key(f.door()), "a");
  EXPECT_TRUE(contains(f.take_sent(), "timeout in 30 seconds"));
  EXPECT_THROW(get_key(f.door()), DoorExit);
  EXPECT_GE(f.second(), 1100 + 121);
}

// Long calls across midnight: thirteen hours from 20:00 to 09:00 take
// thirteen hours off, and any number of Alt-= presses only ever give time.
TEST(Clock, LongCallsAcrossMidnightNeitherGainTimeNorEnd) {
  SessionFixture f;
  f.fake.clock.ticks = 18 * 72000;  // 20:00
  set_door_text(f.door(), DoorText::minutes_text, "1440");
  start_session_clock(f.door());
  const int16_t before = minutes_left(f.door());
  for (int hour = 0; hour < 13; ++hour) {
    f.fake.clock.advance(18 * 3600);
    minutes_left(f.door());  // the door looks at the clock all along
  }
  EXPECT_EQ(minutes_left(f.door()), before - 13 * 60);

  for (int press = 0; press < 730; ++press) {
    f.fake.keyboard.alt('=');
    poll_sysop_keys(f.door());
  }
  EXPECT_EQ(minutes_left(f.door()), before - 13 * 60 + 730);
}

TEST(Clock, AltEqualsEarlyInACallGivesAMinuteNotAnExit) {
  SessionFixture f;  // the call began one door second ago
  const int16_t before = minutes_left(f.door());
  f.fake.keyboard.alt('=');
  poll_sysop_keys(f.door());
  EXPECT_EQ(minutes_left(f.door()), before + 1);
  EXPECT_EQ(elapsed_door_seconds(1060, 1000), -60);
}

TEST(Clock, ShortCallSeesItsWarningAfterTheOpeningClear) {
  DoorFixture f("1", "1", "1");
  bool shown = false;
  for (int row = 1; row <= 23; ++row) shown |= contains(f.screen_text(row), "Less than 2 minutes");
  EXPECT_TRUE(shown) << "the warning must not be sent before the screen is cleared";
}

TEST(Clock, HostileMinutesDoNotOverflow) {
  for (const char* minutes : {"99999999", "&H7FFFFFFF", "-99999999", "35791394"}) {
    SessionFixture f;
    set_door_text(f.door(), DoorText::minutes_text, minutes);
    start_session_clock(f.door());
    f.fake.keyboard.alt('=');
    if (parse_integer(minutes) > 0) {
      poll_sysop_keys(f.door());
      EXPECT_GT(minutes_left(f.door()), 30000) << minutes;
    } else {
      // Out of time from the start: the time key's own turn of the clock ends it.
      EXPECT_THROW(
          {
            poll_sysop_keys(f.door());
            service_session(f.door(), ClockTurn::check_time);
          },
          DoorExit)
          << minutes;
    }
  }
}

TEST(Clock, WaitTicks) {
  SessionFixture f;
  const uint32_t t = f.fake.clock.ticks;
  wait_ticks(f.door(), 0);
  EXPECT_EQ(f.fake.clock.ticks, t);
  wait_ticks(f.door(), -5);
  EXPECT_EQ(f.fake.clock.ticks, t + 5);
}

TEST(Exits, LocalEndsWithClearedScreenPlainGetsNoEscape) {
  SessionFixture local("2", "0");
  send_text(local.door(), "hello");
  EXPECT_THROW(exit_door(local.door(), EndReason::left), DoorExit);
  EXPECT_EQ(local.screen_text(1), std::string(80, ' '));
  EXPECT_EQ(local.door().screen.cursor_row(), 1);
  EXPECT_EQ(local.door().screen.cursor_col(), 1);
  EXPECT_EQ(local.line().closes, 0);

  SessionFixture plain("0");
  EXPECT_THROW(exit_door(plain.door(), EndReason::left), DoorExit);
  EXPECT_EQ(plain.take_sent(), "");
  EXPECT_EQ(plain.screen_text(25, 29, 49), "  Returning to BBS...");
}

TEST(Exits, HangUpInALocalSessionOnlyShowsTheText) {
  SessionFixture f("2", "0");
  const uint32_t t = f.fake.clock.ticks;
  hang_up(f.door());
  EXPECT_EQ(f.screen_text(25, 33, 46), " Hanging Up...");
  EXPECT_EQ(f.fake.clock.ticks, t);
  EXPECT_TRUE(f.line().dtr_history.empty());
}

TEST(Exits, FatalExitLeavesTheMessageForAfterwards) {
  SessionFixture f("2", "0");
  try {
    fatal_exit(f.door(), "QUIPWALL.CFG not found");
    FAIL();
  } catch (const DoorExit& e) {
    EXPECT_EQ(e.code, 0);
  }
  EXPECT_EQ(f.door().after_exit_message(), "ERROR: QUIPWALL.CFG not found");
}

TEST(Chat, SysopEscEndsCallerEscDoesNot) {
  SessionFixture f;
  f.line().receive("old");  // typed before the chat: discarded
  f.fake.waiter.on_tick = [&, step = 0](uint32_t) mutable {
    if (++step == 3) f.line().receive("hi\x1b");
    if (step == 6) f.fake.keyboard.alt('c');  // no second chat
    if (step == 9) f.fake.keyboard.type("yo\x1b");
  };
  sysop_chat(f.door());
  const std::string sent = f.take_sent();
  EXPECT_TRUE(contains(sent, "Sysop Chat Mode Entered..."));
  EXPECT_TRUE(contains(sent, "Hello John Smith, this is the Sysop."));
  EXPECT_FALSE(contains(sent, "old"));
  EXPECT_TRUE(contains(sent, "hiyo"));
  EXPECT_TRUE(contains(sent, "Sysop Chat Mode Ended."));
  EXPECT_FALSE(f.door().sysop.chat_active());
  EXPECT_FALSE(contains(sent, "\xFE ESC to End")) << "the ESC notice is for the sysop only";
}

TEST(Chat, WrapsAtEightyColumns) {
  SessionFixture f;
  std::string words;
  while (words.size() < 75) words += "word ";
  words += "tail";  // 79 characters: "...word tail"
  // Keys typed before the chat are flushed: these come once it runs.
  f.fake.waiter.on_tick = [&, typed = false](uint32_t) mutable {
    if (!std::exchange(typed, true))
      f.fake.keyboard.type(words + "X" + std::string(80, 'z') + "\b\r\b\x1b");
  };
  sysop_chat(f.door());
  const std::string sent = f.take_sent();
  // The word being typed moves to a new row, rubbed out where it stood.
  EXPECT_TRUE(contains(sent, "tail\b \b\b \b\b \b\b \b\r\ntailX")) << sent;
  // 80 characters without a blank start a new line without a line end.
  EXPECT_TRUE(contains(sent, std::string(80, 'z') + "\b \b\r\n")) << "BS rubs, CR ends the line";
}

TEST(Chat, ShellDuringChatReturnsToIt) {
  SessionFixture f;
  f.fake.waiter.on_tick = [&, typed = false](uint32_t) mutable {
    if (std::exchange(typed, true)) return;
    f.fake.keyboard.alt('j');
    f.fake.keyboard.type("ok\x1b");
  };
  sysop_chat(f.door());
  EXPECT_EQ(f.fake.shell.runs, 1);
  const std::string sent = f.take_sent();
  EXPECT_TRUE(contains(sent, "\r\n\r\nThe Sysop has shelled to DOS...\r\n"));
  EXPECT_TRUE(
      contains(sent, "\r\n\r\nThe Sysop has Returned from DOS, Thanks for Waiting!\r\n\r\n"));
  EXPECT_TRUE(contains(sent, "ok"));
}

TEST(Shell, FailureIsShownAndTheDoorGoesOn) {
  SessionFixture f;
  f.fake.shell.starts = false;
  f.fake.keyboard.alt('j');
  f.fake.keyboard.type("k");
  EXPECT_EQ(get_key(f.door()), "k");
  bool shown = false;
  for (int row = 1; row <= 23; ++row) shown |= contains(f.screen_text(row), "could not be started");
  EXPECT_TRUE(shown);
  EXPECT_EQ(f.screen_text(25, 2, 11), "John Smith");
}

// A watching sysop is elsewhere: a shell on the door's own terminal would
// run in the caller's session, out of the sysop's sight.
TEST(Shell, RefusedOnAWatchedNodeWithALineOnTheStatusRow) {
  SessionFixture f;
  f.fake.console.watched_now = true;
  f.fake.keyboard.alt('j');
  f.fake.keyboard.type("k");
  EXPECT_EQ(get_key(f.door()), "k");
  EXPECT_EQ(f.fake.shell.runs, 0);
  EXPECT_TRUE(contains(f.screen_text(25), "No shell on a watched node")) << f.screen_text(25);
  EXPECT_FALSE(contains(f.take_sent(), "shelled")) << "the caller was told nothing";
}

}  // namespace
}  // namespace qw
