#include <gtest/gtest.h>

#include <string>

#include "door_fixture.h"
#include "output/screen_control.h"
#include "output/send.h"
#include "door/text.h"

namespace qw {
namespace {

const std::string ESC = "\x1b";
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}
std::string repeat(int n, char c) { return std::string(static_cast<size_t>(n), c); }

struct Golden {
  const char* name;
  std::string terminal;
  uint8_t start_attr;
  int start_row, start_col;
  void (*op)(Door&);
  std::string expected;
};

void PrintTo(const Golden& g, std::ostream* os) { *os << g.name; }

class OutputGolden : public ::testing::TestWithParam<Golden> {};

TEST_P(OutputGolden, SendsExactlyTheseBytes) {
  const Golden& g = GetParam();
  DoorFixture f(g.terminal);
  f.door().local.set_current_attr(g.start_attr);
  f.door().local.set_cursor(g.start_row, g.start_col);
  g.op(f.door());
  EXPECT_EQ(f.take_sent(), g.expected);
}

const std::string kBoxAnsi = ESC + "[2;23H" + "\xDA" + repeat(33, '\xC4') + "\xBF\r\n" +
                             [] {
                               std::string rows;
                               for (int i = 0; i < 8; ++i)
                                 rows += ESC + "[22C" + "\xB3" + repeat(33, ' ') + "\xB3\r\n";
                               return rows;
                             }() +
                             ESC + "[11;23H" + "\xC0" + repeat(33, '\xC4') + "\xD9\r\n";

INSTANTIATE_TEST_SUITE_P(
    Table, OutputGolden,
    // clang-format off
    ::testing::Values(
        Golden{"ansi_color_same", "1", 7, 1, 1, [](Door& d) { set_color(d, 7, 0); }, ""},
        Golden{"avatar_color_same", "2", 0x1F, 1, 1, [](Door& d) { set_color(d, 15, 1); }, ""},
        Golden{"ansi_bright_on_blue", "1", 7, 1, 1, [](Door& d) { set_color(d, 15, 1); },
               ESC + "[1m" + ESC + "[37m" + ESC + "[44m"},
        Golden{"ansi_bright_then_dim_resends_bg", "1", 7, 1, 1,
               [](Door& d) {
                 set_color(d, 15, 1);
                 set_color(d, 7, 1);
               },
               ESC + "[1m" + ESC + "[37m" + ESC + "[44m" + ESC + "[0m" + ESC + "[37m" + ESC + "[44m"},
        Golden{"avatar_color", "2", 3, 1, 1, [](Door& d) { set_color(d, 14, 0); }, bytes({22, 1, 14})},
        Golden{"plain_color_nothing", "0", 7, 1, 1, [](Door& d) { set_color(d, 14, 1); }, ""},
        Golden{"ansi_move", "1", 7, 1, 1, [](Door& d) { move_cursor(d, 5, 10); }, ESC + "[5;10H"},
        Golden{"avatar_move", "2", 7, 1, 1, [](Door& d) { move_cursor(d, 5, 10); }, bytes({22, 8, 5, 10})},
        Golden{"plain_move_down_right", "0", 7, 3, 1, [](Door& d) { move_cursor(d, 5, 10); },
               "\r\n\r\n" + repeat(9, ' ')},
        Golden{"plain_move_up_left_dropped", "0", 7, 6, 20, [](Door& d) { move_cursor(d, 5, 10); }, ""},
        Golden{"plain_centered", "0", 7, 1, 1, [](Door& d) { send_text(d, centered(d, "abc")); },
               "\r" + repeat(38, ' ') + "abc"},
        Golden{"ansi_centered", "1", 7, 1, 1, [](Door& d) { send_text(d, centered(d, "abc")); },
               ESC + "[37Cabc"},
        Golden{"avatar_centered", "2", 7, 7, 1, [](Door& d) { send_text(d, centered(d, "abc")); },
               bytes({22, 8, 7, 38}) + "abc"},
        Golden{"plain_centered_full_width", "0", 7, 1, 1, [](Door& d) { send_text(d, centered(d, repeat(80, 'x'))); },
               "\r" + repeat(80, 'x')},
        Golden{"plain_centered_78", "0", 7, 1, 1, [](Door& d) { send_text(d, centered(d, repeat(78, 'x'))); },
               "\r " + repeat(78, 'x')},
        Golden{"ansi_centered_78_no_zero_move", "1", 7, 1, 1,
               [](Door& d) { send_text(d, centered(d, repeat(78, 'x'))); }, repeat(78, 'x')},
        Golden{"ansi_centered_76", "1", 7, 1, 1, [](Door& d) { send_text(d, centered(d, repeat(76, 'x'))); },
               ESC + "[1C" + repeat(76, 'x')},
        Golden{"avatar_centered_full_width", "2", 7, 4, 1,
               [](Door& d) { send_text(d, centered(d, repeat(80, 'x'))); }, bytes({22, 8, 4, 1}) + repeat(80, 'x')},
        Golden{"ansi_menu_box", "1", 7, 1, 1, [](Door& d) { draw_box(d, 23, 2, 57, 11, 0, 0); }, kBoxAnsi},
        Golden{"plain_box_nothing", "0", 7, 1, 1, [](Door& d) { draw_box(d, 23, 2, 57, 11, 0, 0); }, ""},
        Golden{"ansi_rule", "1", 7, 1, 1, [](Door& d) { draw_box(d, 13, 6, 68, 6, 0, 0); },
               ESC + "[6;13H\xDA" + repeat(54, '\xC4') + "\xBF\r\n" + ESC + "[6;13H\xC0" +
                   repeat(54, '\xC4') + "\xD9\r\n"},
        Golden{"ansi_clear", "1", 7, 1, 1, [](Door& d) { clear_screen(d); }, ESC + "[0m" + ESC + "[2J" + ESC + "[H"},
        Golden{"avatar_clear", "2", 7, 1, 1, [](Door& d) { clear_screen(d); }, "\f"},
        Golden{"plain_clear", "0", 7, 1, 1, [](Door& d) { clear_screen(d); }, "\f"},
        Golden{"plain_reset_nothing", "0", 7, 1, 1, [](Door& d) { reset_color(d); }, ""},
        Golden{"avatar_reset", "2", 7, 1, 1, [](Door& d) { reset_color(d); }, ESC + "[0m"},
        Golden{"cursor_keys_ansi_in_plain", "0", 7, 1, 1,
               [](Door& d) {
                 cursor_left(d, 3);
                 cursor_right(d, 12);
               },
               ESC + "[3D" + ESC + "[12C"},
        Golden{"no_newlines_or_backspaces", "1", 7, 1, 1,
               [](Door& d) {
                 send_newlines(d, 0);
                 send_backspaces(d, -1);
               },
               ""},
        Golden{"backspaces", "1", 7, 1, 5, [](Door& d) { send_backspaces(d, 2); }, "\b \b\b \b"},
        Golden{"alert_remote_only", "1", 7, 1, 1, [](Door& d) { send_alert(d); }, "\a"},
        Golden{"alerts_off", "1", 7, 1, 1,
               [](Door& d) {
                 set_alert(d, 0);
                 send_alert(d);
               },
               ""},
        Golden{"shadow_box", "1", 7, 1, 1, [](Door& d) { draw_box(d, 1, 1, 3, 2, 4, 1); },
               ESC + "[1;1H\xC9\xCD\xBB\r\n" + ESC + "[2;1H\xC8\xCD\xBC\r\n" + ESC + "[1m" + ESC +
                   "[30m" + ESC + "[2;4H\xDB\xDB" + ESC + "[3;3H\xDB\xDB\xDB\r\n" + ESC + "[0m"}),
    // clang-format on
    [](const auto& info) { return std::string(info.param.name); });

TEST(Output, FullWidthCenteredTextFillsItsRowInEveryMode) {
  for (const char* terminal : {"0", "1", "2"}) {
    DoorFixture f(terminal);
    f.door().local.set_cursor(3, 1);
    send_text(f.door(), centered(f.door(), repeat(79, 'x') + "y"));
    EXPECT_EQ(f.screen_text(3), repeat(79, 'x') + "y") << terminal;
    EXPECT_EQ(f.screen_text(4, 1, 1), " ") << terminal;
  }
}

TEST(Output, ClearScreenLeavesCyanAndRedrawsStatus) {
  for (const char* terminal : {"0", "2"}) {
    DoorFixture f(terminal);
    f.door().screen.put(25, 2, 'X', 7);
    clear_screen(f.door());
    EXPECT_EQ(f.door().local.current_attr(), 3) << terminal;
    set_color(f.door(), 7, 0);
    if (std::string(terminal) == "0") EXPECT_EQ(f.door().local.current_attr(), 3);
    EXPECT_EQ(f.screen_text(25, 2, 11), "John Smith");
  }
}

// The sysop's terminal without colour changes how the door's own console is
// drawn, nothing else: the door's screen keeps the caller's colours (for a
// watcher, and as the record of what the caller's terminal shows), so each
// colour change is sent once, as on any terminal.
TEST(Output, ASysopsTerminalWithoutColourLeavesTheCallersColours) {
  const struct {
    VideoFacts facts;
    Palette palette;
  } cases[] = {
      {VideoFacts{true, false, "xterm"}, Palette::colour},
      {VideoFacts{true, true, "xterm"}, Palette::monochrome},
      {VideoFacts{true, false, "dumb"}, Palette::monochrome},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.facts.term + (c.facts.no_color ? " NO_COLOR" : ""));
    DoorFixture ansi("1", "1", "60", c.facts);
    EXPECT_EQ(ansi.fake.console.palette, c.palette);
    set_color(ansi.door(), 4, 0);
    ansi.take_sent();
    set_color(ansi.door(), 4, 0);
    EXPECT_EQ(ansi.take_sent(), "");
    DoorFixture avatar("2", "1", "60", c.facts);
    set_color(avatar.door(), 14, 1);
    send_text(avatar.door(), "x");
    EXPECT_EQ(avatar.take_sent(), bytes({22, 1, 30}) + "x");
    EXPECT_EQ(avatar.door().screen.at(1, 1).attr, 30);
  }
}

TEST(Output, LocalSessionSendsNothingButUpdatesScreens) {
  DoorFixture f("1", "0");
  send_line(f.door(), "hello");
  EXPECT_EQ(f.take_sent(), "");
  EXPECT_EQ(f.screen_text(1, 1, 5), "hello");
  EXPECT_EQ(f.screen_text(25, 42, 51), "Local Mode");
}

TEST(Output, RemoteOnlyAndLocalOnlySends) {
  DoorFixture f("1");
  send_remote(f.door(), "caller");
  show_local(f.door(), "sysop");
  EXPECT_EQ(f.take_sent(), "caller");
  EXPECT_EQ(f.screen_text(1, 1, 5), "sysop");
  EXPECT_EQ(f.door().screen.cursor_col(), 6);
}

TEST(TextUtils, ParseInteger) {
  // clang-format off
  const std::pair<const char*, int32_t> cases[] = {
      {"  42", 42}, {"-7", -7}, {"12abc", 12}, {"&H1F", 31}, {"&h1f", 31}, {"a12", 0},
      {"", 0},      {"-", 0},   {"&", 0},      {"&H", 0},    {"   ", 0},  {"2147483647", 2147483647},
  };
  // clang-format on
  for (auto [text, value] : cases) EXPECT_EQ(parse_integer(text), value) << '"' << text << '"';
}

TEST(TextUtils, CharCodeAtAndCountedTexts) {
  EXPECT_EQ(char_code_at("abc", 1), 97);
  EXPECT_EQ(char_code_at("abc", 3), 99);
  EXPECT_EQ(char_code_at("abc", 0), -1);
  EXPECT_EQ(char_code_at("abc", 4), -1);
  EXPECT_EQ(char_code_at("abc", -1), -1);
  EXPECT_EQ(char_code_at("\xFF", 1), 255);
  EXPECT_EQ(int_text(-32768), "-32768");
  EXPECT_EQ(counted_text_body(append_length_byte("") + "x"), "");
  EXPECT_EQ(counted_text_body(std::string("\x03"
                                          "abcdef")),
            "abc");
  EXPECT_EQ(counted_text_body(std::string("\x09"
                                          "ab")),
            "ab");
  EXPECT_EQ(first_char_code(""), 0);
  std::string dir = "/door";
  EXPECT_EQ(with_backslash(dir), "/door/");
  EXPECT_EQ(dir, "/door/");
}

}  // namespace
}  // namespace qw
