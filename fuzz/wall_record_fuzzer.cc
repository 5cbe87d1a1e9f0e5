// Drives the wall-record parser, the trim's rewriting and the screen
// generation with arbitrary wall files. Besides what the sanitizers catch,
// it checks their promises: a complete record survives rewriting field for
// field, a new record reads back as written (cleaned), and every screen has
// one line per record, each ANSI line opened by a whole colour sequence.
//
// Input layout: byte 0 flags (bit 0 show names), byte 1 a colour code, the
// rest the wall file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "door/text.h"
#include "wall/wall_file.h"

namespace {

constexpr size_t kHeader = 2;

void check(bool ok) {
  if (!ok) std::abort();
}

size_t count(std::string_view text, std::string_view part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

void check_record(const std::string& line) {
  const qw::WallRecord r = qw::parse_wall_record(line);
  check(r.fields >= 1 && r.line == line);
  const std::string rewritten = qw::rewritten_record_line(r);
  check(rewritten.size() >= 2 && rewritten.substr(rewritten.size() - 2) == "\r\n");
  if (!r.complete()) return;
  const qw::WallRecord again = qw::parse_wall_record(rewritten.substr(0, rewritten.size() - 2));
  check(again.fields == 4);
  check(again.date == r.date && again.author == r.author && again.color == r.color &&
        again.text == r.text);
}

void check_new_record(const std::string& line, int color_code) {
  // The line's bytes as date, author and text, whatever they hold.
  const size_t third = line.size() / 3;
  const std::string record = qw::new_record_line(line.substr(0, third), line.substr(third, third),
                                                 color_code, line.substr(2 * third));
  check(count(record, "\r\n") == 1 && record.substr(record.size() - 2) == "\r\n");
  const qw::WallRecord r = qw::parse_wall_record(record.substr(0, record.size() - 2));
  check(r.fields == 4 && count(record, "\"") == 6);
  if (color_code >= 0 && color_code <= 99) check(r.color_code() == color_code);
}

void check_screens(const std::vector<std::string>& lines, bool show_names) {
  const qw::WallScreens s = qw::render_wall_screens(lines, show_names);
  // Records hold no line ends, so each is one screen line after the header's two.
  check(count(s.plain, "\r\n") == lines.size() + 2);
  check(count(s.ansi, "\r\n") == lines.size() + 2);
  size_t at = s.ansi.find("\r\n\r\n") + 4;
  for (size_t i = 0; i < lines.size(); ++i) {
    check(s.ansi.compare(at, 2, "\x1b[") == 0);
    const size_t m = s.ansi.find('m', at);
    check(m != std::string::npos && m - at <= 10);
    at = s.ansi.find("\r\n", m) + 2;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader) return 0;
  const std::string_view wall(reinterpret_cast<const char*>(data) + kHeader, size - kHeader);
  const std::vector<std::string> lines = qw::split_lines(wall);
  for (const std::string& line : lines) {
    check(line.find_first_of("\r\n") == std::string::npos);
    check_record(line);
    check_new_record(line, static_cast<int8_t>(data[1]));
  }
  check_screens(lines, (data[0] & 1) != 0);
  return 0;
}
