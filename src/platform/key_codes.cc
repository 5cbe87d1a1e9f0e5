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

// Cursor and function keys told by the last byte alone, in both CSI and SS3
// form; 0 for none.
uint8_t for_final_letter(uint8_t final_byte) {
  switch (final_byte) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return static_cast<uint8_t>(kF1 + (final_byte - 'P'));
    default: return 0;
  }
}

// The "ESC [ n ~" keys, by n.
uint8_t for_tilde_number(int n) {
  switch (n) {
    case 1:
    case 7: return kHome;
    case 2: return kIns;
    case 3: return kDel;
    case 4:
    case 8: return kEnd;
    case 5: return kPgUp;
    case 6: return kPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return static_cast<uint8_t>(kF1 + (n - 11));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return static_cast<uint8_t>(kF1 + 5 + (n - 17));
    default: return 0;
  }
}

// The keypad in application mode sends SS3 and a letter for keys that are
// plain characters; 0 for none.
uint8_t keypad_character(uint8_t final_byte) {
  if (final_byte >= 'p' && final_byte <= 'y') return static_cast<uint8_t>('0' + (final_byte - 'p'));
  switch (final_byte) {
    case 'M': return '\r';
    case 'j': return '*';
    case 'k': return '+';
    case 'l': return ',';
    case 'm': return '-';
    case 'n': return '.';
    case 'o': return '/';
    case 'X': return '=';
    default: return 0;
  }
}

}  // namespace qw::scan
