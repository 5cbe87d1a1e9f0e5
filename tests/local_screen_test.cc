#include "door/local_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace qw {
namespace {

// Bytes by value, for AVATAR scripts where a "\x.." literal would swallow
// the hex digits that follow it.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  // Values run from 0 to 255. Pushing them one at a time keeps zero bytes, so B({22, 8, 0, 0}) is
  // four bytes long, where a string built from a plain literal would end at the first zero.
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// A std::string rather than a literal, so that ESC + "[2J" joins the two; adding two literals
// would not compile.
const std::string ESC = "\x1b";

// The text lies on one row and does not wrap, so col plus its length may not pass column 81. A
// blank at the end of the text, as in "Z ", also proves that nothing more was drawn after the
// expected glyphs.
struct CellCheck {
  int row, col;
  std::string text;  // cells from (row, col) rightwards
  int attr = -1;     // -1: any attribute
};

struct Case {
  const char* name;
  std::string bytes;
  std::vector<CellCheck> cells = {};
  int row = 0, col = 0;  // expected cursor; 0: not checked
  int attr = -1;         // expected current_attr; -1: not checked
  // Starting conditions.
  int start_row = 1, start_col = 1;
  uint8_t start_attr = 7;
  bool prefill = false;  // every cell 'x' in attribute 7 first
  bool avatar = true;
  // Empty keeps the window a new LocalScreen starts with, rows 1-23 and all 80 columns; otherwise
  // all four values are needed. Columns come first here, unlike the row-first fields above: with
  // {11, 6, 40, 15}, ESC[2;3H lands on row 6+1=7, column 11+2=13.
  std::vector<int> window = {};  // left, top, right, bottom
};
// Parameterised tests print a case by its name, not as a memory dump.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Writes to the TextScreen directly, because text sent through a LocalScreen stays inside its
// window and would never reach the status rows 24 and 25.
void prefill(TextScreen& s) {
  for (int r = 1; r <= TextScreen::kRows; ++r)
    for (int c = 1; c <= TextScreen::kCols; ++c) s.put(r, c, 'x', 7);
}

void run_cases(const std::vector<Case>& cases) {
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    TextScreen screen;
    if (tc.prefill) prefill(screen);
    LocalScreen local(screen);
    local.avatar_enabled = tc.avatar;
    if (!tc.window.empty())
      local.set_window(tc.window[0], tc.window[1], tc.window[2], tc.window[3]);
    local.set_cursor(tc.start_row, tc.start_col);
    local.set_current_attr(tc.start_attr);
    local.put_text(tc.bytes);
    for (const CellCheck& check : tc.cells) {
      for (size_t i = 0; i < check.text.size(); ++i) {
        const int col = check.col + static_cast<int>(i);
        const Cell cell = screen.at(check.row, col);
        EXPECT_EQ(cell.ch, static_cast<uint8_t>(check.text[i]))
            << "cell " << check.row << "," << col;
        if (check.attr >= 0) {
          EXPECT_EQ(cell.attr, check.attr) << "cell " << check.row << "," << col;
        }
      }
    }
    if (tc.row) {
      EXPECT_EQ(local.cursor_row(), tc.row);
    }
    if (tc.col) {
      EXPECT_EQ(local.cursor_col(), tc.col);
    }
    if (tc.attr >= 0) {
      EXPECT_EQ(local.current_attr(), tc.attr);
    }
  }
}

// Looks at the whole screen, status rows included, and ignores attributes.
int count_cells(const TextScreen& s, uint8_t ch) {
  const TextScreen::Cells cells = s.cells();
  return static_cast<int>(
      std::count_if(cells.begin(), cells.end(), [ch](const Cell& c) { return c.ch == ch; }));
}

// The window ends at row 23, so the clearing cases look at row 24 or 25 to see that the status
// rows keep their 'x'. In ESC[;5H the empty first parameter takes no slot: 5 becomes the first one
// and gives the row, while the column falls back to 1. ESC[K at column 70 blanks 80-70+1=11 cells,
// in the current attribute.
TEST(LocalScreenAnsi, CursorAndClearing) {
  // clang-format off
  run_cases({
      {.name = "ESC[2J clears the window only and homes",
       .bytes = ESC + "[2J",
       .cells = {{1, 1, " ", 7}, {23, 80, " ", 7}, {24, 1, "x"}, {25, 80, "x"}},
       .row = 1, .col = 1, .start_row = 10, .start_col = 10, .prefill = true},
      {.name = "ESC[J likewise",
       .bytes = ESC + "[J",
       .cells = {{1, 1, " "}, {23, 80, " "}, {24, 1, "x"}},
       .row = 1, .col = 1, .start_row = 10, .start_col = 10, .prefill = true},
      {.name = "ESC[10;5H", .bytes = ESC + "[10;5H", .row = 10, .col = 5},
      {.name = "ESC[99;99H stops at the window's corner", .bytes = ESC + "[99;99H",
       .row = 23, .col = 80},
      {.name = "ESC[H homes", .bytes = ESC + "[H", .row = 1, .col = 1,
       .start_row = 12, .start_col = 40},
      {.name = "ESC[0;0H reads 0 as 1", .bytes = ESC + "[0;0H", .row = 1, .col = 1,
       .start_row = 12, .start_col = 40},
      {.name = "a parameter without digits is not counted", .bytes = ESC + "[;5H",
       .row = 5, .col = 1},
      {.name = "positions are relative to the window", .bytes = ESC + "[2;3H",
       .row = 7, .col = 13, .window = {11, 6, 40, 15}},
      {.name = "up stops at the top", .bytes = ESC + "[5A", .row = 1, .col = 7,
       .start_row = 3, .start_col = 7},
      {.name = "down stops at the bottom", .bytes = ESC + "[30B", .row = 23, .col = 7,
       .start_row = 3, .start_col = 7},
      {.name = "right by 1 without a parameter", .bytes = ESC + "[C", .row = 3, .col = 8,
       .start_row = 3, .start_col = 7},
      {.name = "left stops at the edge", .bytes = ESC + "[99D", .row = 3, .col = 1,
       .start_row = 3, .start_col = 7},
      {.name = "save and restore", .bytes = ESC + "[s" + ESC + "[20;70H" + ESC + "[u",
       .row = 4, .col = 9, .start_row = 4, .start_col = 9},
      {.name = "ESC[K blanks to the right edge",
       .bytes = ESC + "[K",
       .cells = {{5, 69, "x"}, {5, 70, std::string(11, ' '), 0x1F}, {6, 70, "x"}},
       .row = 5, .col = 70, .start_row = 5, .start_col = 70, .start_attr = 0x1F,
       .prefill = true},
      {.name = "an unknown final byte is shown", .bytes = ESC + "[5q",
       .cells = {{1, 1, "q "}}, .row = 1, .col = 2},
      {.name = "ESC without [ leaves no trace", .bytes = ESC + "A",
       .cells = {{1, 1, "A "}}, .row = 1, .col = 2},
      {.name = "ESC[6n is not answered and shows nothing", .bytes = ESC + "[6n",
       .cells = {{1, 1, " "}}, .row = 1, .col = 1},
  });
  // clang-format on
}

TEST(LocalScreenAnsi, Colours) {
  // clang-format off
  run_cases({
      {.name = "bright yellow on blue", .bytes = ESC + "[1;33;44m", .attr = 30},
      {.name = "ESC[m resets", .bytes = ESC + "[m", .attr = 7, .start_attr = 30},
      {.name = "reverse keeps bright", .bytes = ESC + "[7m", .attr = 105, .start_attr = 30},
      {.name = "reverse keeps blink", .bytes = ESC + "[7m", .attr = 0x9C, .start_attr = 0xC9},
      {.name = "blink", .bytes = ESC + "[5m", .attr = 0x87},
      {.name = "unknown parameters are skipped", .bytes = ESC + "[31;9;22m", .attr = 4},
      {.name = "the text takes the attribute", .bytes = ESC + "[32mG",
       .cells = {{1, 1, "G", 2}}, .attr = 2},
      {.name = "1989 is still a parameter", .bytes = ESC + "[1989m",
       .cells = {{1, 1, " "}}, .row = 1, .col = 1, .attr = 7},
      {.name = "ESC[2000m: the fourth digit abandons the sequence", .bytes = ESC + "[2000m",
       .cells = {{1, 1, "0m", 7}}, .row = 1, .col = 3, .attr = 7},
      {.name = "a digit after 199 abandons it", .bytes = ESC + "[1990m",
       .cells = {{1, 1, "0m", 7}}, .row = 1, .col = 3, .attr = 7},
      {.name = "only ten parameters are stored",
       .bytes = ESC + "[1;1;1;1;1;1;1;1;1;1;31m", .attr = 15},
  });
  // clang-format on
}

// Writing in the last cell scrolls at once: the 'A' put at 23,80 ends up at 22,80 and the cursor
// waits at 23,1. LF alone keeps its column, so a 'B' at 23,5 followed by LF leaves the cursor at
// 23,6. Tab stops are the multiples of 8, so 1 goes to 8, 8 to 16, and 79 is held at 80. Form feed
// sets attribute 3 whatever was current before.
TEST(LocalScreenOrdinary, ControlBytesAndWrapping) {
  // clang-format off
  run_cases({
      {.name = "LF on row 23 scrolls rows 1-23 only",
       .bytes = ESC + "[23;5HB\n",
       .cells = {{22, 5, "B"}, {23, 1, " "}, {23, 80, " "}, {24, 1, "x"}, {25, 1, "x"}},
       .row = 23, .col = 6, .prefill = true},
      {.name = "LF keeps the column", .bytes = "ab\n", .row = 2, .col = 3},
      {.name = "CR to the window's left edge", .bytes = "\r", .row = 5, .col = 11,
       .start_row = 5, .start_col = 30, .window = {11, 1, 40, 23}},
      {.name = "BS in column 1 does nothing", .bytes = "\b", .cells = {{3, 1, "x"}},
       .row = 3, .col = 1, .start_row = 3, .start_col = 1, .prefill = true},
      {.name = "BS in column 5 blanks column 4", .bytes = "\b",
       .cells = {{3, 3, "x x"}}, .row = 3, .col = 4, .start_row = 3, .start_col = 5,
       .prefill = true},
      {.name = "TAB from 1", .bytes = "\t", .row = 1, .col = 8},
      {.name = "TAB from 8", .bytes = "\t", .col = 16, .start_col = 8},
      {.name = "TAB from 79", .bytes = "\t", .col = 80, .start_col = 79},
      {.name = "TAB from 80", .bytes = "\t", .col = 80, .start_col = 80},
      {.name = "form feed clears in attribute 3",
       .bytes = "\f",
       .cells = {{1, 1, " ", 3}, {23, 80, " ", 3}, {24, 1, "x", 7}},
       .row = 1, .col = 1, .attr = 3, .start_row = 9, .start_attr = 30, .prefill = true},
      {.name = "other control bytes are glyphs", .bytes = B({0, 7, 14, 255}),
       .cells = {{1, 1, B({0, 7, 14, 255})}}, .row = 1, .col = 5},
      {.name = "wrap at the right edge", .bytes = "AB", .cells = {{1, 80, "A"}, {2, 1, "B"}},
       .row = 2, .col = 2, .start_col = 80},
      {.name = "the last cell scrolls at once",
       .bytes = "A",
       .cells = {{22, 80, "A"}, {23, 80, " "}, {24, 80, "x"}},
       .row = 23, .col = 1, .start_row = 23, .start_col = 80, .prefill = true},
      {.name = "wrap inside a window",
       .bytes = "ABC",
       .cells = {{5, 19, "xAx"}, {6, 10, "BC"}},
       .row = 6, .col = 12, .start_row = 5, .start_col = 20, .prefill = true,
       .window = {10, 3, 20, 8}},
      {.name = "music is swallowed",
       .bytes = ESC + "[MFT120L4O3CDEFGAB" + "\x0e" + "Z",
       .cells = {{1, 1, "Z "}}, .row = 1, .col = 2, .attr = 7},
      {.name = "ESC ends music and starts a sequence",
       .bytes = ESC + "[MF CDE" + ESC + "[31mZ",
       .cells = {{1, 1, "Z", 4}, {1, 2, " "}}, .row = 1, .col = 2, .attr = 4},
      {.name = "ESC[M without F shows the byte", .bytes = ESC + "[MQ",
       .cells = {{1, 1, "Q "}}, .row = 1, .col = 2},
  });
  // clang-format on
}

// Rectangles for 22,10 and 22,11 are given as lines, top, left, bottom, right. For 22,12 and 22,13
// the sizes count the cells beyond the cursor: 2,5 at 10,10 covers rows 10-12 and columns 10-15.
// In insert mode, typed glyphs push the row to the right, but a character repeat overwrites: "--"
// replaces "AB", and the 'X' that follows then shifts it to "X--". With avatar off, 22 and 25 are
// dropped and the bytes after them are drawn.
TEST(LocalScreenAvatar, Commands) {
  // clang-format off
  run_cases({
      {.name = "22,1 sets the attribute", .bytes = B({22, 1, 31}), .attr = 31},
      {.name = "an attribute byte of 27 is not ESC", .bytes = B({22, 1, 27}) + "A",
       .cells = {{1, 1, "A", 27}}, .attr = 27},
      {.name = "22,2 blinks", .bytes = B({22, 2}), .attr = 0x9E, .start_attr = 0x1E},
      {.name = "22,3 stops at the top", .bytes = B({22, 3}), .row = 1, .col = 1},
      {.name = "22,4 down", .bytes = B({22, 4}), .row = 2, .col = 1},
      {.name = "22,5 stops at the edge", .bytes = B({22, 5}), .row = 1, .col = 1},
      {.name = "22,6 right", .bytes = B({22, 6}), .row = 1, .col = 2},
      {.name = "22,7 blanks to the right edge", .bytes = B({22, 7}),
       .cells = {{5, 69, "x"}, {5, 70, std::string(11, ' '), 7}}, .row = 5, .col = 70,
       .start_row = 5, .start_col = 70, .prefill = true},
      {.name = "22,8,5,10", .bytes = B({22, 8, 5, 10}), .row = 5, .col = 10},
      {.name = "22,8,30,90 into the window", .bytes = B({22, 8, 30, 90}), .row = 23,
       .col = 80},
      {.name = "22,8 is in screen coordinates", .bytes = B({22, 8, 5, 12}), .row = 5,
       .col = 12, .window = {11, 3, 40, 20}},
      {.name = "22,8,0,0 into a window", .bytes = B({22, 8, 0, 0}), .row = 3, .col = 11,
       .window = {11, 3, 40, 20}},
      {.name = "22,10 scrolls a rectangle up",
       .bytes = ESC + "[6;10HQ" + ESC + "[1;1H" + B({22, 10, 1, 5, 10, 7, 20}),
       .cells = {{5, 9, "xQx"}, {6, 10, "x"}, {7, 9, "x ", 7}, {7, 20, " x"}, {8, 10, "x"}},
       .row = 1, .col = 1, .prefill = true},
      {.name = "22,11 with 0 lines blanks the rectangle",
       .bytes = B({22, 11, 0, 2, 2, 3, 4}),
       .cells = {{1, 2, "xxx"}, {2, 1, "x   x"}, {3, 1, "x   x"}, {4, 2, "xxx"}},
       .prefill = true},
      {.name = "22,11 corners are brought into the window",
       .bytes = B({22, 11, 0, 1, 1, 99, 99}),
       .cells = {{2, 4, "x"}, {3, 5, " "}, {12, 40, " "}, {13, 40, "x"}, {12, 41, "x"}},
       .prefill = true, .window = {5, 3, 40, 12}},
      {.name = "22,12,31,2,5 at 10,10",
       .bytes = B({22, 12, 31, 2, 5}),
       .cells = {{9, 10, "x"}, {10, 9, "x      x"}, {10, 10, "      ", 31}, {12, 10, "      ", 31},
                 {13, 10, "x"}},
       .row = 10, .col = 10, .attr = 7, .start_row = 10, .start_col = 10, .prefill = true},
      {.name = "22,12 stops at the window's corner",
       .bytes = B({22, 12, 31, 9, 9}),
       .cells = {{22, 78, "   ", 31}, {23, 78, "   ", 31}, {24, 78, "xxx"}},
       .row = 22, .col = 78, .start_row = 22, .start_col = 78, .prefill = true},
      {.name = "22,13 fills a rectangle",
       .bytes = B({22, 13, 0x1E, '#', 1, 2}),
       .cells = {{5, 4, "x###x"}, {5, 5, "###", 0x1E}, {6, 5, "###", 0x1E}, {7, 5, "x"}},
       .row = 5, .col = 5, .start_row = 5, .start_col = 5, .prefill = true},
      {.name = "22,14 deletes, blanking the right edge",
       .bytes = "ABC\r" + B({22, 1, 31, 22, 14}),
       .cells = {{1, 1, "BC ", 7}, {1, 80, " ", 31}}, .row = 1, .col = 1},
      {.name = "insert mode shifts right, the right edge is lost; 22,1 ends it",
       .bytes = "ABC" + ESC + "[1;80HZ" + ESC + "[H" + B({22, 9}) + "X" + B({22, 1, 7}) + "Y",
       .cells = {{1, 1, "XYBC "}, {1, 80, " "}}, .row = 1, .col = 3},
      {.name = "insert mode survives ANSI and the character repeat",
       .bytes = "AB\r" + B({22, 9}) + ESC + "[31m" + B({25, '-', 2}) + "\r" + "X",
       .cells = {{1, 1, "X-- "}}, .row = 1, .col = 2},
      {.name = "an unknown command byte is shown", .bytes = B({22, 'A'}),
       .cells = {{1, 1, "A "}}, .row = 1, .col = 2},
      {.name = "22 after 22 starts a new command", .bytes = B({22, 22, 1, 31}),
       .cells = {{1, 1, " "}}, .attr = 31},
      {.name = "off: 22,1,14 shows the glyphs of 1 and 14", .bytes = B({22, 1, 14}),
       .cells = {{1, 1, B({1, 14}), 7}, {1, 3, " "}}, .row = 1, .col = 3, .attr = 7,
       .avatar = false},
      {.name = "off: 25 is dropped too", .bytes = B({25, 'A', 3}),
       .cells = {{1, 1, B({'A', 3, ' '})}}, .row = 1, .col = 3, .avatar = false},
  });
  // clang-format on
}

// A character repeat is 25, byte, count; a pattern repeat is 22, 25, length, pattern, count. 200
// dashes fill two rows and 40 columns of a third, so the cursor stops at column 41. The pattern
// "1m", ESC, "[3" played twice first draws "1m"; its open ESC[3 then meets the second "1m" and
// makes ESC[31m, attribute 4. The ESC[3 left at the end is dropped with the pattern.
TEST(LocalScreenAvatar, Repeats) {
  // clang-format off
  run_cases({
      {.name = "25,45,200 wraps over rows",
       .bytes = B({25, 45, 200}),
       .cells = {{1, 1, std::string(80, '-')}, {2, 1, std::string(80, '-')},
                 {3, 1, std::string(40, '-') + " "}},
       .row = 3, .col = 41},
      {.name = "25,45,200 on row 23 scrolls the window, never row 24",
       .bytes = B({25, 45, 200}),
       .cells = {{20, 1, "x"}, {21, 1, std::string(80, '-')}, {22, 1, std::string(80, '-')},
                 {23, 1, std::string(40, '-') + " "}, {24, 1, std::string(80, 'x')}},
       .row = 23, .col = 41, .start_row = 23, .prefill = true},
      {.name = "a count of 0 writes nothing", .bytes = B({25, 'A', 0}) + "B",
       .cells = {{1, 1, "B "}}, .row = 1, .col = 2},
      {.name = "the repeated byte is a glyph even if it is a control", .bytes = B({25, 10, 3}),
       .cells = {{1, 1, B({10, 10, 10, ' '})}}, .row = 1, .col = 4},
      {.name = "22,25,2,65,66,3", .bytes = B({22, 25, 2, 65, 66, 3}),
       .cells = {{1, 1, "ABABAB "}}, .row = 1, .col = 7},
      {.name = "a pattern carries commands",
       .bytes = B({22, 25, 6}) + ESC + "[31mX" + B({2}),
       .cells = {{1, 1, "XX", 4}, {1, 3, " "}}, .attr = 4},
      {.name = "a sequence may run across repetitions",
       .bytes = B({22, 25, 5, '1', 'm', 27, '[', '3', 2}),
       .cells = {{1, 1, "1m ", 7}}, .attr = 4},
      {.name = "a nested repeat is expanded once",
       .bytes = B({22, 25, 6, 22, 25, 1, 'A', 3, 'B', 2}),
       .cells = {{1, 1, "AAABAAAB "}}, .row = 1, .col = 9},
      {.name = "a length of 0 still takes its count byte", .bytes = B({22, 25, 0, 5}) + "Z",
       .cells = {{1, 1, "Z "}}, .row = 1, .col = 2},
      {.name = "a sequence left open by the pattern ends with it",
       .bytes = B({22, 25, 2, 27, '[', 1}) + "5H",
       .cells = {{1, 1, "5H"}}, .row = 1, .col = 3},
  });
  // clang-format on
}

// Every script gives the same result whether it comes in one text or is cut
// anywhere into two.
TEST(LocalScreen, SequencesContinueAcrossTexts) {
  // clang-format off
  const std::vector<std::string> scripts = {
      ESC + "[1;33;44mA" + ESC + "[10;5HB",
      ESC + "[MF music" + "\x0e" + "C",
      B({22, 8, 5, 10, 22, 1, 31}) + "D",
      B({22, 25, 2, 65, 66, 3, 25, '-', 5}),
      B({22, 25, 6, 22, 25, 1, 'A', 3, 'B', 2, 22, 13, 0x1E, '#', 1, 2}),
      // Plain text taken in runs: a run wrapping at the right edge of the
      // last row scrolls the window, line ends in the middle of runs,
      // colours and moves right between glyphs, one given up past 199.
      ESC + "[22;76HABCDEFGHIJ\r\nKL" + ESC + "[0;1;31mM" + ESC + "[3CN" + ESC + "[C" +
          ESC + "[0CO" + ESC + "[;;44mP" + ESC + "[m\r\n\r\nQ" + ESC + "[2000mR",
      ESC + "[23;1H" + std::string(85, 'w') + ESC + "[5;10r" + ESC + "[1;2;3;4;5;6;7;8;9;10;11;31mS",
      // The short colour forms taken whole (one or two digits), next to the
      // forms that only look like them.
      ESC + "[1;31;44mA" + ESC + "[7mB" + ESC + "[37mC" + ESC + "[5;40mD" + ESC + "[47;7mE" +
          ESC + "[9mF" + ESC + "[99mG" + ESC + "[00mH" + ESC + "[2;30CI" + ESC + "[0;;CJ" +
          ESC + "[;1mK" + ESC + "[4" + ESC + "[7mL" + ESC + "[3mM" + ESC + "[10",
  };
  // clang-format on
  for (const std::string& script : scripts) {
    // The reference is drawn once per script; every cut is compared with it.
    TextScreen whole_screen;
    LocalScreen whole(whole_screen);
    whole.put_text(script);
    // Cuts run from 1 to size-1, so neither half is empty and every boundary between two bytes is
    // tried, also those inside a parameter or a repeat's pattern.
    for (size_t cut = 1; cut < script.size(); ++cut) {
      // The loop variable is a reference into the vector, so the difference of the addresses is
      // the script's index. A copy in the loop would break this.
      SCOPED_TRACE(testing::Message() << "script " << &script - &scripts[0] << " cut " << cut);
      TextScreen split_screen;
      // A new pair for each cut: the last script ends inside a sequence, at ESC[10, and a reused
      // LocalScreen would take the next run's first bytes as part of it.
      LocalScreen split(split_screen);
      split.put_text(script.substr(0, cut));
      split.put_text(script.substr(cut));
      EXPECT_EQ(split_screen.cells(), whole_screen.cells());
      EXPECT_EQ(split.cursor_row(), whole.cursor_row());
      EXPECT_EQ(split.cursor_col(), whole.cursor_col());
      EXPECT_EQ(split.current_attr(), whole.current_attr());
    }
  }
}

std::string read_screen_file(const std::filesystem::path& path);

// The same bytes in pieces of every size from 1 to 16 draw what they draw
// as one text: the pieces cut sequences at every point, long and short,
// known colours and new ones, and a cut sequence is held or fed to the
// states. A pattern repeat feeds its pattern in pieces of its own, which
// cut the sequences inside it.
TEST(LocalScreen, PiecesOfEverySizeDrawWhatOneTextDraws) {
  std::string awkward;
  for (const std::string& s : {
           ESC + "[0;1;33;44;5mA" + ESC + "[;;;;;;;;;;;;;;;;;;;;;;31mB" + ESC + "[1;31mC" + ESC +
               "[43;1;31mc" + ESC + "[1;2;3;4;5;6;7;8;9;10;11;32mc",
           ESC + "[250mD" + ESC + "[12;2000HE" + ESC + "[5;10HF" + ESC + "[MF music" + "\x0e",
           ESC + "x" + ESC + ESC + "[32mG" + ESC + "[3CH" + ESC + "[0;;CI" + ESC + "[2;30CJ",
           B({22, 9}) + "ins" + ESC + "[35mK" + B({22, 1, 0x1F}) + "L" + B({25, '=', 9}),
           ESC + "[7mM" + ESC + "[7mN" + ESC + "[s" + ESC + "[20;70H" + std::string(30, 'w') + ESC +
               "[u" + ESC + "[K\r\n",
       })
    awkward += s + s;  // the second time as colours met before
  const std::string art =
      read_screen_file(std::filesystem::path(QW_ANSI_CORPUS) / "e37e064f-om-ansilove.ans");
  const std::string pattern = "ab" + ESC + "[1;31mcd" + ESC + "[0me" + ESC + "[44;37mf";
  for (const std::string& text :
       {awkward, art + awkward + art,
        B({22, 25, static_cast<int>(pattern.size())}) + pattern + B({40}) + "Z"}) {
    TextScreen whole_screen;
    LocalScreen whole(whole_screen);
    whole.put_text(text);
    // Each size from every first cut, so that the cuts fall everywhere.
    for (size_t piece = 1; piece <= 16; ++piece) {
      for (size_t first = 1; first <= piece; ++first) {
        SCOPED_TRACE(testing::Message() << text.size() << " bytes in pieces of " << piece
                                        << " after one of " << first);
        TextScreen split_screen;
        LocalScreen split(split_screen);
        split.put_text(text.substr(0, first));
        for (size_t at = first; at < text.size(); at += piece)
          split.put_text(text.substr(at, piece));
        EXPECT_EQ(split_screen.cells(), whole_screen.cells());
        EXPECT_EQ(split.cursor_row(), whole.cursor_row());
        EXPECT_EQ(split.cursor_col(), whole.cursor_col());
        EXPECT_EQ(split.current_attr(), whole.current_attr());
      }
    }
  }
  // The pattern repeat draws what the pattern written out 40 times draws.
  std::string written_out;
  for (int i = 0; i < 40; ++i) written_out += pattern;
  TextScreen repeated_screen, written_screen;
  LocalScreen repeated(repeated_screen), written(written_screen);
  repeated.put_text(B({22, 25, static_cast<int>(pattern.size())}) + pattern + B({40}));
  written.put_text(written_out);
  EXPECT_EQ(repeated_screen.cells(), written_screen.cells());
}

// What the door does between two texts comes before the rest of a sequence
// the first one cut, which acts on the attribute and cursor it then finds;
// init() drops the sequence.
TEST(LocalScreen, ACutSequenceEndsOnWhatTheDoorSetMeanwhile) {
  {
    TextScreen screen;
    LocalScreen local(screen);
    local.put_text(ESC + "[1;");
    local.set_current_attr(0x10);
    local.put_text("31mA");
    EXPECT_EQ(screen.at(1, 1), (Cell{'A', 0x1C}));
  }
  {
    TextScreen screen;
    LocalScreen local(screen);
    local.put_text(ESC + "[");
    local.set_cursor(5, 5);
    local.put_text("3CB");
    EXPECT_EQ(screen.at(5, 8).ch, 'B');
  }
  {
    TextScreen screen;
    LocalScreen local(screen);
    local.put_text("Q" + ESC + "[3");
    local.init();
    local.put_text("1mX");
    EXPECT_EQ(screen.at(1, 1), (Cell{'1', 7}));
    EXPECT_EQ(screen.at(1, 2), (Cell{'m', 7}));
    EXPECT_EQ(screen.at(1, 3), (Cell{'X', 7}));
  }
}

// A colour sequence or a move right met again is taken at one look and
// does what it did, and a swap of colours still swaps each time.
TEST(LocalScreen, AColourOrMoveMetAgainDoesWhatItDid) {
  TextScreen screen;
  LocalScreen local(screen);
  // Eight bytes and more from each ESC on, as a long screen has them.
  const auto twice = [](const std::string& sequence) {
    return sequence + "ABCDEFGH" + sequence + "ABCDEFGH";
  };
  local.put_text(twice(ESC + "[0;31m"));
  EXPECT_EQ(local.current_attr(), 4);
  local.put_text(twice(ESC + "[0;32m"));
  EXPECT_EQ(local.current_attr(), 2) << "0 resets, then green";
  EXPECT_EQ(screen.at(1, 25), (Cell{'A', 2}));
  local.put_text(twice(ESC + "[0;31m"));
  EXPECT_EQ(local.current_attr(), 4);
  local.put_text(twice(ESC + "[1;31m"));
  EXPECT_EQ(local.current_attr(), 12);
  local.put_text(ESC + "[7m" + "ABCDEFGH");
  EXPECT_EQ(local.current_attr(), 72);
  local.put_text(ESC + "[7m" + "ABCDEFGH");
  EXPECT_EQ(local.current_attr(), 12);
  // The same for sequences of more than eight bytes.
  local.put_text(twice(ESC + "[0;1;33;44m"));
  EXPECT_EQ(local.current_attr(), 0x1E);
  local.put_text(twice(ESC + "[1;5;5;7m"));
  EXPECT_EQ(local.current_attr(), 0x9E) << "swapped twice";
  local.put_text(ESC + "[1;5;5;7m" + "ABCDEFGH");
  EXPECT_EQ(local.current_attr(), 0xE9);

  // A move right first met where the window's edge stops it moves its full
  // count elsewhere, and one met in the open stops at the edge; in a
  // narrower window, at that window's edge. Each is met, then met again
  // with eight bytes and more from its ESC on.
  struct Move {
    std::string sequence;
    int from, to;  // columns
  };
  const Move moves[] = {
      {ESC + "[60C", 70, 80}, {ESC + "[60C", 1, 61}, {ESC + "[5C", 1, 6},
      {ESC + "[5C", 78, 80},  {ESC + "[0C", 3, 4},   {ESC + "[0C", 9, 10},
      {ESC + "[C", 3, 4},     {ESC + "[C", 9, 10},   {ESC + "[300C", 1, 80},
      {ESC + "[300C", 2, 80},
  };
  for (const Move& move : moves) {
    SCOPED_TRACE(move.sequence.substr(1) + " from column " + std::to_string(move.from));
    screen.wipe();
    local.set_cursor(10, move.from);
    local.put_text(move.sequence + "ABCDEFGH");
    EXPECT_EQ(screen.at(10, move.to).ch, 'A');
  }
  local.set_window(1, 1, 40, 23);
  local.set_cursor(10, 30);
  local.put_text(ESC + "[60CABCDEFGH");
  EXPECT_EQ(local.cursor_row(), 11) << "stopped at 40, then eight glyphs wrapped";
  EXPECT_EQ(screen.at(10, 40).ch, 'A');
  local.set_cursor(10, 1);
  local.put_text(ESC + "[45CABCDEFGH");
  local.set_window(1, 1, 80, 23);
  local.set_cursor(10, 1);
  local.put_text(ESC + "[45CABCDEFGH");
  EXPECT_EQ(screen.at(10, 46).ch, 'A') << "first met where the narrow window stopped it";
}

// 22, 25 around a pattern that is itself a repeat of a repeat of ... : as
// written each level multiplies by 255.
std::string nested_repeats(int levels, const std::string& innermost) {
  std::string s = innermost;
  // Each level adds four bytes: 22, 25, the length and the count. The length travels in one byte,
  // so the string being wrapped may not exceed 255 bytes. Starting from 5 bytes, four levels send
  // lengths 5, 9, 13 and 17 and give 21 bytes.
  for (int i = 0; i < levels; ++i) s = B({22, 25, static_cast<int>(s.size())}) + s + B({255});
  return s;
}

// Covers two ways in which a short script asks for enormous work: repeats nested too deep, and
// long character repeats inside a modest nesting. Without a bound the first would draw about 10^12
// characters and the second about 1.3 * 10^9, so the test would in practice never end.
TEST(LocalScreen, NestedRepeatsStayBounded) {
  {
    // Five repeats deep: 255^5 'A's if every level ran. The repeat inside the
    // outer pattern is expanded; the repeats that expansion produces are read
    // and dropped, so no 'A' is written and the following byte keeps its place.
    TextScreen screen;
    prefill(screen);
    LocalScreen local(screen);
    // The innermost string is a repeat already, so four levels around it make five.
    local.put_text(ESC + "[H" + nested_repeats(4, B({22, 25, 1, 'A', 255})) + "Z");
    EXPECT_EQ(count_cells(screen, 'A'), 0);
    EXPECT_EQ(screen.at(1, 1).ch, 'Z');
    EXPECT_EQ(local.cursor_row(), 1);
    // One column past the 'Z': the lengths and counts of the dropped repeats were consumed and not
    // drawn as glyphs.
    EXPECT_EQ(local.cursor_col(), 2);
  }
  {
    // Character repeats inside a nested pattern: 80 * 255^3 characters as
    // written, cut by the budget. The window fills, the status rows do not.
    TextScreen screen;
    prefill(screen);
    LocalScreen local(screen);
    std::string repeats;
    // 80 repeats of three bytes are 240 bytes, and the first wrapping makes 244, so both lengths
    // still fit the single length byte of nested_repeats.
    for (int i = 0; i < 80; ++i) repeats += B({25, 'A', 255});
    local.put_text(nested_repeats(2, repeats));
    // Only 22 full rows are asked for, because the budget may run out partway through row 23 or
    // just after a scroll has blanked it.
    EXPECT_GE(count_cells(screen, 'A'), 22 * 80);
    // Exactly the two status rows: no 'x' is left in the window, and none outside it was
    // overwritten.
    EXPECT_EQ(count_cells(screen, 'x'), 2 * 80);
    // After the budget has cut a repeat short, the next text must again be read from a clean
    // start, and its commands obeyed.
    local.put_text(ESC + "[HZ");
    EXPECT_EQ(screen.at(1, 1).ch, 'Z');
  }
}

// Binary mode keeps CR, LF and Ctrl-Z as they are in the file. Without a Ctrl-Z, find returns npos
// and substr gives the whole content. A file that cannot be opened gives an empty string, not an
// error.
std::string read_screen_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return data.substr(0, data.find('\x1a'));  // the SAUCE record follows Ctrl-Z
}

TEST(LocalScreen, RendersAnsiArt) {
  // The build must define this macro as the path of the directory with the art files. If the
  // directory is missing, directory_iterator throws and the test fails.
  const std::filesystem::path corpus = QW_ANSI_CORPUS;
  {
    TextScreen screen;
    LocalScreen local(screen);
    local.put_text(read_screen_file(corpus / "b2929d08-yop-ANSilove.ans"));
    // The parentheses around Cell{...} are needed: the preprocessor would otherwise split the
    // macro's argument at the comma inside the braces.
    EXPECT_EQ(screen.at(2, 17), (Cell{'_', 5}));
    EXPECT_EQ(screen.at(3, 41), (Cell{'A', 15}));
  }
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    SCOPED_TRACE(entry.path().filename().string());
    TextScreen screen;
    prefill(screen);
    LocalScreen local(screen);
    const std::string art = read_screen_file(entry.path());
    local.put_text(art);
    // Whatever a file contains, its scrolling and cursor moves must stay in the window, so both
    // status rows keep the prefilled cells.
    for (int col = 1; col <= TextScreen::kCols; ++col) {
      EXPECT_EQ(screen.at(24, col), (Cell{'x', 7}));
      EXPECT_EQ(screen.at(25, col), (Cell{'x', 7}));
    }
    // Byte by byte, without the runs put_text takes in one go.
    TextScreen byte_screen;
    // Prefilled like the first screen, since the comparison covers all cells, also those the art
    // never touches.
    prefill(byte_screen);
    LocalScreen byte_local(byte_screen);
    for (char b : art) byte_local.put_char(static_cast<uint8_t>(b));
    EXPECT_EQ(byte_screen.cells(), screen.cells());
    EXPECT_EQ(byte_local.current_attr(), local.current_attr());
    ++files;
  }
  // Keeps an empty directory from passing without a single file having been drawn.
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace qw
