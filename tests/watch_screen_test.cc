// The watcher's rebuilt screen and plain text: what the door's renderer
// writes comes back as the same cells, and nothing else a peer sends ever
// reaches the sysop's terminal.
#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"
#include "platform/posix/posix_console.h"
#include "platform/watch_screen.h"
#include "startup/watch_words.h"
#include "watch_output_check.h"

namespace qw {
namespace {

using testing::foreign_bytes;
using watch::WatchedScreen;

std::string row_text(const TextScreen& s, int row) {
  std::string text;
  for (int col = 1; col <= TextScreen::kCols; ++col) text += static_cast<char>(s.at(row, col).ch);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// A blank shows the same whether its byte is 0x00 or 0x20.
bool same_cells(const TextScreen& a, const TextScreen& b) {
  for (int row = 1; row <= TextScreen::kRows; ++row)
    for (int col = 1; col <= TextScreen::kCols; ++col) {
      Cell x = a.at(row, col), y = b.at(row, col);
      if (x.ch == 0) x.ch = ' ';
      if (y.ch == 0) y.ch = ' ';
      if (x != y) return false;
    }
  return a.cursor_row() == b.cursor_row() && a.cursor_col() == b.cursor_col();
}

TEST(WatchedScreen, ReadsBackEveryCellTheRendererWrites) {
  // Every character byte and every attribute, then a change of a few cells.
  TextScreen door;
  for (int i = 0; i < TextScreen::kRows * TextScreen::kCols; ++i)
    door.put(i / TextScreen::kCols + 1, i % TextScreen::kCols + 1, static_cast<uint8_t>(i * 7),
             static_cast<uint8_t>(i));
  door.set_cursor(12, 80);
  WatchedScreen watched;
  watched.feed(std::string("\x1b[0m\x1b[2J") + render_frame(TextScreen(), door, true));
  EXPECT_TRUE(same_cells(watched.screen(), door));

  TextScreen next = door;
  next.put(1, 1, 'X', 0x1F);
  next.put(25, 80, 0xDB, 0x8C);
  next.put(9, 40, 0x1B, 0x07);  // the arrow glyph, not an escape
  next.set_cursor(3, 5);
  const std::string change = render_frame(door, next, false);
  // Cut anywhere, the change reads the same.
  for (size_t piece : {size_t{1}, size_t{3}, change.size()}) {
    WatchedScreen copy = watched;
    for (size_t at = 0; at < change.size(); at += piece)
      copy.feed(std::string_view(change).substr(at, piece));
    EXPECT_TRUE(same_cells(copy.screen(), next)) << "pieces of " << piece;
  }
}

// What a hostile door could send in its screen messages: each is consumed,
// the text around it still drawn, and the watcher's output holds only its
// own renderer's bytes.
TEST(WatchedScreen, NothingButCellsComesOfWhatThePeerSends) {
  const struct {
    const char* what;
    std::string bytes;
    std::string never;  // what must not reach the terminal
  } cases[] = {
      {"OSC 0, a window title", "\x1b]0;owned\x07", "\x1b]"},
      {"OSC 52, a clipboard write", "\x1b]52;c;ZWNobyBoaQ==\x1b\\", "\x1b]52"},
      {"a status query the terminal would answer", "\x1b[6n", "\x1b[6n"},
      {"C1 CSI in UTF-8", "\xc2\x9b" "6n", "\xc2\x9b"},
      {"C1 OSC in UTF-8", "\xc2\x9d" "0;x\xc2\x9c", "\xc2\x9d"},
      {"a raw C1 byte", "\x9b" "2J", "\x9b"},
      {"a private mode", "\x1b[?1049l\x1b[?25l", "\x1b[?"},
      {"a full reset", "\x1b" "c", "\x1b" "c"},
      {"a device-attributes query", "\x1b[>c\x1b[c", "c"},
      {"a DCS string", "\x1bP+q544e\x1b\\", "\x1bP"},
      {"C0 controls", "\x07\x08\r\n\x0e", "\r"},
      {"an overflowing SGR", "\x1b[0;99999999999;38;5;196m", "196"},
      {"an unfinished title", "\x1b]2;unfinished", "unfinished"},
  };
  for (const auto& c : cases) {
    WatchedScreen watched;
    watched.feed("\x1b[1;1H\x1b[0;37;40mA");
    watched.feed(c.bytes);
    watched.feed("\x1b[1;3HB");
    const std::string out = console_frame(TextScreen(), watched.screen(), Redraw::all, {25, 80});
    EXPECT_EQ(foreign_bytes(out), "") << c.what;
    EXPECT_EQ(out.find(c.never), std::string::npos) << c.what;
    EXPECT_EQ(row_text(watched.screen(), 1).substr(0, 1), "A") << c.what;
    EXPECT_EQ(watched.screen().at(1, 3).ch, 'B') << c.what;
  }
}

// On a terminal shrunk below 80x25 the watcher's own renderer clips the
// screen and says so on the row below.
TEST(WatchedScreen, ASmallTerminalIsClippedWithTheNotice) {
  WatchedScreen watched;
  watched.feed("\x1b[1;1HTop\x1b[25;70HBottom right");
  const std::string out = console_frame(TextScreen(), watched.screen(), Redraw::fresh, {20, 60});
  EXPECT_EQ(foreign_bytes(out), "");
  EXPECT_NE(out.find("Terminal too small (60x20)"), std::string::npos) << out;
  EXPECT_EQ(out.find("Bottom"), std::string::npos) << "nothing past the edge";
}

TEST(PlainText, KeepsGlyphsAndNothingThatActs) {
  const struct {
    std::string in;
    size_t columns;
    std::string out;
  } cases[] = {
      {"Caller One", 0, "Caller One"},
      {"Caller \xC3\xA9", 0, "Caller \xC3\xA9"},   // a CP437 letter
      {"\xE2\x95\x90\xE2\x96\x88", 0, "\xE2\x95\x90\xE2\x96\x88"},  // box and block
      {"\x1b]0;x\x07", 0, "?]0;x?"},
      {"a\xc2\x9b" "2Jb", 0, "a?2Jb"},              // C1 CSI
      {"a\x9b" "b", 0, "a?b"},                       // a bare C1 byte
      {"\xE2\x80\xAEreversed", 0, "?reversed"},     // no cell shows it
      {"\xC0\xAF\xE0\x80\xAF", 0, "???"},            // overlong
      {"cut \xE2\x95", 0, "cut ?"},
      {"tab\there", 0, "tab?here"},
      {"long name", 4, "long"},
      {"\xC3\xA9", 3, "\xC3\xA9  "},                 // padded by columns, not bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(watch::plain_text(c.in, c.columns), c.out) << c.in;
    EXPECT_EQ(foreign_bytes(watch::plain_text(c.in, c.columns)), "") << c.in;
  }
}

TEST(PlainText, AListingRowKeepsItsColumns) {
  const std::string row =
      node_row({12, "Ev\x1b[2Jil \xC3\xA9\xc2\x9b", 30, "menu\x1b]52;c;eA==\x07", 5});
  EXPECT_EQ(row, "  12  Ev?[2Jil \xC3\xA9?                 30 min  menu?]52;c;eA==?      5 s\n");
  EXPECT_EQ(foreign_bytes(row.substr(0, row.size() - 1)), "");
}

}  // namespace
}  // namespace qw
