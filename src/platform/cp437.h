// Code page 437 as the sysop's terminal shows it: each of the 256 byte values
// of a PC text-mode cell as its glyph in UTF-8. The door's texts stay CP437
// bytes everywhere else; only what the sysop reads on a Linux terminal (the
// console's output, the log), the keyboard's input and a UTF-8 caller's line
// cross into Unicode, here. No system call: any layer may use it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qw {

// The glyph of a screen cell's character byte. 0x00 and 0x20 are blanks; the
// control range 0x01-0x1F and 0x7F show their PC glyphs (smileys, arrows,
// the house), 0x80-0xFF the same characters as glibc's CP437 converter.
std::string_view cp437_utf8(uint8_t ch);

// The byte 0x80-0xFF whose glyph is `code_point`, for text typed on a UTF-8
// terminal; nothing when code page 437 has no such character above 0x7F.
// ASCII is not looked up here, so a typed arrow never becomes a control byte.
std::optional<uint8_t> cp437_from_unicode(char32_t code_point);

// The cell byte whose glyph cp437_utf8() gives as `code_point`, any of the
// 256 (a blank is 0x20); nothing when no cell shows it. Text drawn from
// these bytes holds no control code, whatever the code point was.
std::optional<uint8_t> cp437_cell_from_unicode(char32_t code_point);

// UTF-8 text (a sysop's command line) as code page 437: ASCII as itself,
// control bytes included, every other character as its byte 0x80-0xFF.
// Nothing when the text is not well-formed UTF-8 or holds a character that
// code page 437 lacks.
std::optional<std::string> cp437_from_utf8(std::string_view utf8);

// Text for a UTF-8 terminal, in place of `out`: each byte 0x80-0xFF as its
// glyph; bytes below pass unchanged, so control codes and escape sequences
// (which are ASCII) still act, and ASCII shows as itself.
void cp437_to_utf8(std::string_view text, std::string& out);

}  // namespace qw
