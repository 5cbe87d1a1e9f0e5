#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <random>
#include <string>

#include "platform/cp437.h"
#include "platform/posix/posix_console.h"
#include "platform/posix/posix_terminal.h"
#include "test_pty.h"

namespace qw {
namespace {

TEST(Cp437, GlyphsOfTheCodePage) {
  // clang-format off
  const std::map<int, std::string> glyphs = {
      {0x00, " "},  {0x01, "☺"}, {0x02, "☻"}, {0x0A, "◙"}, {0x1B, "←"}, {0x1F, "▼"},
      {0x20, " "},  {0x41, "A"}, {0x7E, "~"}, {0x7F, "⌂"}, {0x80, "Ç"}, {0x9E, "₧"},
      {0xB0, "░"},  {0xB3, "│"}, {0xC5, "┼"}, {0xDB, "█"}, {0xE1, "ß"}, {0xE6, "µ"},
      {0xF9, "∙"},  {0xFA, "·"}, {0xFE, "■"}, {0xFF, "\u00A0"},
  };
  // clang-format on
  for (auto [ch, utf8] : glyphs) EXPECT_EQ(cp437_utf8(static_cast<uint8_t>(ch)), utf8) << ch;
}

TEST(Cp437, UpperHalfMapsBackOneToOne) {
  for (int ch = 0x80; ch <= 0xFF; ++ch) {
    // Decode the glyph's UTF-8 by hand, so the check does not lean on the
    // table's own encoder for both directions.
    const std::string_view u = cp437_utf8(static_cast<uint8_t>(ch));
    ASSERT_GE(u.size(), 2u) << ch;
    char32_t cp = static_cast<uint8_t>(u[0]) & (u.size() == 2 ? 0x1F : 0x0F);
    for (size_t i = 1; i < u.size(); ++i) cp = (cp << 6) | (static_cast<uint8_t>(u[i]) & 0x3F);
    EXPECT_EQ(cp437_from_unicode(cp), ch) << ch;
  }
  EXPECT_EQ(cp437_from_unicode(U'A'), std::nullopt);  // ASCII is not looked up
  EXPECT_EQ(cp437_from_unicode(U'\u263A'), std::nullopt);
  EXPECT_EQ(cp437_from_unicode(U'\u20AC'), std::nullopt);
}

TEST(SgrForAttr, PcColoursInAnsiOrder) {
  // clang-format off
  const std::map<int, std::string> sgr = {
      {0x07, "\x1b[0;37;40m"},  // grey on black
      {0x00, "\x1b[0;30;40m"},
      {0x1E, "\x1b[0;93;44m"},  // yellow on blue
      {0x4F, "\x1b[0;97;41m"},  // white on red
      {0x71, "\x1b[0;34;47m"},  // blue on grey
      {0x36, "\x1b[0;33;46m"},  // brown on cyan
      {0x2A, "\x1b[0;92;42m"},
      {0x5D, "\x1b[0;95;45m"},
      {0x8C, "\x1b[0;5;91;40m"},  // blinking bright red
      {0xF0, "\x1b[0;5;30;47m"},
  };
  // clang-format on
  for (auto [attr, expected] : sgr)
    EXPECT_EQ(sgr_for_attr(static_cast<uint8_t>(attr)), expected) << attr;
}

// Without colour a cell keeps what a monochrome screen can show of it:
// brightness, blink, a lit background as reverse video, and nothing where
// the colour hid the glyph.
TEST(Monochrome, CellsAndTheirSgr) {
  // clang-format off
  const struct {
    uint8_t attr;
    uint8_t mono_attr;
    bool glyph_shown;
    std::string sgr;
  } cases[] = {
      {0x07, 0x07, true,  "\x1b[0m"},      // grey on black
      {0x0C, 0x0F, true,  "\x1b[0;1m"},    // light red: bright
      {0x08, 0x0F, true,  "\x1b[0;1m"},    // dark grey is still seen
      {0x02, 0x07, true,  "\x1b[0m"},
      {0x00, 0x07, false, "\x1b[0m"},      // black on black: hidden input
      {0x1B, 0x78, true,  "\x1b[0;1;7m"},  // the status rows: light cyan on blue
      {0x70, 0x70, true,  "\x1b[0;7m"},    // black on grey
      {0x77, 0x70, false, "\x1b[0;7m"},    // a bar of grey
      {0x8C, 0x8F, true,  "\x1b[0;1;5m"},  // blinking bright red
      {0xF1, 0xF0, true,  "\x1b[0;5;7m"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.attr));
    const Cell mono = monochrome_cell({'A', c.attr});
    EXPECT_EQ(mono.attr, c.mono_attr);
    EXPECT_EQ(mono.ch, c.glyph_shown ? 'A' : ' ');
    EXPECT_EQ(sgr_for_attr(c.attr, Palette::monochrome), c.sgr);
    EXPECT_EQ(monochrome_cell(mono), mono) << "a monochrome cell stays as it is";
  }
}

TEST(Monochrome, AFrameNamesNoColourAndDiffsAsMonochromeCells) {
  TextScreen prev;
  TextScreen next;
  next.put(1, 1, 'R', 0x0C);
  next.put(1, 2, 'G', 0x0A);  // the same monochrome cell: no new SGR
  next.put(2, 1, 'S', 0x1B);
  next.put(3, 1, 'h', 0x00);
  next.set_cursor(3, 2);
  EXPECT_EQ(render_frame(prev, next, false, 25, 80, Palette::monochrome),
            "\x1b[0;1mRG\x1b[2;1H\x1b[0;1;7mS\x1b[3;1H\x1b[0m ");
  const std::string small = console_frame(prev, next, Redraw::all, {20, 60}, Palette::monochrome);
  EXPECT_NE(small.find("\x1b[20;1H\x1b[0;1;7mTerminal too small"), std::string::npos) << small;
}

TEST(RenderFrame, FullFrameDrawsEveryCellRowByRow) {
  TextScreen next;
  next.put(1, 1, 0xDB, 0x0C);
  next.set_cursor(25, 80);
  std::string expected = "\x1b[1;1H\x1b[0;91;40m\xE2\x96\x88\x1b[0;37;40m" + std::string(79, ' ');
  for (int row = 2; row <= 25; ++row)
    expected += "\x1b[" + std::to_string(row) + ";1H" + std::string(80, ' ');
  expected += "\x1b[25;80H";
  EXPECT_EQ(render_frame(TextScreen{}, next, true), expected);
}

TEST(RenderFrame, ChangedCellsOnly) {
  struct Case {
    const char* name;
    void (*change)(TextScreen&);
    std::string bytes;
  };
  // clang-format off
  const Case cases[] = {
      {"nothing", [](TextScreen&) {}, ""},
      {"cursor only", [](TextScreen& s) { s.set_cursor(5, 7); }, "\x1b[5;7H"},
      {"one cell, cursor back home",
       [](TextScreen& s) { s.put(12, 40, 'A', 0x1E); },
       "\x1b[12;40H\x1b[0;93;44mA\x1b[1;1H"},
      {"one cell, cursor after it",
       [](TextScreen& s) {
         s.put(12, 40, 'A', 0x1E);
         s.set_cursor(12, 41);
       },
       "\x1b[12;40H\x1b[0;93;44mA"},
      {"short gap redrawn, long gap skipped, new row, new attribute",
       [](TextScreen& s) {
         s.put(3, 10, 'X', 7);
         s.put(3, 12, 'Y', 7);
         s.put(3, 20, 'Z', 7);
         s.put(4, 1, 'Q', 0x1F);
         s.set_cursor(4, 2);
       },
       "\x1b[3;10H\x1b[0;37;40mX Y\x1b[7CZ\x1b[4;1H\x1b[0;97;44mQ"},
      {"gap in another attribute is skipped",
       [](TextScreen& s) {
         s.put(1, 1, 'a', 0x1F);  // the cursor is at 1,1: no move needed
         s.put(1, 2, 'b', 0x1F);
         s.set_cursor(1, 4);  // past the grey 'x' at 1,3
       },
       "\x1b[0;97;44mab\x1b[C"},
      {"last column leaves the cursor's place unknown",
       [](TextScreen& s) {
         s.put(2, 80, 'E', 7);
         s.put(3, 1, 'F', 7);
         s.set_cursor(3, 2);
       },
       "\x1b[2;80H\x1b[0;37;40mE\x1b[3;1HF"},
      {"cursor outside the grid is clamped",
       [](TextScreen& s) { s.set_cursor(0, 99); },
       "\x1b[79C"},  // 1,80 from 1,1
      {"glyphs as UTF-8",
       [](TextScreen& s) {
         s.put(1, 1, 0x01, 7);
         s.put(1, 2, 0xB3, 7);
         s.put(1, 3, 0x00, 7);
         s.set_cursor(1, 4);
       },
       "\x1b[0;37;40m☺│ "},
  };
  // clang-format on
  for (const Case& c : cases) {
    TextScreen prev;
    prev.put(1, 3, 'x', 7);  // so that NUL at 1,3 is a change
    TextScreen next = prev;
    c.change(next);
    EXPECT_EQ(render_frame(prev, next, false), c.bytes) << c.name;
  }
}

// Plays rendered bytes on a model of the terminal (CUP, CUF, clear, the
// renderer's SGR form, UTF-8 glyphs, no autowrap) to check that any diff,
// not only the hand-written ones, leaves the terminal showing exactly the
// new screen. A terminal of fewer rows or columns clamps the cursor as a
// real one does, so a frame too big for it shows as cells drawn over.
class ModelTerminal {
 public:
  explicit ModelTerminal(const TextScreen& shown, int rows = 25, int cols = 80)
      : screen_(shown), rows_(std::min(rows, 25)), cols_(std::min(cols, 80)) {
    row_ = shown.cursor_row();
    col_ = shown.cursor_col();
    for (int ch = 0; ch < 256; ++ch)
      glyph_to_byte_[std::string(cp437_utf8(static_cast<uint8_t>(ch)))] = ch;
    glyph_to_byte_[" "] = ' ';
  }

  ::testing::AssertionResult play(const std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      if (bytes[i] == '\x1b') {
        if (i + 1 >= bytes.size() || bytes[i + 1] != '[') return fail("bare ESC", i);
        size_t j = i + 2;
        while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) ++j;
        if (j >= bytes.size()) return fail("unfinished sequence", i);
        const std::string params = bytes.substr(i + 2, j - i - 2);
        switch (bytes[j]) {
          case 'H':
            if (std::sscanf(params.c_str(), "%d;%d", &row_, &col_) != 2) return fail("CUP", i);
            row_ = std::clamp(row_, 1, rows_);
            col_ = std::clamp(col_, 1, cols_);
            break;
          case 'C': col_ = std::min(cols_, col_ + (params.empty() ? 1 : std::stoi(params))); break;
          case 'J':
            if (params != "2") return fail("partial clear", i);
            screen_.blank(1, 1, 25, 80, 7);
            break;
          case 'm': {
            if (params == "0") {
              attr_ = 7;
              break;
            }
            int blink = 0, fg = 0, bg = 0;
            if (std::sscanf(params.c_str(), "0;5;%d;%d", &fg, &bg) == 2)
              blink = 0x80;
            else if (std::sscanf(params.c_str(), "0;%d;%d", &fg, &bg) != 2)
              return fail("SGR", i);
            static constexpr int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
            const int bright = fg >= 90 ? 8 : 0;
            attr_ = blink | (kPc[bg - 40] << 4) | bright | kPc[fg - (bright ? 90 : 30)];
            break;
          }
          default: return fail("unexpected final byte", j);
        }
        i = j + 1;
        continue;
      }
      const size_t len = (static_cast<uint8_t>(bytes[i]) < 0x80)   ? 1
                         : (static_cast<uint8_t>(bytes[i]) < 0xE0) ? 2
                                                                   : 3;
      auto it = glyph_to_byte_.find(bytes.substr(i, len));
      if (it == glyph_to_byte_.end()) return fail("not a CP437 glyph", i);
      if (attr_ < 0) return fail("glyph before any SGR", i);
      screen_.put(row_, col_, static_cast<uint8_t>(it->second), static_cast<uint8_t>(attr_));
      if (col_ < cols_) ++col_;
      i += len;
    }
    return ::testing::AssertionSuccess();
  }

  // NUL shows as a blank, so compare what is visible: the cells of rows
  // 1..rows and columns 1..cols, and the cursor brought into them.
  ::testing::AssertionResult shows(const TextScreen& expected, int rows = 25, int cols = 80) const {
    for (int r = 1; r <= rows; ++r)
      for (int c = 1; c <= cols; ++c) {
        Cell want = expected.at(r, c);
        if (want.ch == 0) want.ch = ' ';
        Cell got = screen_.at(r, c);
        if (got.ch == 0) got.ch = ' ';
        if (!(got == want))
          return ::testing::AssertionFailure()
                 << "cell " << r << "," << c << " is " << int(got.ch) << "/" << int(got.attr)
                 << ", want " << int(want.ch) << "/" << int(want.attr);
      }
    if (row_ != std::clamp(expected.cursor_row(), 1, rows) ||
        col_ != std::clamp(expected.cursor_col(), 1, cols))
      return ::testing::AssertionFailure() << "cursor at " << row_ << "," << col_;
    return ::testing::AssertionSuccess();
  }

  std::string row_text(int row) const {
    std::string text;
    for (int c = 1; c <= cols_; ++c) text += static_cast<char>(screen_.at(row, c).ch);
    return text;
  }

 private:
  ::testing::AssertionResult fail(const char* what, size_t at) {
    return ::testing::AssertionFailure() << what << " at byte " << at;
  }
  TextScreen screen_;
  int rows_, cols_;
  int row_, col_;
  int attr_ = -1;  // a frame never relies on the attribute left by another
  std::map<std::string, int> glyph_to_byte_;
};

TEST(RenderFrame, AnyDiffLeavesTheTerminalShowingTheNewScreen) {
  std::mt19937 rng(1994);
  TextScreen shown;
  for (int frame = 0; frame < 200; ++frame) {
    TextScreen next = shown;
    // From a single cell to a full repaint, in runs and scattered, with a few
    // attributes so both gap strategies are taken.
    const int changes = frame % 10 == 0 ? 2000 : static_cast<int>(rng() % 40);
    for (int i = 0; i < changes; ++i) {
      const int row = 1 + static_cast<int>(rng() % 25);
      const int col = 1 + static_cast<int>(rng() % 80);
      const uint8_t attr = (rng() % 3 == 0) ? static_cast<uint8_t>(rng()) : 7;
      next.put(row, col, static_cast<uint8_t>(rng() % 4 == 0 ? rng() : 'a' + rng() % 26), attr);
    }
    next.set_cursor(1 + static_cast<int>(rng() % 25), 1 + static_cast<int>(rng() % 80));
    const bool full = frame % 17 == 0;
    TextScreen garbage;
    garbage.blank(1, 1, 25, 80, 0x42);
    ModelTerminal terminal(full ? garbage : shown);
    ASSERT_TRUE(terminal.play(render_frame(shown, next, full))) << "frame " << frame;
    ASSERT_TRUE(terminal.shows(next)) << "frame " << frame;
    shown = next;
  }
}

// A screen with something different in every cell, status rows included.
TextScreen busy_screen() {
  TextScreen s;
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      s.put(r, c, static_cast<uint8_t>('A' + (r + c) % 26), r >= 24 ? 0x1B : 7);
  s.set_cursor(25, 80);
  return s;
}

TEST(ConsoleFrame, ATerminalTooSmallIsToldSoAndNeverDrawnOver) {
  // clang-format off
  const struct {
    int rows, cols;
    const char* notice;  // nullptr: it fits
  } sizes[] = {
      {25, 80, nullptr},
      {50, 132, nullptr},
      {0, 0, nullptr},  // unknown size
      {20, 60, "Terminal too small (60x20): the door needs 80x25"},
      {24, 80, "Terminal too small (80x24): the door needs 80x25"},
      {25, 79, "Terminal too small (79x25): the door needs 80x25"},
      {1, 30, "Terminal too small (30x1): the"},
  };
  // clang-format on
  const TextScreen first = busy_screen();
  TextScreen second = first;
  second.put(1, 1, '*', 0x4F);
  second.put(25, 1, '*', 0x4F);
  second.set_cursor(2, 2);
  TextScreen garbage;
  garbage.blank(1, 1, 25, 80, 0x42);
  for (const auto& size : sizes) {
    const TerminalSize terminal{size.rows, size.cols};
    const int model_rows = size.rows == 0 ? 25 : size.rows;
    const int model_cols = size.cols == 0 ? 80 : size.cols;
    ModelTerminal model(garbage, model_rows, model_cols);
    // The screen's part that the terminal can show: all of it, or the
    // rows above the notice.
    const int rows = size.notice ? std::min(model_rows - 1, 25) : 25;
    const int cols = std::min(model_cols, 80);
    for (Redraw redraw : {Redraw::all, Redraw::fresh}) {
      ASSERT_TRUE(model.play(console_frame(garbage, first, redraw, terminal))) << size.cols;
      if (rows >= 1) EXPECT_TRUE(model.shows(first, rows, cols)) << size.cols << "x" << size.rows;
      if (size.notice)
        EXPECT_EQ(model.row_text(model_rows).rfind(size.notice, 0), 0u)
            << model.row_text(model_rows);
    }
    ASSERT_TRUE(model.play(console_frame(first, second, Redraw::changes, terminal)));
    if (rows >= 1) EXPECT_TRUE(model.shows(second, rows, cols)) << size.cols << "x" << size.rows;
    if (size.notice)
      EXPECT_EQ(model.row_text(model_rows).rfind(size.notice, 0), 0u) << "kept by diffs";
  }
}

TEST(ConsoleFrame, ATallNarrowTerminalShowsAllRowsAndTheNoticeBelow) {
  const std::string frame = console_frame(TextScreen{}, busy_screen(), Redraw::all, {40, 79});
  EXPECT_NE(frame.find("\x1b[26;1H" + sgr_for_attr(0x1B) + "Terminal too small (79x40)"),
            std::string::npos);
  EXPECT_NE(frame.find("\x1b[25;1H"), std::string::npos);
  EXPECT_EQ(frame.find("\x1b[27;"), std::string::npos);
}

TEST(ConsoleFrame, AFreshFrameClearsFirstOnlyWhenAsked) {
  const TextScreen screen = busy_screen();
  const TerminalSize big{25, 80};
  EXPECT_EQ(console_frame(TextScreen{}, screen, Redraw::all, big),
            render_frame(TextScreen{}, screen, true));
  EXPECT_EQ(console_frame(TextScreen{}, screen, Redraw::fresh, big),
            "\x1b[0m\x1b[2J" + render_frame(TextScreen{}, screen, true));
  EXPECT_EQ(console_frame(screen, screen, Redraw::changes, big), "");
}

TEST(PosixConsole, AResizeRedrawsEverythingAndASmallTerminalIsToldSo) {
  TestPty pty;
  ASSERT_GE(pty.master, 0);
  pty.resize(25, 80);
  auto terminal = PosixTerminal::open(pty.slave_name.c_str());
  ASSERT_NE(terminal, nullptr);
  pty.read_all();  // taking the terminal
  struct sigaction before {};
  sigaction(SIGWINCH, nullptr, &before);
  const TextScreen screen = busy_screen();
  {
    PosixConsole console(*terminal);
    console.present(screen);
    EXPECT_EQ(pty.read_all(), render_frame(TextScreen{}, screen, true));

    // The kernel signals the terminal's foreground process group, which a
    // test is not: it raises the signal itself.
    pty.resize(20, 60);
    raise(SIGWINCH);
    console.present(screen);
    const std::string small = pty.read_all();
    EXPECT_EQ(small, console_frame(screen, screen, Redraw::fresh, {20, 60}));
    EXPECT_NE(small.find("Terminal too small (60x20)"), std::string::npos);

    // Back to full size: the rows the small terminal lost, status rows
    // among them, are drawn again although the screen did not change.
    pty.resize(25, 80);
    raise(SIGWINCH);
    console.present(screen);
    EXPECT_EQ(pty.read_all(), "\x1b[0m\x1b[2J" + render_frame(TextScreen{}, screen, true));
    console.present(screen);
    EXPECT_EQ(pty.read_all(), "");
  }
  struct sigaction after {};
  sigaction(SIGWINCH, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler) << "the console gives SIGWINCH back";

  // A door started on a small terminal says so from its first frame.
  pty.resize(24, 80);
  PosixConsole console(*terminal);
  console.present(screen);
  EXPECT_NE(pty.read_all().find("Terminal too small (80x24)"), std::string::npos);
}

TEST(PosixConsole, AChangeOfPaletteDrawsEverythingAgainInIt) {
  TestPty pty;
  ASSERT_GE(pty.master, 0);
  pty.resize(25, 80);
  auto terminal = PosixTerminal::open(pty.slave_name.c_str());
  ASSERT_NE(terminal, nullptr);
  pty.read_all();
  const TextScreen screen = busy_screen();
  PosixConsole console(*terminal);
  console.set_palette(Palette::monochrome);
  console.present(screen);
  EXPECT_EQ(pty.read_all(), render_frame(TextScreen{}, screen, true, 25, 80, Palette::monochrome));
  console.set_palette(Palette::monochrome);
  console.present(screen);
  EXPECT_EQ(pty.read_all(), "");
  console.set_palette(Palette::colour);
  console.present(screen);
  EXPECT_EQ(pty.read_all(), render_frame(TextScreen{}, screen, true));
}

TEST(HeadlessConsole, KeepsTheScreenAndIsNoTerminal) {
  HeadlessConsole console;
  TextScreen s;
  s.put(2, 2, 'H', 0x1F);
  console.present(s);
  console.suspend();
  console.resume();
  EXPECT_FALSE(console.is_terminal());
  ASSERT_EQ(console.last(), &s);
  EXPECT_EQ(console.last()->at(2, 2), (Cell{'H', 0x1F}));
}

}  // namespace
}  // namespace qw
