// The RIPscrip query against far ends that answer in time, late, wrongly or
// not at all, on the fake clock: every wait is one tick.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "display/rip_detection.h"
#include "door_fixture.h"
#include "input/keys.h"

namespace qw {
namespace {

const std::string kPrompt = "Press [Enter] to detect 'RIPscrip'";
const std::string kQuery = "\x1b[!\b";

// Bytes the far end sends, each at a number of ticks after the query went
// out; the door listens from 9 ticks after it. A local key can be typed at a
// chosen tick too.
struct FarEnd {
  std::vector<std::pair<uint32_t, std::string>> script;
  std::optional<uint32_t> local_key_at;
  std::optional<uint32_t> carrier_drops_at;
};

struct RipFixture {
  explicit RipFixture(FarEnd far_end, std::string port = "1") : f("1", std::move(port)) {
    f.fake.waiter.on_tick = [this, far_end](uint32_t now) {
      if (!query_tick) {
        if (f.line().sent.find(kQuery) == std::string::npos) return;
        query_tick = now - 1;
      }
      const uint32_t after = now - *query_tick;
      for (const auto& [at, bytes] : far_end.script)
        if (at == after) f.line().receive(bytes);
      if (far_end.local_key_at == after) f.fake.keyboard.type("k");
      if (far_end.carrier_drops_at == after) f.line().carrier = false;
    };
  }
  uint32_t ticks_since_query() const { return f.fake.clock.ticks - *query_tick; }

  DoorFixture f;
  std::optional<uint32_t> query_tick;
};

struct RipCase {
  const char* name;
  FarEnd far_end;
  int16_t result;
};

void PrintTo(const RipCase& c, std::ostream* os) { *os << c.name; }

class RipTable : public ::testing::TestWithParam<RipCase> {};

TEST_P(RipTable, Result) {
  const RipCase& c = GetParam();
  RipFixture rip(c.far_end);
  rip.f.line().receive("xy\r");  // keys before Enter are dropped
  EXPECT_EQ(detect_rip(rip.f.door()), c.result);
  EXPECT_EQ(rip.f.take_sent(), kPrompt + "\r\n" + kQuery);
  // Whatever is left of the answer, and the local key, are gone.
  EXPECT_TRUE(rip.f.line().incoming.empty());
  EXPECT_TRUE(rip.f.fake.keyboard.keys.empty());
}

// The three bytes one tick apart from the start of listening, or `gap` ticks
// apart.
FarEnd spaced(const char* bytes, uint32_t gap) {
  FarEnd far_end;
  for (uint32_t i = 0; bytes[i] != '\0'; ++i)
    far_end.script.push_back({10 + i * gap, std::string(1, bytes[i])});
  return far_end;
}

INSTANTIATE_TEST_SUITE_P(
    Rip, RipTable,
    ::testing::Values(RipCase{"answers_at_once", FarEnd{{{1, "RIPSCRIP015400"}}, {}, {}}, 1},
                      RipCase{"lower_case", FarEnd{{{1, "ripscrip015400"}}, {}, {}}, 0},
                      RipCase{"other_answer", FarEnd{{{1, "RI\x1b[c"}}, {}, {}}, 0},
                      RipCase{"gap_of_nine_ticks_still_heard", spaced("RIP", 9), 1},
                      RipCase{"gap_of_ten_ticks_too_slow", spaced("RIP", 10), 0},
                      RipCase{"never_answers", FarEnd{}, 0},
                      RipCase{"bytes_three_ticks_apart", spaced("RIP", 3), 1},
                      [] {
                        // The sysop's key after the R makes the next two passes
                        // return before the I and the P arrive.
                        FarEnd far_end = spaced("RIP", 3);
                        far_end.local_key_at = 11;
                        return RipCase{"local_key_uses_up_passes", far_end, 0};
                      }()),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Rip, RestOfTheAnswerNeverReachesLaterKeys) {
  RipFixture rip(FarEnd{{{1, "RIPSCRIP015400"}}, {}, {}});
  rip.f.line().receive("\r");
  ASSERT_EQ(detect_rip(rip.f.door()), 1);
  rip.f.line().receive("m");
  EXPECT_EQ(get_key(rip.f.door()), "m");
}

TEST(Rip, SilentFarEndIsGivenHalfASecondThenHalfASecond) {
  RipFixture rip(FarEnd{});
  rip.f.line().receive("\r");
  EXPECT_EQ(detect_rip(rip.f.door()), 0);
  EXPECT_EQ(rip.ticks_since_query(), 18u);
}

TEST(Rip, LocalSessionGivesNoAfterEnter) {
  RipFixture rip(FarEnd{}, "0");
  rip.f.fake.keyboard.type("a\r");
  EXPECT_EQ(detect_rip(rip.f.door()), 0);
  EXPECT_EQ(rip.f.take_sent(), "");
  EXPECT_EQ(rip.f.screen_text(1, 1, static_cast<int>(kPrompt.size())), kPrompt);
}

TEST(Rip, CarrierLostWhileListeningEndsTheDoor) {
  FarEnd far_end;
  far_end.carrier_drops_at = 12;
  RipFixture rip(far_end);
  rip.f.line().receive("\r");
  EXPECT_THROW(detect_rip(rip.f.door()), DoorExit);
}

}  // namespace
}  // namespace qw

namespace qw {
namespace {

// Enter as a telnet client sends it: the LF after the CR is no part of the
// answer.
TEST(Rip, EnterAsCrLfIsNotTakenForTheAnswer) {
  RipFixture rip(FarEnd{{{10, "RIPSCRIP015400"}}});
  rip.f.line().receive("\r\n");
  EXPECT_EQ(detect_rip(rip.f.door()), 1);
}

}  // namespace
}  // namespace qw
