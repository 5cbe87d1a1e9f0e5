// The door's test for a file, as programs built on the library use it.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/files.h"

namespace qw {

// 1 when a directory search for `spec` finds exactly one file, else 0.
inline int16_t file_exists(FileSystem& files, std::string_view spec) {
  return files.count_matches(spec) == 1 ? 1 : 0;
}

}  // namespace qw
