// The system log for tests: the lines kept in memory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/system_log.h"

namespace qw {

class FakeSystemLog : public SystemLog {
 public:
  void error(std::string_view line) override { lines.emplace_back(line); }

  std::vector<std::string> lines;
};

}  // namespace qw
