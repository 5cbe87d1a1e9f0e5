// The character set of the caller's line. The door's texts, its screens and
// the wall file are code page 437 throughout; a caller whose terminal speaks
// UTF-8 gets every byte translated as it leaves for the line, and the local
// screen stays CP437. What the caller types is decoded whatever the set
// (door/caller_keys).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qw {

class Door;

// latin1: a Latin-1 terminal, sent CP437 as a CP437 terminal is but for
// 0x80-0x9F, which it takes for C1 controls (CSI, OSC, DCS...): a caller's
// line on the wall holding CP437's ¢ or ¥ would drive the terminal there.
// Those are sent as the Latin-1 letters they are, '?' where it has none.
enum class Charset { cp437, utf8, latin1 };
enum class CharsetRequest { cp437, utf8, automatic };

// The variable that chooses: "utf8", "cp437" or "auto".
inline constexpr const char* kCharsetVariable = "QUIPWALL_CHARSET";
// What its value asks for, in any letter case ("utf-8" too); unset or empty
// is auto, the default. Any other value asks for nothing (nullopt): the
// door notes it in the log and takes auto.
std::optional<CharsetRequest> charset_request_from(const char* value);

// Written by main (the request) and once by choose_caller_charset (the rest).
struct CallerCharset {
  CharsetRequest request = CharsetRequest::cp437;
  // Where the request came from, for the sysop.
  std::string request_source = "the door's default";
  Charset charset = Charset::cp437;
  // How the set was chosen, for the sysop's log: "auto: answered as UTF-8",
  // "set by QUIPWALL_CHARSET", ...
  std::string how = "not chosen yet";
  // The translated bytes of the last send, kept to spare an allocation each.
  std::string translated;
};

// The longest the terminal's answer to the detection is waited for.
inline constexpr int kCharsetAnswerMs = 300;

// Chooses the line's set once the line is open, by the request: auto asks
// the terminal in an ANSI session (anything else is CP437). A terminal that
// draws one UTF-8 character of three bytes as one (in one column, or two
// where it draws such characters wide) speaks UTF-8; one that draws three
// glyphs (a CP437 or a Latin-1 terminal, or the BBS in front of it
// translated them) is asked once more, with the one byte 0x80: drawn as a
// glyph, CP437; drawn as nothing (a C1 code with no function), Latin-1. One
// that does not answer within kCharsetAnswerMs is CP437. A UTF-8 session
// never runs in AVATAR: it runs in ANSI. The session's start line in the
// sysop's log names the choice.
void choose_caller_charset(Door& door);

const char* charset_name(Charset charset);

// CP437 text for a Latin-1 terminal, in place of `out`: every byte as it
// stands but 0x80-0x9F, each as its glyph's Latin-1 byte or '?'.
void cp437_for_latin1(std::string_view text, std::string& out);

}  // namespace qw
