// The line and field editors, typed into on the fake platform. A key the
// editor would wait for but never gets ends the door by inactivity, so an
// editor that does not finish when it should fails with DoorExit.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "door_fixture.h"
#include "input/editors.h"
#include "input/keys.h"
#include "platform/key_codes.h"

namespace qw {
namespace {

// Stays above the strings built from it: within one source file such constants are initialised in
// the order they are written.
const std::string ESC = "\x1b";
std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

// The wall's entry field: black on cyan, entered from grey on black.
constexpr int kFieldFg = 0, kFieldBg = 3;
// Background in the high half and foreground in the low half: 3 * 16 + 0 is 48, or 0x30.
constexpr uint8_t kFieldAttr = kFieldBg * 16 + kFieldFg;
// The PC palette and ANSI number colours differently: cyan is 3 in the attribute but 6 in ANSI,
// hence 46. Black is 0 in both, hence 30.
const std::string kToField = ESC + "[30m" + ESC + "[46m";
const std::string kBackFromField = ESC + "[37m" + ESC + "[40m";

// For n = 5 this is the field's colours, five blanks and ESC [5D, which leaves the cursor on the
// first cell of the bar ready for typing.
std::string field_bar(int n) { return kToField + blanks(n) + ESC + "[" + std::to_string(n) + "D"; }

struct LineCase {
  const char* name;
  // A negative value limits the entry to its absolute value and turns letters into capitals.
  int16_t max;
  std::string typed;  // by the caller, before the CR that ends the entry
  std::string result;
  std::string echo;  // what the caller is sent between the bar and the CR
};

// The test framework finds this by the type of its argument, so it has to stay in the same
// namespace as LineCase.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class InputLineTable : public ::testing::TestWithParam<LineCase> {};

TEST_P(InputLineTable, ResultAndBytes) {
  const LineCase& c = GetParam();
  DoorFixture f;
  f.line().receive(c.typed + "\r");
  // Filled beforehand to show that the editor replaces the old contents, also when the entry ends
  // up empty.
  std::string result = "stale";
  input_line(f.door(), "", result, kFieldFg, kFieldBg, c.max);
  EXPECT_EQ(result, c.result);
  const int n = c.max < 0 ? -c.max : c.max;
  // The whole stream is compared, so an extra byte anywhere fails the case: bar, echo, return to
  // the old colours, line end.
  EXPECT_EQ(f.take_sent(), field_bar(n) + c.echo + kBackFromField + "\r\n");
  EXPECT_TRUE(f.line().incoming.empty());
}

// One character longer than the field of 56, so the last b must be neither kept nor echoed.
const std::string k57 = std::string(30, 'a') + std::string(27, 'b');
// Step back, overwrite with a blank, step back again: what erasing one character costs on the
// wire.
const std::string BS = "\b \b";

// In full_field_still_edits, a limit of 3 refuses the d, backspace turns abc into ab, and x then
// fits. Escape erases one character at a time: in backspace_then_escape the first BS belongs to
// the backspace and the other two to the a and b still held. The literal before "abc" is split so
// that its letters are not taken for hex digits, and the NUL case gives its length because the
// string would otherwise end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Editors, InputLineTable,
    // clang-format off
    ::testing::Values(
        LineCase{"fifty_seventh_refused", 56, k57, k57.substr(0, 56), k57.substr(0, 56)},
        LineCase{"full_field_still_edits", 3, "abcd\bx", "abx", "abc" + BS + "x"},
        LineCase{"backspace_then_escape", 56, "abc\b" + ESC, "", "abc" + BS + BS + BS},
        LineCase{"escape_on_empty_erases_nothing", 56, ESC, "", ""},
        LineCase{"backspace_on_empty_does_nothing", 56, "\b", "", ""},
        LineCase{"escape_then_more", 10, "ab" + ESC + "c", "c", "ab" + BS + BS + "c"},
        LineCase{"negative_max_upper_cases_and_limits", -3, "ab1c", "AB1", "AB1"},
        // Form feed, line feed, AVATAR's lead-in and DEL would clear, break or
        // command the entry screen on both sides: none is shown or kept.
        LineCase{"control_bytes_refused", 5, "\x01\x0c\n\x16\x7F\x1f\xE9", "\xE9", "\xE9"},
        LineCase{"control_bytes_do_not_fill_the_field", 3, "\x0c\x0c\x0c" "abc", "abc", "abc"},
        LineCase{"caller_nul_ignored", 5, std::string("a\0b", 3), "ab", "ab"}),
    // clang-format on
    [](const auto& info) { return std::string(info.param.name); });

TEST(EditorsInputLine, PromptInTheColourInForceAndFieldClearedOnBothScreens) {
  DoorFixture f;
  // With the cursor at row 5, column 1, the five characters of the prompt fill columns 1 to 5, the
  // field runs from 6 to 61, and column 62 is the first cell past it.
  f.door().local.set_cursor(5, 1);
  f.line().receive("abc\b" + ESC + "\r");
  std::string result;
  input_line(f.door(), "Say: ", result, kFieldFg, kFieldBg, 56);
  EXPECT_EQ(f.take_sent(),
            "Say: " + field_bar(56) + "abc" + BS + BS + BS + kBackFromField + "\r\n");
  EXPECT_EQ(result, "");
  EXPECT_EQ(f.screen_text(5, 1, 5), "Say: ");
  EXPECT_EQ(f.door().screen.at(5, 5).attr, 7);
  for (int col = 6; col < 6 + 56; ++col)
    EXPECT_EQ(f.door().screen.at(5, col), (Cell{' ', kFieldAttr})) << col;
  EXPECT_EQ(f.door().screen.at(5, 62).attr, 7);
  EXPECT_EQ(f.door().local.current_attr(), 7);
  // The closing CR and LF take the local cursor to the start of the next row, in step with what
  // the caller was sent.
  EXPECT_EQ(f.door().local.cursor_row(), 6);
  EXPECT_EQ(f.door().local.cursor_col(), 1);
}

TEST(EditorsInputLine, LocalCursorKeyHasNoEffect) {
  DoorFixture f;
  // These keys come from the local keyboard, whose cursor keys arrive as scan codes and not as
  // escape sequences. The two letters around them must end up side by side.
  f.fake.keyboard.type("a");
  f.fake.keyboard.extended(scan::kLeft);
  f.fake.keyboard.extended(scan::kUp);
  f.fake.keyboard.type("b\r");
  std::string result;
  input_line(f.door(), "", result, kFieldFg, kFieldBg, 5);
  EXPECT_EQ(result, "ab");
  EXPECT_EQ(f.take_sent(), field_bar(5) + "ab" + kBackFromField + "\r\n");
}

TEST(EditorsInputLine, WaitsForKeysThatComeLater) {
  DoorFixture f;
  std::string later = "hi\r";
  // Hands over one character at every fifth wait, so the editor finds its queue empty again and
  // again and has to keep waiting instead of ending with what it has.
  f.fake.waiter.on_tick = [&](uint32_t) {
    if (!later.empty() && f.fake.waiter.waits % 5 == 0) {
      f.line().receive(later.substr(0, 1));
      later.erase(0, 1);
    }
  };
  std::string result;
  input_line(f.door(), "", result, kFieldFg, kFieldBg, 5);
  EXPECT_EQ(result, "hi");
}

// --- menu_select -------------------------------------------------------

const std::vector<std::string> kItems = {"Alpha", "Beta", "Gamma"};
constexpr int kTop = 5;
// Widest item 5: left 37, right 42; the box spans columns 34..46.
constexpr int kLeft = 37, kRight = 42;

struct MenuCase {
  const char* name;
  std::string caller_keys;  // may end without CR when a first character picks
  int16_t chosen;
};
// Parameterised tests print a case by its name, not as a memory dump.
void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

class MenuSelectTable : public ::testing::TestWithParam<MenuCase> {};

TEST_P(MenuSelectTable, Chooses) {
  const MenuCase& c = GetParam();
  DoorFixture f;
  f.line().receive(c.caller_keys);
  int16_t chosen = -1;
  // The attributes checked further down show how the three colours are used: 7 for the text and 14
  // for the key letter, both on background 1.
  menu_select(f.door(), "Pick", kItems, 3, chosen, 7, 14, 1, kTop, 0, 0);
  EXPECT_EQ(chosen, c.chosen);
  // The case "G" has no CR, so an empty queue also shows that the menu returned on that key alone.
  EXPECT_TRUE(f.line().incoming.empty());
  // Item i stands on row kTop + i + 1, so the first is on row 7. Its marks go in columns 36 and
  // 44, and the rows not chosen must have blanks there, so a mark left behind by a move is caught.
  for (int i = 1; i <= 3; ++i) {
    const bool marked = i == c.chosen;
    EXPECT_EQ(f.door().screen.at(kTop + i + 1, kLeft - 1).ch, marked ? '>' : ' ') << i;
    EXPECT_EQ(f.door().screen.at(kTop + i + 1, kRight + 2).ch, marked ? '<' : ' ') << i;
  }
}

// END is ESC [K as this door reads it from a caller; other terminals use other sequences for that
// key.
const std::string UP = ESC + "[A", DOWN = ESC + "[B", HOME = ESC + "[H", END = ESC + "[K";

// The digits work as on a numeric keypad: 8 is up, 2 is down, 1 is End. Three downs from item 1
// pass 2 and 3 and wrap to 1 again. In the last case g matches no item because of its case, so the
// CR takes the first item, still marked.
INSTANTIATE_TEST_SUITE_P(Editors, MenuSelectTable,
                         ::testing::Values(MenuCase{"enter_takes_first", "\r", 1},
                                           MenuCase{"up_on_first_wraps_to_last", UP + "\r", 3},
                                           MenuCase{"eight_is_up", "8\r", 3},
                                           MenuCase{"down_past_last_wraps",
                                                    DOWN + DOWN + DOWN + "\r", 1},
                                           MenuCase{"two_is_down", "2\r", 2},
                                           MenuCase{"end_then_home", END + HOME + "\r", 1},
                                           MenuCase{"one_is_end", "1\r", 3},
                                           MenuCase{"first_character_picks_at_once", "G", 3},
                                           MenuCase{"first_character_is_case_sensitive", "g\r", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EditorsMenuSelect, DrawsBoxTitleAndKeyLetters) {
  DoorFixture f;
  // Played from the local keyboard this time. One step up from the first item wraps to Gamma, the
  // third.
  f.fake.keyboard.extended(scan::kUp);
  f.fake.keyboard.type("\r");
  int16_t chosen = 0;
  menu_select(f.door(), "Pick", kItems, 3, chosen, 7, 14, 1, kTop, 0, 0);
  EXPECT_EQ(chosen, 3);
  const Door& d = f.door();
  // 0xDA and 0xD9 are the upper left and lower right corners of a single-line box in the PC
  // character set. They sit at column 34 on row 5 and column 46 on row 11.
  EXPECT_EQ(d.screen.at(kTop, kLeft - 3).ch, 0xDA);
  EXPECT_EQ(d.screen.at(kTop + 3 + 3, kRight + 4).ch, 0xD9);
  EXPECT_EQ(f.screen_text(kTop, kLeft - 1, kLeft + 2), "Pick");
  EXPECT_EQ(f.screen_text(kTop + 4, kLeft - 2, kRight + 3), " > Gamma < ");
  EXPECT_EQ(f.screen_text(kTop + 3, kLeft - 2, kRight + 3), "   Beta    ");
  // The first letter of an item is drawn in yellow on blue (0x1E) and the rest in grey on blue
  // (0x17), marking the key that picks it.
  EXPECT_EQ(d.screen.at(kTop + 3, kLeft + 1), (Cell{'B', 0x1E}));
  EXPECT_EQ(d.screen.at(kTop + 3, kLeft + 2), (Cell{'e', 0x17}));
  EXPECT_EQ(d.local.current_attr(), 7) << "colour at entry restored";
}

// --- choose_from_line --------------------------------------------------

struct BarCase {
  const char* name;
  // Counted from 1, as is the result; a value beyond the items starts on the first one.
  int16_t initial;
  std::string caller_keys;
  int16_t chosen;
};
// Parameterised tests print a case by its name, not as a memory dump.
void PrintTo(const BarCase& c, std::ostream* os) { *os << c.name; }

class ChooseFromLineTable : public ::testing::TestWithParam<BarCase> {};

TEST_P(ChooseFromLineTable, Chooses) {
  const BarCase& c = GetParam();
  DoorFixture f;
  f.line().receive(c.caller_keys);
  int16_t chosen = 0;
  choose_from_line(f.door(), "Yes;No;Maybe", c.initial, chosen);
  EXPECT_EQ(chosen, c.chosen);
}

// Two blanks from item 1 give item 3. As on a keypad, 4 is left, 7 is Home and 1 is End, and moves
// wrap at both ends.
INSTANTIATE_TEST_SUITE_P(Editors, ChooseFromLineTable,
                         ::testing::Values(BarCase{"enter_keeps_initial", 2, "\r", 2},
                                           BarCase{"right_wraps", 3, ESC + "[C\r", 1},
                                           BarCase{"blank_is_next", 1, "  \r", 3},
                                           BarCase{"left_wraps", 1, ESC + "[D\r", 3},
                                           BarCase{"four_is_previous", 2, "4\r", 1},
                                           BarCase{"one_is_end", 2, "1\r", 3},
                                           BarCase{"seven_is_home", 3, "7\r", 1},
                                           BarCase{"initial_out_of_range_is_first", 9, "\r", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EditorsChooseFromLine, BracketsReplaceTheBlanksBesideTheChoice) {
  DoorFixture f;
  f.line().receive(ESC + "[C\r");
  int16_t chosen = 0;
  choose_from_line(f.door(), "Yes;No;Maybe", 2, chosen);
  // Each item takes its text plus two cells on either side: Yes fills columns 1 to 7, No 9 to 14
  // and Maybe 16 to 24, with a one-cell gap after each. The brackets use the inner of the two
  // cells, so moving the choice does not shift the line.
  EXPECT_EQ(f.screen_text(1, 1, 26),
            std::string("  Yes  ") + " " + "  No  " + " " + " [Maybe] " + " " + " ");
  EXPECT_EQ(f.door().screen.at(1, 17), (Cell{'[', 0x1E}));
  EXPECT_EQ(f.door().screen.at(1, 18), (Cell{'M', 0x1F}));
  // Column 10 is the cell left of No, the starting choice. It must be blank again, in the items'
  // colour, after the move to Maybe.
  EXPECT_EQ(f.door().screen.at(1, 10), (Cell{' ', 0x17}));
  EXPECT_EQ(f.door().screen.at(1, 15), (Cell{' ', 0x07}));
}

TEST(EditorsChooseFromLine, NoItemsReturnsAtOnce) {
  DoorFixture f;
  // No key is queued, so an editor that waited would end the door by inactivity. The 5 must become
  // 0, which is no item's number.
  int16_t chosen = 5;
  choose_from_line(f.door(), "", 1, chosen);
  EXPECT_EQ(chosen, 0);
}

// --- split_text and masks ----------------------------------------------

TEST(EditorsSplitText, Items) {
  struct Case {
    std::string text, separator;
    std::vector<std::string> items;
  };
  // clang-format off
  const Case cases[] = {
      {"a;b;c", ";", {"a", "b", "c"}},
      {"a;b;", ";", {"a", "b", ""}},
      {";", ";", {"", ""}},
      {"abc", ";", {"abc"}},
      {"", ";", {}},
      {"a::b:c", "::", {"a", "b:c"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Stale contents and a count of -1 show that both outputs are set afresh, also for the empty
    // text, which gives no items at all. A lone separator gives two empty ones, and a separator of
    // two characters is matched whole, so "a::b:c" keeps its single colon.
    std::vector<std::string> items = {"stale"};
    int16_t count = -1;
    split_text(c.text, items, count, c.separator);
    EXPECT_EQ(items, c.items) << c.text;
    EXPECT_EQ(count, static_cast<int16_t>(c.items.size())) << c.text;
  }
}

TEST(EditorsMaskPosition, NinesAndXsAndBeyondTheEnd) {
  const std::string mask = "(9x)-X";
  // Positions count from 1: the 9 and the small x at 2 and 3 can be edited, the fixed characters
  // cannot, and neither can the capital X at 6. Positions 7 and 8 lie past the end and count as
  // editable, while 0 does not.
  const int16_t expected[] = {0, 0, 1, 1, 0, 0, 0, 1, 1};  // positions 0..8
  for (int p = 0; p <= 8; ++p) EXPECT_EQ(mask_position_editable(mask, p), expected[p]) << p;
}

struct MaskCase {
  const char* name;
  std::string mask;
  std::string caller_keys;
  std::string result;
  std::string sent;
};
// Parameterised tests print a case by its name, not as a memory dump.
void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.name; }

class EditMaskedFieldTable : public ::testing::TestWithParam<MaskCase> {};

TEST_P(EditMaskedFieldTable, ResultAndBytes) {
  const MaskCase& c = GetParam();
  DoorFixture f;
  f.line().receive(c.caller_keys);
  std::string result;
  edit_masked_field(f.door(), c.mask, result);
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(f.take_sent(), c.sent);
  EXPECT_TRUE(f.line().incoming.empty()) << "the last CR ends the entry";
}

// The empty field shows blanks for the digits with the hyphen already in place, and the cursor
// then goes back five columns to the start.
const std::string kDateField = "  -  " + ESC + "[5D";

// In the backspace case, 123 shows as 12-3. The first backspace erases the 3, the second steps
// over the hyphen with ESC [1D and erases the 2, and 567 then gives 15-67. A CR is ignored while
// digits are missing, but it may come with the cursor anywhere once the field is full, as after
// Home and 5. In the right-arrow case the 9 is typed at the hyphen, so the hyphen is sent again
// before it and the 3 is replaced.
INSTANTIATE_TEST_SUITE_P(
    Editors, EditMaskedFieldTable,
    // clang-format off
    ::testing::Values(
        MaskCase{"hyphen_skipped_letters_refused_cr_waits", "99-99", "\r1a\r2\r3b4\r", "12-34",
                 kDateField + "12-34"},
        MaskCase{"backspace_erases_back_over_the_hyphen", "99-99", "123\b\b567\r", "15-67",
                 kDateField + "12-3" + "\b \b" + ESC + "[1D" + "\b \b" + "5-67"},
        MaskCase{"backspace_at_start_does_nothing", "99", "\b12\r", "12",
                 "  " + ESC + "[2D" + "12"},
        MaskCase{"home_returns_to_the_first_digit", "99-99", "1234" + ESC + "[H5\r", "52-34",
                 kDateField + "12-34" + ESC + "[5D" + "5"},
        MaskCase{"left_keeps_what_it_passes", "99-99", "1234" + ESC + "[D" + ESC + "[D9\r",
                 "12-94", kDateField + "12-34" + ESC + "[1D" + ESC + "[1D" + "9"},
        MaskCase{"right_steps_over_the_hyphen_end_goes_past_the_field", "99-99",
                 "1234" + ESC + "[H" + ESC + "[C" + ESC + "[C9" + ESC + "[K\r", "12-94",
                 kDateField + "12-34" + ESC + "[5D" + ESC + "[1C" + ESC + "[1C" + "-9" + ESC + "[1C"},
        MaskCase{"leading_fixed_characters_are_sent", "(99)", "12\r", "(12)",
                 "(  )" + ESC + "[4D" + "(12)"},
        MaskCase{"x_takes_letters", "x9", "ab1\r", "a1", "  " + ESC + "[2D" + "a1"}),
    // clang-format on
    [](const auto& info) { return std::string(info.param.name); });

// --- enter_text_block --------------------------------------------------

struct BlockCase {
  const char* name;
  int16_t max;
  int width;
  // When it is not zero, ESC is ignored and the typing goes on.
  int16_t esc_flag;
  std::string caller_keys;
  std::vector<std::string> lines;
  std::string left_queued;
};
// Parameterised tests print a case by its name, not as a memory dump.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class EnterTextBlockTable : public ::testing::TestWithParam<BlockCase> {};

TEST_P(EnterTextBlockTable, StoresLines) {
  const BlockCase& c = GetParam();
  DoorFixture f;
  f.line().receive(c.caller_keys);
  std::vector<std::string> lines = {"stale"};
  // The fixed 1 is the left column, and `width` counts characters from there. The old line in
  // `lines` must be gone afterwards.
  enter_text_block(f.door(), lines, c.max, 1, c.width, c.esc_flag);
  EXPECT_EQ(lines, c.lines);
  // What the editor left for the next reader: keys already decoded (the byte
  // after an ESC is read to tell it from a sequence) and bytes still unread.
  std::string left;
  while (key_waiting(f.door()) != 0) left += read_raw_key(f.door());
  EXPECT_EQ(left, c.left_queued);
}

// With width 10, "hello world" is full at "hello worl"; the d then breaks the line at its blank,
// and worl moves down to become world. Without a blank the line is cut where it is full, and a
// blank typed at the edge is used up as the break. The last line cannot wrap, so it ends the block
// once full: "ab cdefgh" gives ab and cdef, and gh stays for the next reader.
INSTANTIATE_TEST_SUITE_P(
    Editors, EnterTextBlockTable,
    // clang-format off
    ::testing::Values(
        BlockCase{"cr_per_line_until_max", 2, 20, 0, "one\rtwo\rthree", {"one", "two"}, "three"},
        BlockCase{"escape_stores_and_ends", 5, 20, 0, "one\rtw" + ESC + "x", {"one", "tw"}, "x"},
        BlockCase{"escape_ignored_when_flagged", 1, 20, 1, "a" + ESC + "b\r", {"ab"}, ""},
        BlockCase{"backspace_removes", 1, 20, 0, "abc\b\bx\r", {"ax"}, ""},
        BlockCase{"wrap_at_last_blank", 3, 10, 0, "hello world\r\r", {"hello", "world", ""}, ""},
        BlockCase{"wrap_without_blank_cuts", 2, 4, 0, "abcdef\r", {"abcd", "ef"}, ""},
        BlockCase{"blank_at_the_edge_is_the_break", 2, 4, 0, "abcd x\r", {"abcd", "x"}, ""},
        BlockCase{"last_line_ends_when_full", 2, 4, 0, "ab cdefgh", {"ab", "cdef"}, "gh"},
        BlockCase{"single_line_ends_at_width", 1, 3, 0, "abcd", {"abc"}, "d"}),
    // clang-format on
    [](const auto& info) { return std::string(info.param.name); });

TEST(EditorsTextBlock, WrapMovesTheWordToTheNextRowAtTheLeftColumn) {
  DoorFixture f;
  // The editor keeps the row of the cursor but goes to its own left column, so typing starts at
  // row 3, column 5.
  f.door().local.set_cursor(3, 40);
  f.line().receive("hello world\r");
  std::vector<std::string> lines;
  enter_text_block(f.door(), lines, 2, 5, 10, 0);
  EXPECT_EQ(lines, (std::vector<std::string>{"hello", "world"}));
  // The four letters of worl are erased one by one before the line end. ESC [4C then moves from
  // column 1 to column 5, where the word is typed anew with its d. The CR that closes the last
  // line sends nothing.
  EXPECT_EQ(f.take_sent(),
            ESC + "[3;5H" + "hello worl" + "\b \b\b \b\b \b\b \b" + "\r\n" + ESC + "[4C" + "world");
  EXPECT_EQ(f.screen_text(3, 1, 16), "    hello       ");
  EXPECT_EQ(f.screen_text(4, 1, 16), "    world       ");
}

TEST(EditorsTextBlock, BackspaceSendsOnlyTheByte) {
  DoorFixture f;
  f.line().receive("ab\b\r");
  std::vector<std::string> lines;
  enter_text_block(f.door(), lines, 1, 1, 10, 0);
  // The caller gets the bare backspace, without the blank that input_line and the masked field
  // send to wipe the character.
  EXPECT_EQ(f.take_sent(), ESC + "[1;1H" + "ab\b");
}

}  // namespace
}  // namespace qw
