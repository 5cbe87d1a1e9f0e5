// What the sysop's listing of the nodes shows of a session: the caller, the
// minutes the status row shows, what the caller is about and how long since
// the caller last typed; looking changes nothing of the session.
#include "startup/node_state.h"

#include <gtest/gtest.h>

#include "door_fixture.h"
#include "input/chat.h"
#include "input/keys.h"
#include "input/session_clock.h"

namespace qw {
namespace {

struct NodeFixture : DoorFixture {
  NodeFixture() : DoorFixture("1", "1", "30") {
    fake.clock.ticks = 18 * 1000;
    start_session_clock(door());
    take_sent();
  }
  void pass_seconds(uint32_t seconds) {
    fake.clock.advance(static_cast<uint32_t>(seconds * 18.2065));
  }
};

TEST(NodeState, CallerMinutesAndSilence) {
  NodeFixture f;
  f.pass_seconds(100);
  const watch::NodeState state = node_state(f.door());
  EXPECT_EQ(state.caller, "John Smith");
  EXPECT_EQ(state.minutes_left, 29);
  EXPECT_EQ(state.doing, "menu");
  EXPECT_NEAR(state.idle_seconds, 100, 2);
  EXPECT_EQ(f.take_sent(), "") << "a look sends the caller nothing";

  // A key from the caller starts the silence again; one from the sysop does not.
  f.line().receive("e");
  EXPECT_EQ(read_raw_key(f.door()), "e");
  f.pass_seconds(5);
  f.fake.keyboard.type("x");
  EXPECT_EQ(read_raw_key(f.door()), "x");
  EXPECT_NEAR(node_state(f.door()).idle_seconds, 5, 1);
}

TEST(NodeState, MinutesGivenBySysopShowAtOnce) {
  NodeFixture f;
  f.fake.keyboard.alt('=');
  poll_sysop_keys(f.door());
  EXPECT_EQ(node_state(f.door()).minutes_left, 31);
}

TEST(NodeState, WhatTheCallerIsAbout) {
  const struct {
    Activity activity;
    const char* text;
  } cases[] = {
      {Activity::menu, "menu"},
      {Activity::entering_line, "entering a line"},
      {Activity::reading_wall, "reading the wall"},
      {Activity::chat, "in chat"},
  };
  for (const auto& c : cases) EXPECT_STREQ(activity_text(c.activity), c.text);

  // A chat says so while it runs and gives back what was before.
  NodeFixture f;
  f.door().activity = Activity::reading_wall;
  std::string during;
  f.fake.waiter.on_tick = [&, typed = false](uint32_t) mutable {
    if (std::exchange(typed, true)) return;
    during = node_state(f.door()).doing;
    f.fake.keyboard.type("\x1b");
  };
  sysop_chat(f.door());
  EXPECT_EQ(during, "in chat");
  EXPECT_EQ(node_state(f.door()).doing, "reading the wall");
}

}  // namespace
}  // namespace qw
