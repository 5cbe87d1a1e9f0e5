// Capitalised words, the door's way of comparing names and keys without
// regard to letter case.
#pragma once

#include <string>
#include <string_view>

namespace qw {

// Every ASCII letter made small, then the first byte and every byte that
// follows an apostrophe, a blank, a hyphen or a full stop made a capital:
// "o'neil-SMITH jr." becomes "O'Neil-Smith Jr.". Bytes above 127 pass unchanged.
std::string proper_case(std::string_view text);

}  // namespace qw
