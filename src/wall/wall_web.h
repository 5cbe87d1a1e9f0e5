// The wall for the world outside the door: the sysop's listing and the two
// files a web server can serve beside the screens, <base>.HTM and
// <base>.JSON. Everything here is UTF-8, made from the records' CP437 bytes,
// and every byte a record brings is text, never markup or a command: control
// bytes are taken out as the screens take them out, and what is left is
// escaped for HTML or JSON.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qw {

// One record as the sysop's tools list it: numbered from 1 in file order, as
// the in-door deletion list numbers it; fields in UTF-8.
struct ListedLine {
  int number = 0;
  std::string date;
  std::string author;
  std::string colour;  // as the log names it: "red" .. "cyan", "none"
  std::string text;
};

std::vector<ListedLine> listed_lines(const std::vector<std::string>& wall_lines);

// A field of a record in UTF-8: control bytes (0-31, 127) taken out, every
// other byte as its CP437 glyph.
std::string utf8_field(std::string_view cp437);

// A JSON string, quotes included. Besides what JSON requires, <, > and &
// are written as \u escapes, so the text stays text even pasted into a page.
std::string json_quoted(std::string_view utf8);
// The lines as a JSON array of objects (number, date, author, colour,
// text), one object a line, ended by a line end.
std::string wall_json_array(const std::vector<ListedLine>& lines);
// <base>.JSON: {"written": the time, "lines": the array}.
std::string wall_json_file(const std::vector<ListedLine>& lines, std::string_view written);
// The "written" time a JSON file of wall_json_file's holds; empty when
// there is none.
std::string json_written_time(std::string_view json_file);

// 2027-01-02T07:04:02Z for that many seconds after 1970-01-01 UTC.
std::string utc_timestamp(int64_t unix_seconds);

// &, <, >, " and ' as character references.
std::string html_escaped(std::string_view utf8);
// <base>.HTM: a page of its own (styles inline, no script, nothing it
// loads), the wall's header and each line as the screens show it, in the
// line's colour on black.
std::string render_wall_html(const std::vector<std::string>& wall_lines, bool show_names);

}  // namespace qw
