// The caller's line over a fake device: which mode a port text and a line give,
// and what each operation does to the line in it.
#include "door/caller_line.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "startup/init_door_io.h"
#include "door_fixture.h"
#include "input/exits.h"
#include "output/send.h"

namespace qw {
namespace {

struct Opened {
  FakePlatform fake;
  FakeLine* line = nullptr;
  std::unique_ptr<Door> door;
  int16_t mode = 0, irq = 0;

  Opened(std::string port, bool bbs_owned, int16_t requested = 0) {
    auto owned = std::make_unique<FakeLine>();
    owned->bbs_owned = bbs_owned;
    line = owned.get();
    door = std::make_unique<Door>(fake.platform, std::move(owned));
    DoorSession s = local_session();
    s.port_text = std::move(port);
    s.connect_text = "38400 Baud";
    int16_t flow = 2;
    mode = requested;
    init_door_io(*door, build_door_texts(s), default_door_settings(), mode, flow, irq);
  }
};

TEST(CallerLine, PortTextAndLineChooseTheMode) {
  // clang-format off
  const struct {
    const char* port;
    bool bbs_owned;
    int16_t requested;
    LineMode mode;
    const char* connect;
  } cases[] = {
      {"1", true, 0, LineMode::fossil, "38400 Baud (Fossil)"},
      {"1", false, 0, LineMode::serial, "38400 Baud"},
      {"2", true, 1, LineMode::serial, "38400 Baud"},  // serial driver only
      {"1", true, 5, LineMode::local, "38400 Baud"},
      {"0", true, 0, LineMode::local, "38400 Baud"},
      {"COM", true, 0, LineMode::local, "38400 Baud"},  // no number reads as 0
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.port) + " requested " + std::to_string(c.requested));
    Opened o(c.port, c.bbs_owned, c.requested);
    EXPECT_EQ(o.door->line.mode(), c.mode);
    EXPECT_EQ(o.mode, static_cast<int16_t>(c.mode)) << "the caller learns the mode reached";
    EXPECT_EQ(o.door->text(DoorText::connect_text), c.connect);
    EXPECT_EQ(o.irq, c.mode == LineMode::fossil ? kFossilSignature : 0);
    if (c.mode != LineMode::local) EXPECT_EQ(o.line->send_timeout_seconds, 120);
  }
}

TEST(CallerLine, ALocalSessionLeavesTheLineAlone) {
  Opened o("0", true);
  o.line->receive("x");
  comm_send(*o.door, "hello");
  EXPECT_EQ(o.line->sent, "");
  EXPECT_EQ(comm_data_waiting(*o.door), 0);
  o.line->carrier = false;
  EXPECT_EQ(comm_carrier_lost(*o.door), 0);
  EXPECT_THROW(exit_door(*o.door, EndReason::left), DoorExit);
  EXPECT_EQ(o.line->closes, 0);
}

TEST(CallerLine, SendsAreDroppedWhileTheCarrierIsGone) {
  Opened o("1", true);
  o.line->sent.clear();
  o.line->carrier = false;
  send_text(*o.door, "lost");
  EXPECT_EQ(o.line->sent, "");
  EXPECT_EQ(comm_carrier_lost(*o.door), 1);
  o.line->carrier = true;
  send_text(*o.door, "back");
  EXPECT_EQ(o.line->sent, "back");
}

TEST(CallerLine, FlushInputEmptiesTheLineAndTheLocalKeys) {
  Opened o("1", true);
  o.line->receive("abc");
  o.fake.keyboard.type("xyz");
  flush_input(*o.door);
  EXPECT_EQ(comm_data_waiting(*o.door), 0);
  EXPECT_FALSE(o.fake.keyboard.key_waiting());
  EXPECT_EQ(o.line->input_purges, 1);
}

TEST(CallerLine, CloseHappensOnceAndNothingReachesAClosedLine) {
  Opened o("1", true);
  comm_close(*o.door);
  comm_close(*o.door);
  EXPECT_EQ(o.line->closes, 1);
  o.line->sent.clear();
  comm_send(*o.door, "late");
  comm_set_dtr(*o.door, 0);
  EXPECT_EQ(o.line->sent, "");
  EXPECT_TRUE(o.line->dtr_history.empty());
}

TEST(CallerLine, TheLostCarrierExitShowsItsTextAndPausesBeforeItEnds) {
  Opened o("1", true);
  o.line->carrier = false;
  std::string status_during_pause;
  int pause = 0;
  o.fake.waiter.on_tick = [&](uint32_t) {
    if (pause++ == 0) {
      for (int c = 1; c <= 80; ++c)
        status_during_pause.push_back(static_cast<char>(o.door->screen.at(25, c).ch));
    }
  };
  const uint32_t before = o.fake.clock.ticks;
  EXPECT_THROW(carrier_lost_exit(*o.door), DoorExit);
  EXPECT_NE(status_during_pause.find("No Carrier, Communication Lost."), std::string::npos)
      << status_during_pause;
  EXPECT_GE(o.fake.clock.ticks - before, 18u);
  EXPECT_LE(o.fake.clock.ticks - before, 19u);
  EXPECT_EQ(o.line->closes, 1);
}

}  // namespace
}  // namespace qw
