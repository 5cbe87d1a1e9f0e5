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
constexpr uint8_t kDel = 83;

// The scan code that the PC gives a key typed with Alt: letters by keyboard
// row, the digit row 120..129, minus 130, equals 131. 0 for a key that has none.
uint8_t alt_scan_code(uint8_t ch);

}  // namespace qw::scan
