// The flood limit's memory, QUIPWALL.FLD beside the wall's lock: one line for
// every line a limited caller added in the last day,
//   1798871234,"Caller One"
// the time in seconds since 1970 (UTC) and the author as the wall stores
// it. The wall itself cannot tell: its dates have no time of day, and a
// full wall drops its oldest lines. Read and written only under the wall's
// lock, so two nodes of one caller count every line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qw {

inline constexpr int64_t kFloodWindowSeconds = 24 * 60 * 60;

// How many lines `author` added within the day before `now`.
int additions_in_last_day(std::string_view ledger, std::string_view author, int64_t now);

// The ledger with one more line by `author` at `now`, and without the lines
// that no longer count: older than a day, or stamped after `now` (a clock
// set back), or not of the ledger's form.
std::string ledger_with_addition(std::string_view ledger, std::string_view author, int64_t now);

}  // namespace qw
