#include "door/text_case.h"

namespace qw {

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
