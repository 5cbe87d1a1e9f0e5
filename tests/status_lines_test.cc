#include <gtest/gtest.h>

#include <string>

#include "door_fixture.h"
#include "input/session_clock.h"
#include "output/send.h"
#include "output/status_lines.h"

namespace qw {
namespace {

const std::string kWallTitle = std::string(33, ' ') + "QuipWall v.1";

struct StatusFixture : DoorFixture {
  StatusFixture() : DoorFixture("2", "0", "180") {
    set_door_text(door(), DoorText::user_name_text, "Unknown");
    set_door_text(door(), DoorText::status_title_text, kWallTitle);
    service_session(door(), ClockTurn::redraw_status);
  }
};

TEST(StatusLines, LocalModeLayout) {
  StatusFixture f;
  EXPECT_EQ(f.screen_text(24), kWallTitle + std::string(35, ' '));
  std::string row25 =
      " Unknown" + std::string(33, ' ') + "Local Mode" + std::string(20, ' ') + " 180 min. ";
  row25.resize(80);  // three-digit minutes run one past column 80 and are cut
  EXPECT_EQ(f.screen_text(25), row25);
  for (int row : {24, 25})
    for (int col = 1; col <= 80; ++col) ASSERT_EQ(f.door().screen.at(row, col).attr, 27);
}

TEST(StatusLines, MessagesAreCentred) {
  const std::tuple<std::string, int> cases[] = {{"No Carrier, Communication Lost.", 24},
                                                {" Hanging Up...", 33},
                                                {"  Returning to BBS...", 29}};
  for (const auto& [text, col] : cases) {
    StatusFixture f;
    status_message(f.door(), text);
    EXPECT_EQ(f.screen_text(25, col, col + static_cast<int>(text.size()) - 1), text);
    EXPECT_EQ(f.screen_text(25, 1, col - 1), std::string(static_cast<size_t>(col - 1), ' '));
    EXPECT_EQ(f.screen_text(25, col + static_cast<int>(text.size())),
              std::string(static_cast<size_t>(81 - col - static_cast<int>(text.size())), ' '));
  }
}

TEST(StatusLines, SwitchedOffLeavesRowsButMessagesStillShow) {
  StatusFixture f;
  set_door_setting(f.door(), DoorSetting::status_enabled, 0);
  f.door().screen.put(24, 1, 'A', 7);
  f.door().screen.put(25, 75, 'B', 7);
  service_session(f.door(), ClockTurn::redraw_status);
  EXPECT_EQ(f.door().screen.at(24, 1), (Cell{'A', 7}));
  EXPECT_EQ(f.door().screen.at(25, 75), (Cell{'B', 7}));
  status_message(f.door(), " Hanging Up...");
  EXPECT_EQ(f.screen_text(25, 33, 46), " Hanging Up...");
}

TEST(StatusLines, WindowOf24HasNoTitleRow) {
  StatusFixture f;
  f.door().screen.put(24, 1, 'A', 7);
  set_door_setting(f.door(), DoorSetting::window_lines, 24);
  service_session(f.door(), ClockTurn::redraw_status);
  EXPECT_EQ(f.door().screen.at(24, 1), (Cell{'A', 7}));
  EXPECT_EQ(f.screen_text(25, 2, 8), "Unknown");
}

TEST(StatusLines, ControlCodesAreGlyphsAndEmulatorStateIsUntouched) {
  StatusFixture f;
  send_text(f.door(), "\x1b[1;33;44mab");
  const int row = f.door().local.cursor_row(), col = f.door().local.cursor_col();
  const uint8_t attr = f.door().local.current_attr();
  set_door_text(f.door(), DoorText::user_name_text, "Evil\x1b[2J\x16\x01");
  service_session(f.door(), ClockTurn::redraw_status);
  EXPECT_EQ(f.screen_text(25, 2, 11), "Evil\x1b[2J\x16\x01");
  EXPECT_EQ(f.door().local.cursor_row(), row);
  EXPECT_EQ(f.door().local.cursor_col(), col);
  EXPECT_EQ(f.door().local.current_attr(), attr);
  send_text(f.door(), "c");
  EXPECT_EQ(f.door().screen.at(row, col), (Cell{'c', attr}));
}

TEST(StatusLines, LongTextsStopAtColumn80) {
  StatusFixture f;
  f.door().screen.put(24, 1, 'z', 7);
  write_status_text(f.door(), std::string(200, 'x'), 25, 5, 27);
  EXPECT_EQ(f.screen_text(25, 5, 80), std::string(76, 'x'));
  EXPECT_EQ(f.door().screen.at(24, 1).ch, 'z');  // nothing wrapped round
}

}  // namespace
}  // namespace qw
