// Small text helpers of the door library. Texts are byte strings; positions
// are 1-based where the door's interface counts that way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qw {

// Decimal digits of n, with a leading "-" when negative.
std::string int_text(int32_t n);

// Leading blanks skipped; "&H" followed by hex digits, or an optional "-" and
// the longest run of decimal digits. No digits at all gives 0. Accumulates in
// 32 bits, wrapping as the door always has.
int32_t parse_integer(std::string_view text);

// The byte at the 1-based position, or -1 when there is none.
int16_t char_code_at(std::string_view text, int32_t position);

// Length-prefixed texts, as programs built on the library may keep them.
std::string append_length_byte(std::string_view text);
int16_t first_char_code(std::string_view text);
std::string counted_text_body(std::string_view text);

// Appends "/" when the path does not end in one; changes the caller's text too.
std::string with_backslash(std::string& path);

// The lines of a text file. A line ends at CR LF, at LF alone or at CR alone
// (files saved by old editors); a last line without an end still counts.
std::vector<std::string> split_lines(std::string_view contents);
// The same lines as views into `contents`, the first `max_lines` of them at
// most: for a reader that needs only the head of a file of any size.
std::vector<std::string_view> line_views(std::string_view contents, size_t max_lines = SIZE_MAX);

// Every ASCII letter made small, then the first byte and every byte that
// follows an apostrophe, a blank, a hyphen or a full stop made a capital:
// "o'neil-SMITH jr." becomes "O'Neil-Smith Jr.". Bytes above 127 pass
// unchanged. The door's way of comparing names and keys without regard to
// letter case.
std::string proper_case(std::string_view text);

// Blanks taken off both ends and every run of blanks inside made one: a
// name as a person would write it, whatever padding a BBS put around it.
std::string squeeze_blanks(std::string_view text);

// The longest caller's name the door keeps, in bytes (code page 437: one a
// character): more than any BBS's user record holds.
constexpr size_t kCallerNameLimit = 40;

// ASCII letters a-z made capitals; every other byte unchanged.
std::string upper_case(std::string_view text);

}  // namespace qw
