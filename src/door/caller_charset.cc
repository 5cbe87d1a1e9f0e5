#include "door/caller_charset.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/cp437.h"
#include "door/caller_keys.h"
#include "door/caller_line.h"
#include "door/door.h"
#include "door/text.h"

namespace qw {

namespace {

// From column 1, one character of three UTF-8 bytes, then the position
// query, then the cells it may have taken blanked again and the cursor back
// at column 1. The terminal answers with the cursor where the character left
// it: column 2 after one cell, or 3 where the terminal draws it two cells
// wide; column 4 after three CP437 glyphs, and after three Latin-1 ones.
// U+2820 (a Braille pattern, narrow in every width table) is chosen because
// each of its bytes is 0xA0 or above: a Latin-1 terminal draws all three,
// where it would take a byte of 0x80-0x9F for a C1 control, draw nothing
// for it and perhaps act on it. Nothing the probe sends is a C1 byte.
constexpr std::string_view kProbe = "\r\xE2\xA0\xA0\x1b[6n\r   \r";

// Asked only of a terminal that drew those three bytes as three glyphs, so
// never of a UTF-8 one: 0x80, CP437's Ç, which a Latin-1 terminal takes for
// the one C1 code that has no function at all, and draws nothing for.
constexpr std::string_view kLatin1Probe = "\r\x80\x1b[6n\r \r";

bool drawn_as_one_character(int col) { return col == 2 || col == 3; }
constexpr int kAfterThreeGlyphs = 4, kAfterNothing = 1;

void choose(Door& door, Charset charset, std::string how) {
  CallerCharset& c = door.charset;
  c.charset = charset;
  c.how = std::move(how);
  if (charset == Charset::utf8 && door.terminal_mode() > terminal_ansi)
    set_terminal_mode(door, terminal_ansi);
}

std::optional<int> column_after(Door& door, std::string_view probe) {
  comm_send(door, probe);
  comm_flush(door);
  const auto answer = await_position_report(door, kCharsetAnswerMs);
  if (!answer) return std::nullopt;
  return answer->col;
}

std::string asked_terminal(Door& door) {
  const std::optional<int> col = column_after(door, kProbe);
  if (!col) return "";
  if (drawn_as_one_character(*col)) return "UTF-8";
  if (*col == kAfterThreeGlyphs && column_after(door, kLatin1Probe) == kAfterNothing)
    return "Latin-1";
  return "CP437";
}

}  // namespace

std::optional<CharsetRequest> charset_request_from(const char* value) {
  const std::string v = value == nullptr ? "" : upper_case(value);
  if (v == "UTF8" || v == "UTF-8") return CharsetRequest::utf8;
  if (v == "CP437") return CharsetRequest::cp437;
  if (v.empty() || v == "AUTO") return CharsetRequest::automatic;
  return std::nullopt;
}

const char* charset_name(Charset charset) {
  switch (charset) {
    case Charset::utf8: return "UTF-8";
    case Charset::latin1: return "CP437 with Latin-1 for 0x80-0x9F";
    case Charset::cp437: break;
  }
  return "CP437";
}

void cp437_for_latin1(std::string_view text, std::string& out) {
  out.assign(text);
  for (char& ch : out) {
    const auto b = static_cast<uint8_t>(ch);
    if (b < 0x80 || b > 0x9F) continue;
    // The glyph's UTF-8 is two bytes for a code point of U+0080-U+00FF.
    const std::string_view glyph = cp437_utf8(b);
    const bool latin1 = glyph.size() == 2 && (glyph[0] == '\xC2' || glyph[0] == '\xC3');
    ch = latin1 ? static_cast<char>(((glyph[0] & 0x03) << 6) | (glyph[1] & 0x3F)) : '?';
  }
}

void choose_caller_charset(Door& door) {
  const CallerCharset& c = door.charset;
  if (door.line.in_use() == nullptr) return choose(door, Charset::cp437, "no caller's line");
  switch (c.request) {
    case CharsetRequest::cp437: return choose(door, Charset::cp437, "set by " + c.request_source);
    case CharsetRequest::utf8: return choose(door, Charset::utf8, "set by " + c.request_source);
    case CharsetRequest::automatic: break;
  }
  if (door.terminal_mode() != terminal_ansi)
    return choose(door, Charset::cp437, "auto: not an ANSI session");
  const std::string answer = asked_terminal(door);
  if (answer.empty())
    return choose(door, Charset::cp437,
                  "auto: no answer within " + std::to_string(kCharsetAnswerMs) + " ms");
  const Charset charset = answer == "UTF-8"     ? Charset::utf8
                          : answer == "Latin-1" ? Charset::latin1
                                                : Charset::cp437;
  choose(door, charset, "auto: answered as " + answer);
}

}  // namespace qw
