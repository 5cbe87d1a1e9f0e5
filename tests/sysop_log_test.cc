// The sysop's log as the door writes it: the line's form, and the line each
// event leaves, from a whole wall session on the fake platform.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "door/sysop_log_writer.h"
#include "door/text.h"
#include "door_fixture.h"
#include "input/exits.h"
#include "input/keys.h"
#include "input/session_clock.h"
#include "output/send.h"
#include "platform/fake/fake_log_file.h"
#include "wall/wall_dialogs.h"
#include "wall/wall_program.h"

namespace qw {
namespace {

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(SysopLogLine, IsOneLineOfUtf8WhateverTheDetailsHold) {
  // clang-format off
  const std::pair<const char*, const char*> cases[] = {
      {"plain words", "node 1 ev plain words\n"},
      {"two\nlines", "node 1 ev two\\x0alines\n"},
      {"cr\r and esc \x1b[2J", "node 1 ev cr\\x0d and esc \\x1b[2J\n"},
      {"caf\xc3\xa9 \xe2\x96\x91", "node 1 ev caf\xc3\xa9 \xe2\x96\x91\n"},  // UTF-8 stays
      {"bad \xff\xfe end", "node 1 ev bad \\xff\\xfe end\n"},
      {"cut \xe2\x96", "node 1 ev cut \\xe2\\x96\n"},
      {"overlong \xc0\xaf", "node 1 ev overlong \\xc0\\xaf\n"},
      {"surrogate \xed\xa0\x80", "node 1 ev surrogate \\xed\\xa0\\x80\n"},
      {"beside surrogates \xed\x9f\xbf\xee\x80\x80", "node 1 ev beside surrogates \xed\x9f\xbf\xee\x80\x80\n"},
      // The shortest three-byte form begins at U+0800.
      {"overlong \xe0\x80\xaf \xe0\x82\x80", "node 1 ev overlong \\xe0\\x80\\xaf \\xe0\\x82\\x80\n"},
      {"shortest \xe0\xa0\x80", "node 1 ev shortest \xe0\xa0\x80\n"},
      {"last \xf4\x8f\xbf\xbf", "node 1 ev last \xf4\x8f\xbf\xbf\n"},
      {"past \xf4\x90\x80\x80", "node 1 ev past \\xf4\\x90\\x80\\x80\n"},
      // C1 controls, U+009B (CSI) among them, as the C0 ones; U+00A0 is text.
      {"csi \xc2\x9b" "2J \xc2\x80 \xc2\x9f \xc2\xa0", "node 1 ev csi \\xc2\\x9b" "2J \\xc2\\x80 \\xc2\\x9f \xc2\xa0\n"},
      {"del \x7f", "node 1 ev del \\x7f\n"},
      {"", "node 1 ev\n"},
  };
  // clang-format on
  for (auto [details, expected] : cases) EXPECT_EQ(log_line_body("1", "ev", details), expected);
}

TEST(SysopLogLine, TheDoorsOwnTextsAreCodePage437) {
  EXPECT_EQ(log_cp437("Ren\x82 \xb0\xb1\xb2"),
            "\"Ren\xc3\xa9 \xe2\x96\x91\xe2\x96\x92\xe2\x96\x93\"");
  EXPECT_EQ(log_cp437("say \"hi\" \\o/"), "\"say \\\"hi\\\" \\\\o/\"");
  // A control byte stays what it is, for the line to show as \xNN.
  EXPECT_EQ(log_line_body("1", "added",
                          "text=" + log_cp437("a\x1b"
                                              "b")),
            "node 1 added text=\"a\\x1bb\"\n");
  EXPECT_EQ(log_quoted("/tmp/a \"b\""), "\"/tmp/a \\\"b\\\"\"");
}

TEST(SysopLogWriter, StampsEachLineWithTheTimeAndTheNode) {
  FakeLogFile file;
  SysopLogWriter log(file);
  log.record("drop-file-error", "gone");
  log.set_node("3");
  log.record("start", "caller=\"X\"");
  EXPECT_EQ(file.text(),
            "1994-05-17T01:00:00+00:00 node - drop-file-error gone\n"
            "1994-05-17T01:00:00+00:00 node 3 start caller=\"X\"\n");
  EXPECT_EQ(file.signal_head, "node 3 end signal ");
  EXPECT_TRUE(log.last_status().ok());
  file.fail = true;
  log.record("end", "left");
  EXPECT_FALSE(log.last_status().ok());
}

// A write the system cuts short is taken up where it stopped; a line the
// disk had no room to finish is ended by the next one: no line of the log
// ever holds two events.
TEST(SysopLogWriter, NoLineEverHoldsTwoEventsWhateverTheWritesDo) {
  FakeLogFile file;
  SysopLogWriter log(file);
  file.most_per_write = 7;
  log.record("start", "path=" + log_quoted("/bbs/\xc2\x9b"
                                           "2J/DOOR.SYS"));
  EXPECT_TRUE(log.last_status().ok());
  file.room = 36;  // the disk fills part-way through the next line
  log.record("added", "text=\"a line the disk has no room for\"");
  EXPECT_FALSE(log.last_status().ok());
  file.room.reset();
  log.record("end", "left");
  EXPECT_TRUE(log.last_status().ok());
  const std::string stamp = "1994-05-17T01:00:00+00:00 ";
  EXPECT_EQ(file.lines(), (std::vector<std::string>{
                              stamp + "node - start path=\"/bbs/\\xc2\\x9b2J/DOOR.SYS\"\n",
                              stamp + "node - add\n",
                              stamp + "node - end left\n",
                          }));
}

const char kConfig[] = "QuipWall\r\nJOHN\r\nsmith\r\n\r\nWALL\r\n10\r\nname\r\n";

// A wall session whose log is a FakeLogFile; the caller types the next
// answer once the door waits for one.
struct LoggedSession : DoorFixture {
  explicit LoggedSession(bool with_log = true) : DoorFixture("1", "2") {
    fake.files.write_file("QUIPWALL.CFG", kConfig);
    log.set_node("2");
    if (with_log) door().log = &log;
    fake.waiter.on_tick = [this](uint32_t) {
      if (fake.keyboard.keys.empty() && !script.empty() && line().incoming.empty()) {
        line().receive(script.front());
        script.pop_front();
      }
    };
  }
  void run() { EXPECT_THROW(run_wall(door(), session), DoorExit); }
  // The lines logged, without the time stamp.
  std::string logged() const {
    std::string all;
    for (const std::string& l : file.lines()) all += l.substr(l.find(' ') + 1);
    return all;
  }

  FakeLogFile file;
  SysopLogWriter log{file};
  std::deque<std::string> script;
};

TEST(SysopLogEvents, ALineAddedAndTheCallerLeaving) {
  LoggedSession s;
  s.session.user_name = "Ren\x82 Caller";
  s.fake.files.write_file("QUIPWALL.DAT", "\"01-01-2000\",\"A\",12,\"old\"\r\n");
  s.script = {"e", "Hello \xb0 there\r", "2", "y", "\r", "l"};
  s.run();
  EXPECT_EQ(s.logged(),
            "node 2 added author=\"Ren\xc3\xa9 Caller\" colour=yellow text=\"Hello \xe2\x96\x91 "
            "there\"\n"
            "node 2 end left\n");
}

TEST(SysopLogEvents, TheSysopDeletingALine) {
  LoggedSession s;
  s.session.user_name = "John Smith";
  s.fake.files.write_file(
      "QUIPWALL.DAT", "\"01-01-2000\",\"A\",12,\"one\"\r\n\"01-02-2000\",\"B\",\"14\",\"two\"\r\n");
  s.script = {"*", "2\r", "l"};
  s.run();
  EXPECT_EQ(s.logged(),
            "node 2 deleted by=\"John Smith\" line=2 author=\"B\" text=\"two\"\n"
            "node 2 end left\n");
}

// The wall layer's own words are what the sysop needs: the path and the
// system error come with them.
TEST(SysopLogEvents, AChangeNotStoredSaysWhichWallAndWhy) {
  // clang-format off
  const std::pair<const char*, const char*> cases[] = {
      {"QUIPWALL.DAT", "node 2 not-stored change=add wall=\"QUIPWALL.DAT\" "
                       "reason=\"QUIPWALL.DAT: Input/output error\"\n"},
      {"WALL.ANS", "node 2 screens-not-written change=add wall=\"QUIPWALL.DAT\" "
                   "reason=\"WALL.ANS: Input/output error\"\n"},
  };
  // clang-format on
  for (auto [path, expected] : cases) {
    SCOPED_TRACE(path);
    LoggedSession s;
    s.fake.files.write_file("QUIPWALL.DAT", "\"01-01-2000\",\"A\",12,\"old\"\r\n");
    s.fake.files.fail_paths.insert(path);
    s.script = {"e", "new line\r", "1", "y", "k", "l"};
    s.run();
    EXPECT_TRUE(contains(s.logged(), expected)) << s.logged();
  }
  LoggedSession busy;
  busy.fake.files.write_file("QUIPWALL.DAT", "\"01-01-2000\",\"A\",12,\"old\"\r\n");
  busy.fake.files.held_locks.insert("QUIPWALL.LCK");
  busy.script = {"e", "new line\r", "1", "y", "k", "l"};
  busy.run();
  EXPECT_TRUE(contains(busy.logged(),
                       "node 2 not-stored change=add wall=\"QUIPWALL.DAT\" "
                       "reason=\"another node held the wall for the whole wait\""))
      << busy.logged();
}

TEST(SysopLogEvents, AMissingConfigurationIsFatalAndLogged) {
  LoggedSession s;
  s.fake.files.remove_file("QUIPWALL.CFG");
  s.run();
  EXPECT_TRUE(contains(s.logged(), "node 2 fatal QUIPWALL.CFG not found: ")) << s.logged();
  EXPECT_TRUE(contains(s.logged(), "node 2 end error\n")) << s.logged();
  EXPECT_FALSE(contains(s.take_sent(), "QUIPWALL.CFG"));
}

// A log that cannot be written is never the caller's concern: the same
// session sends the caller the same bytes with a working log, a failing
// one and none at all.
TEST(SysopLogEvents, AFailingLogChangesNothingTheCallerSees) {
  std::string sent[3];
  for (int kind = 0; kind < 3; ++kind) {
    LoggedSession s(kind != 2);
    s.file.fail = kind == 1;
    s.fake.files.write_file("QUIPWALL.DAT", "\"01-01-2000\",\"A\",12,\"old\"\r\n");
    s.fake.files.fail_paths.insert("QUIPWALL.DAT");
    s.script = {"e", "new line\r", "1", "y", "k", "r", "\r", "l"};
    s.run();
    sent[kind] = s.take_sent();
    if (kind == 1) EXPECT_EQ(s.file.text(), "");
  }
  EXPECT_EQ(sent[0], sent[1]);
  EXPECT_EQ(sent[0], sent[2]);
}

// On a pseudo-terminal the door cannot let the caller go: the sysop is told
// the BBS keeps the line, on the status row and in the log, and nothing
// pretends to hang up.
TEST(SysopLogEvents, AltHOnALineTheBbsKeeps) {
  LoggedSession s;
  s.line().hangs_up = false;
  std::string status_row;
  s.fake.waiter.on_tick = [&](uint32_t) { status_row = s.screen_text(25); };
  s.fake.keyboard.alt('h');
  const uint32_t before = s.fake.clock.ticks;
  EXPECT_THROW(poll_sysop_keys(s.door()), DoorExit);
  EXPECT_NE(status_row.find("No hang-up: the BBS keeps the line"), std::string::npos) << status_row;
  EXPECT_GE(s.fake.clock.ticks - before, 54u) << "shown as long as a hang-up takes";
  EXPECT_TRUE(s.line().dtr_history.empty());
  EXPECT_EQ(s.logged(),
            "node 2 sysop-key hang-up\nnode 2 end sysop-hang-up (line kept by the BBS)\n");
}

TEST(SysopLogEvents, TheSysopsHotKeys) {
  LoggedSession s;
  s.fake.keyboard.alt('=');
  poll_sysop_keys(s.door());
  s.fake.keyboard.alt('-');
  poll_sysop_keys(s.door());
  s.fake.keyboard.alt('-');
  poll_sysop_keys(s.door());
  s.fake.keyboard.alt('c');
  s.fake.waiter.on_tick = [&](uint32_t) {
    if (s.door().sysop.chat_active()) s.fake.keyboard.type("\x1b");  // ends it
  };
  poll_sysop_keys(s.door());
  s.fake.keyboard.alt('h');
  EXPECT_THROW(poll_sysop_keys(s.door()), DoorExit);
  EXPECT_EQ(s.logged(),
            "node 2 sysop-key time +1 minute (61 minutes left)\n"
            "node 2 sysop-key time -1 minute (60 minutes left)\n"
            "node 2 sysop-key time -1 minute (59 minutes left)\n"
            "node 2 sysop-key chat\n"
            "node 2 sysop-key hang-up\n"
            "node 2 end sysop-hang-up\n");

  LoggedSession last;
  set_time_allowed(last.door(), 2);
  last.fake.keyboard.alt('-');
  poll_sysop_keys(last.door());
  EXPECT_EQ(last.logged(), "node 2 sysop-key time -1 minute (1 minute left)\n");

  LoggedSession exit;
  exit.fake.keyboard.alt('x');
  EXPECT_THROW(poll_sysop_keys(exit.door()), DoorExit);
  EXPECT_EQ(exit.logged(), "node 2 sysop-key exit\nnode 2 end sysop-exit\n");
}

TEST(SysopLogEvents, EveryOtherWayTheSessionEnds) {
  struct Case {
    const char* name;
    std::function<void(LoggedSession&)> end;
    const char* logged;
  };
  const Case cases[] = {
      {"carrier lost",
       [](LoggedSession& s) {
         s.line().carrier = false;
         poll_sysop_keys(s.door());
       },
       "node 2 end hang-up\n"},
      {"SIGHUP",
       [](LoggedSession& s) {
         s.line().carrier = false;
         s.line().lost_as = Line::Loss::hangup_signal;
         poll_sysop_keys(s.door());
       },
       "node 2 end hang-up (SIGHUP)\n"},
      {"caller stopped reading",
       [](LoggedSession& s) {
         s.line().carrier = false;
         s.line().lost_as = Line::Loss::stalled;
         poll_sysop_keys(s.door());
       },
       "node 2 end stalled-caller (took nothing for the send timeout)\n"},
      {"time limit",
       [](LoggedSession& s) {
         s.door().clock.session_start -= 61 * 60;
         service_session(s.door(), ClockTurn::check_time);
       },
       "node 2 end time-limit\n"},
      {"inactivity", [](LoggedSession& s) { wait_for_key(s.door()); }, "node 2 end inactivity\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoggedSession s;
    EXPECT_THROW(c.end(s), DoorExit);
    EXPECT_EQ(s.logged(), c.logged);
  }
}

// A minute left, and a send that waits a door second at a time on a caller
// who takes nothing: the time limit ends the call when it comes, through
// its usual exit (the hang-up included), not once the caller would count
// as stalled.
TEST(SysopLogEvents, TheTimeLimitEndsTheCallWhileASendWaitsOnTheCaller) {
  LoggedSession s;
  s.door().clock.session_start -= 59 * 60;
  s.line().stops_reading = true;
  int waited = 0;
  s.line().while_blocked = [&] {
    s.fake.clock.advance(18);
    ++waited;
  };
  EXPECT_THROW(send_text(s.door(), "a screen"), DoorExit);
  EXPECT_LE(waited, 61);
  EXPECT_EQ(s.logged(), "node 2 end time-limit\n");
  EXPECT_EQ(s.line().dtr_history, (std::vector<bool>{false, true}));
}

}  // namespace
}  // namespace qw
