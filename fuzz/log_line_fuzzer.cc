// Reads arbitrary bytes as the parts of a log line: the node, the event and
// the details, a wall text of the door's own among them. Besides what the
// sanitizers catch, it checks the promise that keeps the log readable and
// its lines the door's own: every line is one line of well-formed UTF-8
// with no control (C0 or C1) but its line end, whatever a caller's name or a
// file's name held.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/sysop_log_writer.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Whether `text` is well-formed UTF-8 (no overlong form, no surrogate,
// nothing above U+10FFFF).
bool well_formed(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<uint8_t>(text[i]);
    size_t n = b < 0x80                 ? 1
               : b >= 0xC2 && b <= 0xDF ? 2
               : b >= 0xE0 && b <= 0xEF ? 3
               : b >= 0xF0 && b <= 0xF4 ? 4
                                        : 0;
    if (n == 0 || i + n > text.size()) return false;
    uint32_t code = n == 1 ? b : b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      const auto c = static_cast<uint8_t>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      code = (code << 6) | (c & 0x3F);
    }
    if ((n == 3 && code < 0x800) || (n == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF))
      return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Three parts, split at the first two NUL bytes.
  const size_t a = input.find('\0');
  const size_t b = a == std::string_view::npos ? a : input.find('\0', a + 1);
  const std::string_view node = input.substr(0, a);
  const std::string_view event = a == std::string_view::npos ? "" : input.substr(a + 1, b - a - 1);
  const std::string_view rest = b == std::string_view::npos ? "" : input.substr(b + 1);
  const std::string details = "path=" + qw::log_quoted(rest) + " text=" + qw::log_cp437(rest);
  const std::string line = qw::log_line_body(node, event, details);
  check(!line.empty() && line.back() == '\n');
  const std::string_view body(line.data(), line.size() - 1);
  check(well_formed(body));
  for (char c : body) check(static_cast<uint8_t>(c) >= 0x20 && c != 0x7F);
  // Nor a C1 control (U+0080-U+009F), which is C2 80 to C2 9F in UTF-8.
  for (size_t i = 0; i + 1 < body.size(); ++i)
    check(!(static_cast<uint8_t>(body[i]) == 0xC2 && static_cast<uint8_t>(body[i + 1]) < 0xA0));
  return 0;
}
