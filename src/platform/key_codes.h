// PC keyboard scan codes, which the door's hot keys and extended keys are
// told by.
#pragma once

#include <cstdint>

namespace qw::scan {

constexpr uint8_t kF1 = 59;  // F1..F10 are 59..68
constexpr uint8_t kHome = 71;
constexpr uint8_t kUp = 72;
constexpr uint8_t kLeft = 75;
constexpr uint8_t kRight = 77;
constexpr uint8_t kEnd = 79;
constexpr uint8_t kDown = 80;
constexpr uint8_t kPgUp = 73;
constexpr uint8_t kPgDn = 81;
constexpr uint8_t kIns = 82;
constexpr uint8_t kDel = 83;
// The enhanced keyboard's F11 and F12.
constexpr uint8_t kF11 = 133;
constexpr uint8_t kF12 = 134;

// The scan code that the PC gives a key typed with Alt: letters by keyboard
// row, the digit row 120..129, minus 130, equals 131. 0 for a key that has none.
uint8_t alt_scan_code(uint8_t ch);

// What terminals send for the cursor and function keys, by the bytes that
// tell them apart; 0 for none:
// - the final letter of ESC [ x or ESC O x (cursor keys, Home, End, F1-F4);
uint8_t for_final_letter(uint8_t final_byte);
// - the number n of ESC [ n ~ (Home, Ins, Del, End, PgUp, PgDn, F1-F10);
uint8_t for_tilde_number(int n);
// - the character of a keypad key in application mode, ESC O x.
uint8_t keypad_character(uint8_t final_byte);

}  // namespace qw::scan
