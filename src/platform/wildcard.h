// Directory-search patterns, as both the real and the in-memory file system
// match them.
#pragma once

#include <string_view>

namespace qw {

// Matches `name` against a pattern of * and ?, ignoring ASCII letter case.
bool wildcard_match(std::string_view pattern, std::string_view name);

}  // namespace qw
