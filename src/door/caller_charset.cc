#include "door/caller_charset.h"

#include <string_view>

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

bool drawn_as_one_character(int col) { return col == 2 || col == 3; }

void choose(Door& door, Charset charset, std::string how) {
  CallerCharset& c = door.charset;
  c.charset = charset;
  c.how = std::move(how);
  if (charset == Charset::utf8 && door.terminal_mode() > terminal_ansi)
    set_terminal_mode(door, terminal_ansi);
}

std::string asked_terminal(Door& door) {
  comm_send(door, kProbe);
  comm_flush(door);
  const auto answer = await_position_report(door, kCharsetAnswerMs);
  if (!answer) return "";
  return drawn_as_one_character(answer->col) ? "UTF-8" : "CP437";
}

}  // namespace

CharsetRequest charset_request_from(const char* value) {
  const std::string v = value == nullptr ? "" : upper_case(value);
  if (v == "UTF8" || v == "UTF-8") return CharsetRequest::utf8;
  if (v == "CP437") return CharsetRequest::cp437;
  return CharsetRequest::automatic;
}

const char* charset_name(Charset charset) { return charset == Charset::utf8 ? "UTF-8" : "CP437"; }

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
  choose(door, answer == "UTF-8" ? Charset::utf8 : Charset::cp437, "auto: answered as " + answer);
}

}  // namespace qw
