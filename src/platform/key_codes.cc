#include "platform/key_codes.h"

namespace qw::scan {

uint8_t alt_scan_code(uint8_t ch) {
  if (ch >= 'A' && ch <= 'Z') ch = static_cast<uint8_t>(ch - 'A' + 'a');
  static constexpr const char* kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static constexpr uint8_t kFirst[] = {16, 30, 44};
  for (int r = 0; r < 3; ++r)
    for (int i = 0; kRows[r][i] != '\0'; ++i)
      if (kRows[r][i] == ch) return static_cast<uint8_t>(kFirst[r] + i);
  if (ch >= '1' && ch <= '9') return static_cast<uint8_t>(120 + (ch - '1'));
  if (ch == '0') return 129;
  if (ch == '-') return 130;
  if (ch == '=') return 131;
  return 0;
}

}  // namespace qw::scan
