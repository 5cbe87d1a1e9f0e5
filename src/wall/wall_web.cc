#include "wall/wall_web.h"

#include <chrono>
#include <cstdio>

#include "platform/cp437.h"
#include "wall/wall_colors.h"
#include "wall/wall_file.h"

namespace qw {

namespace {

// The bright colours of a PC screen, and its grey for a line shown before
// any valid colour, as the ANSI screen's ESC [0m shows it.
struct WebColor {
  int code;
  std::string_view css;
};
constexpr WebColor kWebColors[] = {
    {0, "#aaaaaa"},  {9, "#5555ff"},  {10, "#55ff55"}, {11, "#55ffff"},
    {12, "#ff5555"}, {13, "#ff55ff"}, {14, "#ffff55"}, {15, "#ffffff"},
};
constexpr int kHeaderColor = 14;

constexpr std::string_view kPageHead =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    // Whatever a record held, nothing on this page may run or be fetched.
    "<meta http-equiv=\"Content-Security-Policy\" "
    "content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
    "<meta name=\"viewport\" content=\"width=device-width\">\n"
    "<title>QuipWall</title>\n"
    "<style>\n"
    "body { margin: 0; background: #000; }\n"
    ".quipwall { margin: 0; padding: 8px; background: #000; color: #aaaaaa;\n"
    "  font: 16px/20px \"DejaVu Sans Mono\", monospace; white-space: pre-wrap; }\n";

constexpr std::string_view kPageFoot = "</pre>\n</body>\n</html>\n";

void append_json_line(std::string& out, const ListedLine& line) {
  out.append("{\"number\": ").append(std::to_string(line.number));
  out.append(", \"date\": ").append(json_quoted(line.date));
  out.append(", \"author\": ").append(json_quoted(line.author));
  out.append(", \"colour\": ").append(json_quoted(line.colour));
  out.append(", \"text\": ").append(json_quoted(line.text)).append("}");
}

std::string json_array(const std::vector<ListedLine>& lines, std::string_view indent) {
  if (lines.empty()) return "[]";
  std::string out = "[\n";
  for (size_t i = 0; i < lines.size(); ++i) {
    out.append(indent).append("  ");
    append_json_line(out, lines[i]);
    out.append(i + 1 < lines.size() ? ",\n" : "\n");
  }
  return out.append(indent).append("]");
}

}  // namespace

std::string utf8_field(std::string_view cp437) {
  std::string out;
  for (unsigned char c : shown_wall_field(cp437)) {
    if (c < 0x80)
      out.push_back(static_cast<char>(c));
    else
      out.append(cp437_utf8(c));
  }
  return out;
}

std::vector<ListedLine> listed_lines(const std::vector<std::string>& wall_lines) {
  std::vector<ListedLine> out;
  for (const std::string& line : wall_lines) {
    const WallRecord r = parse_wall_record(line);
    out.push_back({static_cast<int>(out.size()) + 1, utf8_field(r.date), utf8_field(r.author),
                   wall_color_name(r.color_code()), utf8_field(r.text)});
  }
  return out;
}

std::string json_quoted(std::string_view utf8) {
  std::string out = "\"";
  for (unsigned char c : utf8) {
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        if (c < 0x20 || c == 0x7F || c == '<' || c == '>' || c == '&') {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out.append(buf);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out.append("\"");
}

std::string wall_json_array(const std::vector<ListedLine>& lines) {
  return json_array(lines, "") + "\n";
}

std::string wall_json_file(const std::vector<ListedLine>& lines, std::string_view written) {
  return "{\n  \"written\": " + json_quoted(written) +
         ",\n  \"lines\": " + json_array(lines, "  ") + "\n}\n";
}

std::string json_written_time(std::string_view json_file) {
  constexpr std::string_view kKey = "\"written\": \"";
  const size_t at = json_file.find(kKey);
  if (at == std::string_view::npos) return {};
  const size_t from = at + kKey.size(), to = json_file.find('"', from);
  return to == std::string_view::npos ? std::string()
                                      : std::string(json_file.substr(from, to - from));
}

std::string utc_timestamp(int64_t unix_seconds) {
  using namespace std::chrono;
  const sys_seconds t{seconds{unix_seconds}};
  const sys_days day = floor<days>(t);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> hms{t - day};
  char buf[40];
  std::snprintf(
      buf, sizeof buf, "%04d-%02u-%02uT%02lld:%02lld:%02lldZ", int(ymd.year()),
      unsigned(ymd.month()), unsigned(ymd.day()), static_cast<long long>(hms.hours().count()),
      static_cast<long long>(hms.minutes().count()), static_cast<long long>(hms.seconds().count()));
  return buf;
}

std::string html_escaped(std::string_view utf8) {
  std::string out;
  for (char c : utf8) {
    switch (c) {
      case '&': out.append("&amp;"); break;
      case '<': out.append("&lt;"); break;
      case '>': out.append("&gt;"); break;
      case '"': out.append("&quot;"); break;
      case '\'': out.append("&#39;"); break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string render_wall_html(const std::vector<std::string>& wall_lines, bool show_names) {
  std::string page(kPageHead);
  for (const WebColor& c : kWebColors)
    page.append(".quipwall .c")
        .append(std::to_string(c.code))
        .append(" { color: ")
        .append(c.css)
        .append("; }\n");
  page.append("</style>\n</head>\n<body>\n<pre class=\"quipwall\">");
  page.append("<span class=\"c")
      .append(std::to_string(kHeaderColor))
      .append("\">QuipWall v.1</span>\n\n");
  int color = 0;
  for (const std::string& line : wall_lines) {
    const WallRecord r = parse_wall_record(line);
    color = shown_color_code(r, color);
    page.append("<span class=\"c").append(std::to_string(color)).append("\">");
    page.append(html_escaped(utf8_field(shown_wall_line(r, show_names)))).append("</span>\n");
  }
  return page.append(kPageFoot);
}

}  // namespace qw
