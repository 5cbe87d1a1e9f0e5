/*
 * Decides from two plain values, testing for null before building a string_view.
 */
#include "startup/shell_policy.h"

#include <string_view>

namespace qw {

bool shell_allowed(bool drop_file_named, const char* allowed_value) {
  return !drop_file_named || (allowed_value != nullptr && std::string_view(allowed_value) == "1");
}

}  // namespace qw
