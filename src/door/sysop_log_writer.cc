#include "door/sysop_log_writer.h"

#include <algorithm>
#include <cstdint>

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace qw {

namespace {

void append_escaped_byte(std::string& out, uint8_t b) {
  constexpr char kHex[] = "0123456789abcdef";
  out.append("\\x").push_back(kHex[b >> 4]);
  out.push_back(kHex[b & 0xF]);
}

// Whether the character of `n` bytes at the start of `text` is a control:
// C0, DEL, or C1 (U+0080-U+009F, UTF-8 C2 80 to C2 9F), which a terminal
// that honours it takes as ESC and the rest (U+009B is CSI).
bool is_control(std::string_view text, size_t n) {
  const auto b = static_cast<uint8_t>(text[0]);
  if (n == 1) return b < 0x20 || b == 0x7F;
  return n == 2 && b == 0xC2 && static_cast<uint8_t>(text[1]) < 0xA0;
}

// Controls and anything that is not UTF-8 as \xNN, byte by byte: nothing in
// a caller's name or a file's name can start a line of its own or drive the
// sysop's terminal.
void append_safe(std::string& out, std::string_view text) {
  while (!text.empty()) {
    const size_t n = utf8_char_length(text);
    const size_t taken = std::max<size_t>(n, 1);
    if (n == 0 || is_control(text, n)) {
      for (const char c : text.substr(0, taken)) append_escaped_byte(out, static_cast<uint8_t>(c));
    } else {
      out.append(text.substr(0, n));
    }
    text.remove_prefix(taken);
  }
}

}  // namespace

SysopLogWriter::SysopLogWriter(LogFile& file) : file_(file) { set_node("-"); }

void SysopLogWriter::set_node(std::string_view node) {
  node_ = node;
  // The signal's name follows the head, then the line end.
  std::string head = log_line_body(node_, "end", "signal");
  head.back() = ' ';
  file_.set_signal_line(head);
}

void SysopLogWriter::record(std::string_view event, std::string_view details) {
  last_ = file_.append(file_.local_time() + " " + log_line_body(node_, event, details));
}

std::string log_line_body(std::string_view node, std::string_view event, std::string_view details) {
  std::string line = "node ";
  append_safe(line, node);
  line.push_back(' ');
  append_safe(line, event);
  if (!details.empty()) {
    line.push_back(' ');
    append_safe(line, details);
  }
  line.push_back('\n');
  return line;
}

std::string log_quoted(std::string_view utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string log_cp437(std::string_view cp437) {
  std::string utf8;
  for (char c : cp437) {
    const auto b = static_cast<uint8_t>(c);
    // Printable ASCII is itself; the PC's glyphs for the control bytes would
    // hide a tab or an escape, which the sysop should see as what it is.
    if (b < 0x20 || b == 0x7F)
      utf8.push_back(c);
    else
      utf8.append(cp437_utf8(b));
  }
  return log_quoted(utf8);
}

}  // namespace qw
