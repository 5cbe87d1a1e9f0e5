#include "startup/drop_files.h"

#include <algorithm>
#include <cstdint>

#include "door/text.h"

namespace qw {

namespace {

// A drop file is small, but nothing stops a BBS (or anyone who can write its
// node directory) from leaving a huge one: only what a format reads is kept.
constexpr size_t kLineLimit = 255;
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
    case kind_door_sys: return 36;  // the alias is on line 36 of the 52-line layout
    case kind_info_bbs: return 9;
    case kind_callinfo: return 29;
    case kind_sfdoors: return 11;
    case kind_chain_txt: return 32;
    case kind_door32: return 11;
    default: return 0;
  }
}

// A name is text to show: a control byte in it (ESC, BEL, NUL, ...) would
// act on the terminal of whoever is sent it as it stands, the caller's own
// among them. Each is read as a blank, as a tab between two names is meant.
std::string controls_as_blanks(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') c = ' ';
  return text;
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

// A node number as a drop file gives it, 1 to 32767; 0 for none (an empty
// or garbled line, 0, a negative number, one too large), so that the port
// stands in. Read digit by digit: a number past 32 bits must not wrap round
// to another node's.
int16_t node_from(std::string_view line) {
  if (!holds_number(line)) return 0;
  int32_t n = 0;
  for (size_t i = line.find_first_not_of(' '); i < line.size() && line[i] >= '0' && line[i] <= '9';
       ++i) {
    n = n * 10 + (line[i] - '0');
    if (n > INT16_MAX) return 0;
  }
  return static_cast<int16_t>(n);
}

// The port a COM line names ("COM1:", "COM13", "2"): all the digits of the
// first number in it, as BBSes with ten nodes or more write COM10 and up.
// "" when there is none; a number past the line's 16-bit port keeps the
// call remote on the largest port rather than wrapping to 0, a local call.
std::string com_port(std::string_view line) {
  const size_t first = line.find_first_of("0123456789");
  if (first == std::string_view::npos) return "";
  int32_t port = 0;
  for (size_t i = first; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
    port = std::min<int32_t>(INT16_MAX, port * 10 + (line[i] - '0'));
  return int_text(port);
}

// A DORINFO file is numbered by its node: DORINFO3.DEF for node 3.
int16_t dorinfo_node(std::string_view upper_path) {
  const std::string_view name = upper_path.substr(upper_path.rfind('/') + 1);
  const size_t at = name.find("DORINFO");
  if (at == std::string_view::npos) return 0;
  const std::string_view rest = name.substr(at + 7);
  return !rest.empty() && rest[0] >= '0' && rest[0] <= '9' ? node_from(rest) : 0;
}

// Where a format gives an alias beside the real name, the alias is who the
// caller is on the BBS: the name shown, stored and recognised as the
// sysop's. With no alias the real name is the caller's name.
void take_names(DoorSession& s, const std::string& real_name, const std::string& alias) {
  const bool no_alias = alias.find_first_not_of(' ') == std::string::npos;
  s.user_name = no_alias ? real_name : alias;
}

// Line 4 names the BBS software ("WWIV 5.9.0"); its first word is enough.
bool written_by_wwiv(const std::string& bbs) {
  const size_t begin = bbs.find_first_not_of(' ');
  if (begin == std::string::npos) return false;
  const size_t end = bbs.find(' ', begin);
  return upper_case(bbs.substr(begin, end - begin)) == "WWIV";
}

// WWIV writes the time left in seconds where the format has minutes. Whole
// minutes, rounded down so the door never outlasts the BBS's limit, but at
// least one while any time is left: a caller the BBS let in is not put out
// before the first screen.
std::string minutes_of_seconds(const std::string& line) {
  if (!holds_number(line)) return line;
  const int32_t seconds = parse_integer(line);
  const int32_t minutes = seconds / 60;
  return int_text(seconds > 0 && minutes == 0 ? 1 : minutes);
}

void read_door32(const Lines& line, DoorSession& s) {
  const int32_t type = holds_number(line[1]) ? parse_integer(line[1]) : comm_none;
  s.comm_type = type >= comm_local && type <= comm_telnet ? static_cast<CommType>(type) : comm_none;
  // Descriptors 0 to 2 are the standard ones; a handle there, or none at
  // all, means the caller is on standard input and output.
  const int32_t handle = parse_integer(line[2]);
  const bool names_line = s.comm_type != comm_none;
  s.line_handle = names_line && handle > 2 ? handle : -1;
  // Every node's working copies are named by its port: the node number, or
  // 1 where none is given.
  s.node = node_from(line[11]);
  s.remote_port_text = s.node != 0 ? int_text(s.node) : "1";
  s.port_text = s.comm_type == comm_local ? "0" : s.remote_port_text;
  s.connect_text = line[3] + " Baud";
  take_names(s, line[6], line[7]);
  s.minutes_text = written_by_wwiv(line[4]) ? minutes_of_seconds(line[9]) : line[9];
  s.terminal_text = door32_terminal(line[10]);
}

void read_text_format(DropFileKind kind, std::string_view contents, DoorSession& s) {
  const Lines line(contents, line_count(kind));
  switch (kind) {
    case kind_dorinfo:
      s.port_text = com_port(line[4]);
      s.connect_text = line[5];
      s.user_name = line[7] + " " + line[8];
      s.terminal_text = line[10];
      s.minutes_text = line[12];
      break;
    case kind_door_sys:
      s.port_text = com_port(line[1]);
      s.connect_text = line[2] + " Baud";
      s.node = node_from(line[4]);
      take_names(s, line[10], line[36]);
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
      s.port_text = com_port(line[29]);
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
      take_names(s, line[3], line[2]);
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
  s.user_name = squeeze_blanks(controls_as_blanks(s.user_name));
  if (s.user_name.size() > kCallerNameLimit)
    s.user_name = squeeze_blanks(s.user_name.substr(0, kCallerNameLimit));
}

void read_drop_file(FileSystem& files, DoorSession& session) {
  const auto contents = files.read_file(session.drop_file_given);
  if (!contents) return;
  const auto kind = static_cast<DropFileKind>(session.drop_file_kind);
  read_drop_file_text(kind, *contents, session);
  if (kind == kind_dorinfo) session.node = dorinfo_node(session.drop_file_path);
  session.drop_file_read = 1;
}

}  // namespace qw
