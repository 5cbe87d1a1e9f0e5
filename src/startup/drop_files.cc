#include "startup/drop_files.h"

#include <cstdint>

#include "door/text.h"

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
    for (std::string_view line : line_views(contents, count))
      lines_.emplace_back(line.substr(0, kLineLimit));
  }
  std::string operator[](size_t n) const {
    return n >= 1 && n <= lines_.size() ? lines_[n - 1] : "";
  }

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
    case kind_door32: return 11;
    default: return 0;
  }
}

std::string last_char(const std::string& line) {
  return line.empty() ? "" : line.substr(line.size() - 1);
}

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

// Whether a line holds a number at all: an empty or garbled DOOR32.SYS field
// must not read as the 0 that would make a remote call local.
bool holds_number(std::string_view line) {
  size_t i = line.find_first_not_of(' ');
  if (i != std::string_view::npos && line[i] == '-') ++i;
  return i < line.size() && line[i] >= '0' && line[i] <= '9';
}

std::string door32_terminal(const std::string& line) {
  if (!holds_number(line)) return "";
  switch (parse_integer(line)) {
    case 0: return "0";
    case 1:
    case 3:
    case 4: return "1";  // RIP and the richer graphics speak ANSI
    case 2: return "2";
    default: return "";
  }
}

// Every node's working copies are named by its port: the node number, or 1
// where none is given. It also has to survive the line's 16-bit port number,
// where a larger number could wrap to 0 and make the call local.
std::string door32_port(const std::string& node) {
  const int32_t n = parse_integer(node);
  return n >= 1 && n <= INT16_MAX ? int_text(n) : "1";
}

void read_door32(const Lines& line, DoorSession& s) {
  const int32_t type = holds_number(line[1]) ? parse_integer(line[1]) : comm_none;
  s.comm_type = type >= comm_local && type <= comm_telnet ? static_cast<CommType>(type) : comm_none;
  // Descriptors 0 to 2 are the standard ones; a handle there, or none at
  // all, means the caller is on standard input and output.
  const int32_t handle = parse_integer(line[2]);
  const bool names_line = s.comm_type != comm_none;
  s.line_handle = names_line && handle > 2 ? handle : -1;
  s.remote_port_text = door32_port(line[11]);
  s.port_text = s.comm_type == comm_local ? "0" : s.remote_port_text;
  s.connect_text = line[3] + " Baud";
  const bool no_alias = line[7].find_first_not_of(' ') == std::string::npos;
  s.user_name = no_alias ? line[6] : line[7];
  s.user_real_name = line[6];
  s.minutes_text = line[9];
  s.terminal_text = door32_terminal(line[10]);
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
    case kind_door32: read_door32(line, s); break;
    default: break;
  }
}

}  // namespace

void read_drop_file_text(DropFileKind kind, std::string_view contents, DoorSession& s) {
  if (kind == kind_pcboard) {
    read_pcboard(contents, s);
  } else {
    read_text_format(kind, contents, s);
  }
  // Records, screens and the status line all carry the name, and the sysop
  // is known by it: one caller is one name whichever file the BBS wrote,
  // however it padded the fields (a DORINFO's empty last name, say).
  s.user_name = squeeze_blanks(s.user_name);
  s.user_real_name = squeeze_blanks(s.user_real_name);
  if (s.user_name.size() > kNameLimit)
    s.user_name = squeeze_blanks(s.user_name.substr(0, kNameLimit));
}

void read_drop_file(FileSystem& files, DoorSession& session) {
  const auto contents = files.read_file(session.drop_file_given);
  if (!contents) return;
  read_drop_file_text(static_cast<DropFileKind>(session.drop_file_kind), *contents, session);
  session.drop_file_read = 1;
}

}  // namespace qw
