#include "door/sysop_log_writer.h"

#include <cstdint>

#include "platform/cp437.h"

namespace qw {

namespace {

// The length of the well-formed UTF-8 sequence at `text[i]`, or 0 when the
// bytes there are not one (an overlong form, a surrogate, a cut sequence).
size_t utf8_length(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t b = byte(i);
  size_t n = 0;
  uint32_t code = 0;
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
    code = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    code = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    code = b & 0x07;
  } else {
    return 0;
  }
  if (i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  if ((n == 3 && code < 0x800) || (n == 4 && (code < 0x10000 || code > 0x10FFFF))) return 0;
  if (code >= 0xD800 && code <= 0xDFFF) return 0;
  return n;
}

void append_escaped_byte(std::string& out, uint8_t b) {
  constexpr char kHex[] = "0123456789abcdef";
  out.append("\\x").push_back(kHex[b >> 4]);
  out.push_back(kHex[b & 0xF]);
}

// Control bytes and anything that is not UTF-8 as \xNN: nothing in a
// caller's name or a file's name can start a line of its own or drive the
// sysop's terminal.
void append_safe(std::string& out, std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<uint8_t>(text[i]);
    const size_t n = utf8_length(text, i);
    if (n == 0 || b < 0x20 || b == 0x7F) {
      append_escaped_byte(out, b);
      ++i;
      continue;
    }
    out.append(text.substr(i, n));
    i += n;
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
