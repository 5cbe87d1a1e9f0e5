#include "startup/drop_files.h"

#include <algorithm>
#include <cstdint>

#include "output/text_utils.h"

namespace qw {

namespace {

// A drop file is small, but nothing stops a BBS (or anyone who can write its
// node directory) from leaving a huge one: only what a format reads is kept.
constexpr size_t kLineLimit = 255;
constexpr size_t kNameLimit = 40;
constexpr size_t kPcboardBlock = 127;

// The lines a format reads, the first `count` of the file, each cut at
// kLineLimit bytes; line n (1-based) is empty past the file's end. A line
// ends at CR LF, LF or CR, as in every text file the door reads.
class Lines {
 public:
  Lines(std::string_view contents, size_t count) {
    size_t start = 0;
    while (lines_.size() < count && start < contents.size()) {
      size_t end = contents.find_first_of("\r\n", start);
      if (end == std::string_view::npos) end = contents.size();
      lines_.emplace_back(contents.substr(start, std::min(end - start, kLineLimit)));
      start = end + 1;
      if (end + 1 < contents.size() && contents[end] == '\r' && contents[end + 1] == '\n') ++start;
    }
  }
  std::string operator[](size_t n) const { return n >= 1 && n <= lines_.size() ? lines_[n - 1] : ""; }

 private:
  std::vector<std::string> lines_;
};

// How many lines each text format has.
size_t line_count(DropFileKind kind) {
  switch (kind) {
    case kind_dorinfo: return 12;
    case kind_door_sys: return 20;
    case kind_info_bbs: return 9;
    case kind_callinfo: return 29;
    case kind_sfdoors: return 11;
    case kind_chain_txt: return 32;
    default: return 0;
  }
}

std::string last_char(const std::string& line) { return line.empty() ? "" : line.substr(line.size() - 1); }

std::string trim_right(std::string text) {
  // Names may be padded with NUL bytes instead of blanks.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

std::string field(std::string_view block, size_t offset, size_t length) {
  if (offset >= block.size()) return "";
  return std::string(block.substr(offset, length));
}

void read_pcboard(std::string_view contents, DoorSession& s) {
  const std::string_view block = contents.substr(0, kPcboardBlock);
  s.terminal_text = field(block, 11, 1) == "Y" ? "1" : "";
  s.connect_text = trim_right(field(block, 18, 5));
  s.user_name = trim_right(field(block, 84, 25));
  const std::string minutes = field(block, 109, 2);
  const auto lo = minutes.size() > 0 ? static_cast<uint8_t>(minutes[0]) : 0;
  const auto hi = minutes.size() > 1 ? static_cast<uint8_t>(minutes[1]) : 0;
  s.minutes_text = int_text(static_cast<int16_t>(lo | (hi << 8)));
  s.port_text = field(block, 125, 1);
}

std::string callinfo_speed(const std::string& line) {
  const int32_t n = parse_integer(line);
  switch (n) {
    case 1: return "300 Baud";
    case 2: return "1200 Baud";
    case 3: return "9600 Baud";
    case 4: return "2400 Baud";
    default: return int_text(n);
  }
}

std::string chain_minutes(const std::string& line) {
  const int32_t minutes = parse_integer(line) / 60;
  return (minutes >= 0 ? " " : "") + int_text(minutes);
}

void read_text_format(DropFileKind kind, std::string_view contents, DoorSession& s) {
  const Lines line(contents, line_count(kind));
  switch (kind) {
    case kind_dorinfo:
      s.port_text = last_char(line[4]);
      s.connect_text = line[5];
      s.user_name = line[7] + " " + line[8];
      s.terminal_text = line[10];
      s.minutes_text = line[12];
      break;
    case kind_door_sys:
      s.port_text = line[1].size() >= 4 ? line[1].substr(3, 1) : "";
      s.connect_text = line[2] + " Baud";
      s.user_name = line[10];
      s.minutes_text = line[19];
      s.terminal_text = line[20] == "GR" || line[20] == "RIP" ? "1" : "";
      break;
    case kind_info_bbs:
      s.user_name = line[1];
      s.connect_text = line[2];
      s.port_text = line[3];
      if (line[5] == "TRUE") s.port_text = "0";
      s.minutes_text = line[7];
      s.terminal_text = line[8] == "TRUE" ? "1" : "";
      break;
    case kind_callinfo:
      s.user_name = line[1];
      s.connect_text = callinfo_speed(line[2]);
      s.minutes_text = line[5];
      s.terminal_text = line[6] == "MONO" ? "" : "1";
      s.port_text = last_char(line[29]);
      if (line[28] == "LOCAL") s.port_text = "0";
      break;
    case kind_sfdoors:
      s.user_name = line[2];
      s.connect_text = line[5] + " Baud";
      s.port_text = line[6];
      s.minutes_text = line[7];
      s.terminal_text = line[10] == "TRUE" ? "1" : "";
      break;
    case kind_chain_txt:
      s.user_name = line[3];
      s.terminal_text = line[14];
      s.minutes_text = chain_minutes(line[16]);
      s.connect_text = line[20];
      s.port_text = line[21];
      break;
    default:
      break;
  }
}

}  // namespace

void read_drop_file_text(DropFileKind kind, std::string_view contents, DoorSession& s) {
  if (kind == kind_pcboard) {
    read_pcboard(contents, s);
  } else {
    read_text_format(kind, contents, s);
  }
  // Records, screens and the status line all carry the name.
  if (s.user_name.size() > kNameLimit) s.user_name.resize(kNameLimit);
}

void read_drop_file(FileSystem& files, DoorSession& session) {
  const auto contents = files.read_file(session.drop_file_given);
  if (!contents) return;
  read_drop_file_text(static_cast<DropFileKind>(session.drop_file_kind), *contents, session);
  session.drop_file_read = 1;
}

}  // namespace qw
