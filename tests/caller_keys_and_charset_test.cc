// Today's callers on the fake platform: keys as real terminals send them
// reaching the editors, the character set chosen for the line, and what a
// UTF-8 caller is sent.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "startup/init_door_io.h"
#include "door/caller_charset.h"
#include "door/caller_line.h"
#include "door/door_session.h"
#include "door_fixture.h"
#include "terminal_model.h"
#include "platform/cp437.h"
#include "input/editors.h"
#include "input/keys.h"
#include "output/screen_control.h"
#include "output/send.h"
#include "input/chat.h"
#include "wall/wall_file.h"
#include "wall/wall_program.h"

namespace qw {
namespace {

const std::string ESC = "\x1b";

std::string typed_into_field(const std::string& typed, int16_t max = 56) {
  DoorFixture f;
  f.line().receive(typed + "\r");
  std::string result;
  input_line(f.door(), "", result, 0, 3, max);
  EXPECT_TRUE(f.line().incoming.empty());
  return result;
}

TEST(CallerKeysInTheLineEditor, EditAsTheCallerMeansThem) {
  struct Case {
    const char* name;
    std::string typed, result;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"del_erases", "abcX\x7f" "d", "abcd"},
      {"cursor_and_function_keys_type_nothing",
       "ab" + ESC + "[A" + ESC + "OB" + ESC + "[H" + ESC + "[2~" + ESC + "OP" + ESC + "[24~" + "c", "abc"},
      {"left_erases", "abc" + ESC + "[D" + ESC + "OD", "a"},
      {"delete_at_the_end_erases", "abc" + ESC + "[3~", "ab"},
      {"utf8_is_its_cp437_byte", "caf\xC3\xA9", "caf\x82"},
      {"utf8_without_cp437_refused", "a\xE2\x82\xAC" "b", "ab"},
      {"cp437_byte_as_typed", "caf\x82", "caf\x82"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(typed_into_field(c.typed), c.result);
  }
}

TEST(CallerKeysInTheLineEditor, FiftySixCharactersAreCountedAsCharacters) {
  std::string typed;
  for (int i = 0; i < 57; ++i) typed += "\xC3\xA9";  // 57 times e acute, 114 bytes
  EXPECT_EQ(typed_into_field(typed), std::string(56, '\x82'));
}

TEST(CallerKeysInTheLineEditor, ALoneEscapeStillClearsTheField) {
  DoorFixture f;
  f.line().receive("abc" + ESC);
  // The rest arrives only after the ESC has stood alone past its deadline.
  f.fake.waiter.on_tick = [&](uint32_t) {
    if (f.fake.waiter.waits == 3) f.line().receive("ok\r");
  };
  std::string result;
  input_line(f.door(), "", result, 0, 3, 56);
  EXPECT_EQ(result, "ok");
}

TEST(CallerKeysInTheLineEditor, TheLocalKeyboardsCursorKeysStillDoNothing) {
  DoorFixture f;
  f.fake.keyboard.type("ab");
  f.fake.keyboard.extended(scan::kLeft);
  f.fake.keyboard.extended(scan::kDel);
  f.fake.keyboard.type("\r");
  std::string result;
  input_line(f.door(), "", result, 0, 3, 56);
  EXPECT_EQ(result, "ab");
}

TEST(CallerKeys, AWholeSequenceIsOneKeyForTheMenu) {
  DoorFixture f;
  f.line().receive(ESC + "[A" + ESC + "[3~e");
  EXPECT_EQ(get_key(f.door()), kUpKey);
  EXPECT_EQ(get_key(f.door()), kDelKey);
  EXPECT_EQ(get_key(f.door()), "e");
}

TEST(CallerKeys, TheCallersDeleteErasesOnlyAtTheEndOfAMaskedField) {
  for (const auto& [typed, expected] :
       {std::pair<std::string, std::string>{"12" + ESC + "[3~" + "34\r", "12-34"},
        {"1234" + ESC + "[3~" + "5\r", "12-35"}}) {
    DoorFixture f;
    f.line().receive(typed);
    std::string result;
    edit_masked_field(f.door(), "99-99", result);
    EXPECT_EQ(result, expected);
  }
}

TEST(CallerKeys, TheTextBlockTakesDelAndLeftAsBackspace) {
  DoorFixture f;
  f.line().receive("abc\x7f" + ESC + "[D" + "x\r");
  std::vector<std::string> lines;
  enter_text_block(f.door(), lines, 1, 1, 20, 0);
  EXPECT_EQ(lines, std::vector<std::string>{"ax"});
}

// --- the character set ---------------------------------------------------

using Drawing = testing::TerminalModel::Drawing;

// A terminal that answers the cursor-position query at once: as told, or
// from where a model of a terminal drawing in `drawn_as` has its cursor.
struct AnsweringLine : FakeLine {
  std::string answer;
  std::optional<testing::TerminalModel> terminal;
  int queries = 0;
  void send(std::string_view bytes) override {
    FakeLine::send(bytes);
    if (bytes.find("\x1b[6n") == std::string_view::npos) {
      if (terminal) terminal->feed(bytes);
      return;
    }
    ++queries;
    if (!terminal) return receive(answer);
    terminal->feed(bytes);
    receive(terminal->take_answers());
  }
};

struct CharsetDoor {
  CharsetDoor(CharsetRequest request, std::string answer, std::string terminal = "1",
              std::optional<Drawing> drawn_as = std::nullopt) {
    auto owned = std::make_unique<AnsweringLine>();
    line = owned.get();
    line->answer = std::move(answer);
    if (drawn_as) line->terminal.emplace(*drawn_as);
    door = std::make_unique<Door>(fake.platform, std::move(owned));
    door->charset.request = request;
    door->charset.request_source = "QUIPWALL_CHARSET";
    DoorSession session = local_session();
    session.terminal_text = terminal;
    session.port_text = "1";
    session.minutes_text = "60";
    int16_t mode = 0, flow = 2, irq = 0;
    started_ms = fake.clock.milliseconds();
    init_door_io(*door, build_door_texts(session), default_door_settings(), mode, flow, irq);
  }
  Charset charset() const { return door->charset.charset; }

  FakePlatform fake;
  AnsweringLine* line = nullptr;
  std::unique_ptr<Door> door;
  int64_t started_ms = 0;
};

TEST(CallerCharset, AutoAsksTheTerminalAndTakesItsAnswer) {
  struct Case {
    const char* name;
    std::string answer;
    Charset charset;
    std::string how;
    // Three glyphs are asked about once more: CP437 or Latin-1.
    int queries = 1;
  };
  const std::vector<Case> cases = {
      {"one_column_is_utf8", ESC + "[1;2R", Charset::utf8, "auto: answered as UTF-8"},
      {"one_wide_character_is_utf8", ESC + "[1;3R", Charset::utf8, "auto: answered as UTF-8"},
      {"three_glyphs_are_cp437", ESC + "[1;4R", Charset::cp437, "auto: answered as CP437", 2},
      {"answer_behind_typed_keys", "x" + ESC + "[24;2R", Charset::utf8, "auto: answered as UTF-8"},
      {"no_answer_is_cp437", "", Charset::cp437, "auto: no answer within 300 ms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CharsetDoor d(CharsetRequest::automatic, c.answer);
    EXPECT_EQ(d.line->queries, c.queries);
    EXPECT_EQ(d.charset(), c.charset);
    EXPECT_EQ(d.door->charset.how, c.how);
    // What was waited for never reaches the program as keys.
    EXPECT_NE(read_raw_key(*d.door), "[");
  }
}

// The probe as real terminals draw it: a Latin-1 terminal draws nothing for
// a byte of 0x80-0x9F, so a first question holding one would look like a
// single character there, as it does in UTF-8; only the second, asked after
// three glyphs, holds one.
TEST(CallerCharset, TheProbeTellsUtf8FromCp437AndLatin1Terminals) {
  const struct {
    const char* name;
    Drawing drawing;
    Charset charset;
    int queries;
  } cases[] = {
      {"utf8", Drawing::utf8, Charset::utf8, 1},
      {"cp437", Drawing::cp437, Charset::cp437, 2},
      {"latin1", Drawing::latin1, Charset::latin1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CharsetDoor d(CharsetRequest::automatic, "", "1", c.drawing);
    EXPECT_EQ(d.line->queries, c.queries);
    EXPECT_EQ(d.charset(), c.charset) << d.door->charset.how;
    // Nothing was left drawn where the probe was.
    EXPECT_EQ(d.line->terminal->row(1).substr(0, 4), "    ");
  }
}

// A Latin-1 terminal takes a byte of 0x80-0x9F for a C1 control (CSI, DCS,
// OSC...), which may swallow what follows or act on it: nothing the door
// sends before it knows the set holds one but 0x80, the one C1 code with no
// function, and that only to a terminal that is not UTF-8.
TEST(CallerCharset, TheProbeSendsNoC1ByteButTheOneWithNoFunction) {
  for (const Drawing drawing : {Drawing::utf8, Drawing::cp437, Drawing::latin1}) {
    CharsetDoor d(CharsetRequest::automatic, "", "1", drawing);
    ASSERT_GE(d.line->queries, 1);
    for (unsigned char b : d.line->sent) {
      EXPECT_FALSE(b >= 0x81 && b <= 0x9F) << int(b);
      EXPECT_FALSE(b == 0x80 && drawing == Drawing::utf8);
    }
  }
}

// What a Latin-1 caller is sent: a line on the wall holding CP437's ¢ and ¥
// (0x9B and 0x9D, CSI and OSC to that terminal), as another caller may have
// typed them, must not retitle the window or run a command there. They go
// as Latin-1's ¢ and ¥; the rest as CP437 sends it.
TEST(CallerCharset, ALatin1CallerIsSentNoC1Control) {
  CharsetDoor d(CharsetRequest::automatic, "", "1", Drawing::latin1);
  ASSERT_EQ(d.charset(), Charset::latin1);
  d.line->sent.clear();
  comm_send(*d.door, "\x9d" "0;title\x9c \x9b" "2J \x82t\xe9 \x9e\xb3\x1b[0m");
  comm_flush(*d.door);
  EXPECT_EQ(d.line->sent, "\xa5" "0;title\xa3 \xa2" "2J \xe9t\xe9 ?\xb3\x1b[0m");
}

TEST(CallerCharset, NoAnswerIsGivenUpAfterTheTimeout) {
  CharsetDoor d(CharsetRequest::automatic, "");
  // The fake clock moves a tick (about 55 ms) a wait.
  EXPECT_GE(d.fake.clock.milliseconds() - d.started_ms, kCharsetAnswerMs);
  EXPECT_LE(d.fake.clock.milliseconds() - d.started_ms, kCharsetAnswerMs + 60);
}

TEST(CallerCharset, SetOrNotAskedTheTerminalIsLeftAlone) {
  struct Case {
    const char* name;
    CharsetRequest request;
    std::string terminal;
    Charset charset;
    int16_t mode;
  };
  const std::vector<Case> cases = {
      {"cp437_set", CharsetRequest::cp437, "1", Charset::cp437, terminal_ansi},
      {"utf8_set", CharsetRequest::utf8, "1", Charset::utf8, terminal_ansi},
      {"utf8_never_avatar", CharsetRequest::utf8, "2", Charset::utf8, terminal_ansi},
      {"utf8_plain_stays_plain", CharsetRequest::utf8, "0", Charset::utf8, terminal_plain},
      {"auto_avatar_is_cp437", CharsetRequest::automatic, "2", Charset::cp437, terminal_avatar},
      {"auto_plain_is_cp437", CharsetRequest::automatic, "0", Charset::cp437, terminal_plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CharsetDoor d(c.request, ESC + "[1;2R", c.terminal);
    EXPECT_EQ(d.line->queries, 0);
    EXPECT_EQ(d.charset(), c.charset);
    EXPECT_EQ(d.door->terminal_mode(), c.mode);
  }
}

TEST(CallerCharset, AUtf8CallerGetsGlyphsAndTheLocalScreenStaysCp437) {
  CharsetDoor d(CharsetRequest::automatic, ESC + "[1;2R");
  d.line->sent.clear();
  draw_box(*d.door, 23, 2, 57, 11, box_single, box_no_shadow);
  const std::string& sent = d.line->sent;
  EXPECT_NE(sent.find("\x1b[2;23H\xE2\x94\x8C\xE2\x94\x80"), std::string::npos) << sent;
  for (unsigned char c : {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9})
    EXPECT_EQ(sent.find(static_cast<char>(c)), std::string::npos) << "CP437 byte " << int(c);
  EXPECT_EQ(d.door->screen.at(2, 23).ch, 0xDA);
  // Control codes and escape sequences pass as they are.
  d.line->sent.clear();
  send_text(*d.door, "\x1b[1;31m\r\n\b\x82");
  EXPECT_EQ(d.line->sent, "\x1b[1;31m\r\n\b\xC3\xA9");
}

TEST(CallerCharset, TheLinesTranslationKeepsControlsAndAsciiAndGivesEveryGlyph) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string expected(all, 0, 0x80);
  for (int b = 0x80; b < 256; ++b) expected += cp437_utf8(static_cast<uint8_t>(b));
  std::string out = "stale";
  cp437_to_utf8(all, out);
  EXPECT_EQ(out, expected);
  cp437_to_utf8("", out);
  EXPECT_EQ(out, "");
}

TEST(CallerCharset, VariableValues) {
  EXPECT_EQ(charset_request_from("utf8"), CharsetRequest::utf8);
  EXPECT_EQ(charset_request_from("UTF-8"), CharsetRequest::utf8);
  EXPECT_EQ(charset_request_from("cp437"), CharsetRequest::cp437);
  EXPECT_EQ(charset_request_from("auto"), CharsetRequest::automatic);
  EXPECT_EQ(charset_request_from(nullptr), CharsetRequest::automatic);
  EXPECT_EQ(charset_request_from(""), CharsetRequest::automatic);
  for (const char* unknown : {"latin1", "utf", " utf8", "auto "})
    EXPECT_EQ(charset_request_from(unknown), std::nullopt) << unknown;
}

// --- what a caller is shown of the wall ---------------------------------

TEST(WallShownToCallers, RecordsLoseTheirControlBytes) {
  const std::string evil = "A" + ESC + "]0;x\a" + "B" + ESC + "[2J" + "C\x7f";
  const WallScreens s =
      render_wall_screens({"\"05-17-1994\",\"Bad" + ESC + "[5mAuthor\",12,\"" + evil + "\""}, true);
  for (const std::string* screen : {&s.ansi, &s.plain}) {
    EXPECT_NE(screen->find("Bad[5mAuthor says: A]0;xB[2JC\r\n"), std::string::npos) << *screen;
    EXPECT_EQ(screen->find("\a"), std::string::npos);
    EXPECT_EQ(screen->find("\x7f"), std::string::npos);
  }
  EXPECT_EQ(s.plain.find(ESC), std::string::npos);
}

// --- the caller's keys at the menu, in the chat and the deletion list -------

const char kConfig[] = "QuipWall\r\nJOHN\r\nsmith\r\n\r\nWALL\r\n10\r\nname\r\n";

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The wall run with the caller typing the next piece whenever the door has
// read the last.
struct ScriptedWall : DoorFixture {
  explicit ScriptedWall(std::deque<std::string> pieces) : script(std::move(pieces)) {
    fake.files.write_file("QUIPWALL.CFG", kConfig);
    fake.waiter.on_tick = [this](uint32_t) {
      if (line().incoming.empty() && !script.empty()) {
        line().receive(script.front());
        script.pop_front();
      }
    };
  }
  std::string run() {
    EXPECT_THROW(run_wall(door(), session), DoorExit);
    return take_sent();
  }
  std::deque<std::string> script;
};

TEST(CallerKeysAtTheMenu, AWholeSequenceRedrawsTheMenuOnce) {
  ScriptedWall w({ESC + "[A", ESC + "[3~", ESC + "[15~", "l"});
  const std::string sent = w.run();
  EXPECT_EQ(count_of(sent, "What would you like to do?"), 4u) << "the first menu and one a key";
}

TEST(CallerKeysInTheChat, DelErases) {
  DoorFixture f;
  f.fake.waiter.on_tick = [&, step = 0](uint32_t) mutable {
    if (++step == 3) f.line().receive("hiX\x7f!\r\n" + ESC + "[D");
    if (step == 9) f.fake.keyboard.type("\x1b");
  };
  sysop_chat(f.door());
  const std::string sent = f.take_sent();
  EXPECT_NE(sent.find("hiX\b \b!\r\n"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("!\r\n\n"), std::string::npos) << "CR LF is one line end";
  EXPECT_EQ(sent.find("[D"), std::string::npos) << "a cursor key types nothing";
}

TEST(WallShownToCallers, TheDeletionListShowsRecordsWithoutTheirControlBytes) {
  ScriptedWall w({"*", "0\r", "l"});
  w.fake.files.write_file(
      "QUIPWALL.DAT", "\"01-01-2000\",\"Evil" + ESC + "]0;t\a\",12,\"Text" + ESC + "[2J\f!\"\r\n");
  const std::string sent = w.run();
  EXPECT_NE(sent.find("Evil]0;t"), std::string::npos) << sent;
  EXPECT_NE(sent.find("Text[2J!"), std::string::npos) << sent;
  EXPECT_EQ(sent.find(ESC + "]"), std::string::npos);
  EXPECT_EQ(sent.find("\a"), std::string::npos);
  EXPECT_EQ(sent.find("\f"), std::string::npos);
}

}  // namespace
}  // namespace qw
