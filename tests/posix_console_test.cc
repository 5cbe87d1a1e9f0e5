#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <random>
#include <string>

#include "platform/posix/cp437.h"
#include "platform/posix/posix_console.h"

namespace qw {
namespace {

TEST(Cp437, GlyphsOfTheCodePage) {
  const std::map<int, std::string> glyphs = {
      {0x00, " "},  {0x01, "☺"}, {0x02, "☻"}, {0x0A, "◙"}, {0x1B, "←"}, {0x1F, "▼"},
      {0x20, " "},  {0x41, "A"}, {0x7E, "~"}, {0x7F, "⌂"}, {0x80, "Ç"}, {0x9E, "₧"},
      {0xB0, "░"},  {0xB3, "│"}, {0xC5, "┼"}, {0xDB, "█"}, {0xE1, "ß"}, {0xE6, "µ"},
      {0xF9, "∙"},  {0xFA, "·"}, {0xFE, "■"}, {0xFF, "\u00A0"},
  };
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
  for (auto [attr, expected] : sgr) EXPECT_EQ(sgr_for_attr(static_cast<uint8_t>(attr)), expected) << attr;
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
  for (const Case& c : cases) {
    TextScreen prev;
    prev.put(1, 3, 'x', 7);  // so that NUL at 1,3 is a change
    TextScreen next = prev;
    c.change(next);
    EXPECT_EQ(render_frame(prev, next, false), c.bytes) << c.name;
  }
}

// Plays rendered bytes on a model of the terminal (CUP, CUF, the renderer's
// SGR form, UTF-8 glyphs, no autowrap) to check that any diff, not only the
// hand-written ones, leaves the terminal showing exactly the new screen.
class ModelTerminal {
 public:
  explicit ModelTerminal(const TextScreen& shown) : screen_(shown) {
    row_ = shown.cursor_row();
    col_ = shown.cursor_col();
    for (int ch = 0; ch < 256; ++ch) glyph_to_byte_[std::string(cp437_utf8(static_cast<uint8_t>(ch)))] = ch;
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
            break;
          case 'C':
            col_ = std::min(80, col_ + (params.empty() ? 1 : std::stoi(params)));
            break;
          case 'm': {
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
          default:
            return fail("unexpected final byte", j);
        }
        i = j + 1;
        continue;
      }
      const size_t len = (static_cast<uint8_t>(bytes[i]) < 0x80) ? 1 : (static_cast<uint8_t>(bytes[i]) < 0xE0) ? 2 : 3;
      auto it = glyph_to_byte_.find(bytes.substr(i, len));
      if (it == glyph_to_byte_.end()) return fail("not a CP437 glyph", i);
      if (attr_ < 0) return fail("glyph before any SGR", i);
      screen_.put(row_, col_, static_cast<uint8_t>(it->second), static_cast<uint8_t>(attr_));
      if (col_ < 80) ++col_;
      i += len;
    }
    return ::testing::AssertionSuccess();
  }

  // NUL shows as a blank, so compare what is visible.
  ::testing::AssertionResult shows(const TextScreen& expected) const {
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) {
        Cell want = expected.at(r, c);
        if (want.ch == 0) want.ch = ' ';
        Cell got = screen_.at(r, c);
        if (got.ch == 0) got.ch = ' ';
        if (!(got == want))
          return ::testing::AssertionFailure() << "cell " << r << "," << c << " is " << int(got.ch)
                                               << "/" << int(got.attr) << ", want " << int(want.ch)
                                               << "/" << int(want.attr);
      }
    if (row_ != expected.cursor_row() || col_ != expected.cursor_col())
      return ::testing::AssertionFailure() << "cursor at " << row_ << "," << col_;
    return ::testing::AssertionSuccess();
  }

 private:
  ::testing::AssertionResult fail(const char* what, size_t at) {
    return ::testing::AssertionFailure() << what << " at byte " << at;
  }
  TextScreen screen_;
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

TEST(HeadlessConsole, KeepsTheScreenAndIsNoTerminal) {
  HeadlessConsole console;
  TextScreen s;
  s.put(2, 2, 'H', 0x1F);
  console.present(s);
  console.suspend();
  console.resume();
  EXPECT_FALSE(console.is_terminal());
  EXPECT_EQ(console.last().at(2, 2), (Cell{'H', 0x1F}));
}

}  // namespace
}  // namespace qw
