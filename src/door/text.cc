#include "door/text.h"

namespace qw {

std::string int_text(int32_t n) { return std::to_string(n); }

int32_t parse_integer(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i >= text.size()) return 0;
  uint32_t value = 0;
  if (text[i] == '&') {
    i += 2;  // the ampersand and its letter, normally H
    for (; i < text.size(); ++i) {
      int digit = static_cast<unsigned char>(text[i]) - 48;
      if (digit > 9) digit = (digit & 31) - 7;
      value = value * 16 + static_cast<uint32_t>(digit);
    }
    return static_cast<int32_t>(value);
  }
  bool negative = false;
  if (text[i] == '-') {
    negative = true;
    ++i;
  }
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10 + static_cast<uint32_t>(text[i] - '0');
  return static_cast<int32_t>(negative ? 0u - value : value);
}

int16_t char_code_at(std::string_view text, int32_t position) {
  const auto p = static_cast<uint32_t>(position);
  if (p == 0 || p > text.size()) return -1;
  return static_cast<unsigned char>(text[p - 1]);
}

std::string append_length_byte(std::string_view text) {
  std::string out(text);
  out.push_back(static_cast<char>(text.size() & 0xFF));
  return out;
}

int16_t first_char_code(std::string_view text) {
  return text.empty() ? 0 : static_cast<unsigned char>(text[0]);
}

std::string counted_text_body(std::string_view text) {
  if (text.empty()) return {};
  size_t n = static_cast<unsigned char>(text[0]);
  return std::string(text.substr(1, n));
}

std::string with_backslash(std::string& path) {
  if (path.empty() || path.back() != '/') path.push_back('/');
  return path;
}

std::string squeeze_blanks(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out.push_back(c);
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string upper_case(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

std::vector<std::string_view> line_views(std::string_view contents, size_t max_lines) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (lines.size() < max_lines && start < contents.size()) {
    size_t end = contents.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = contents.size();
    lines.push_back(contents.substr(start, end - start));
    start = end + 1;
    if (end + 1 < contents.size() && contents[end] == '\r' && contents[end + 1] == '\n') ++start;
  }
  return lines;
}

std::vector<std::string> split_lines(std::string_view contents) {
  const std::vector<std::string_view> views = line_views(contents);
  return {views.begin(), views.end()};
}

namespace {

char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char to_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool starts_word_after(char c) { return c == '\'' || c == ' ' || c == '-' || c == '.'; }

}  // namespace

std::string proper_case(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = to_lower(c);
  if (out.empty()) return out;
  out[0] = to_upper(out[0]);
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    if (starts_word_after(out[i])) out[i + 1] = to_upper(out[i + 1]);
  }
  return out;
}

}  // namespace qw
