// The system's own log: where a trace goes that the sysop's log could not
// take (the door's directory missing, the log file refused), so that a
// failure is never silent. Never the caller's line, which standard error
// usually is.
#pragma once

#include <string_view>

namespace qw {

class SystemLog {
 public:
  virtual ~SystemLog() = default;
  // One line, without its line end, already safe to show (no control bytes).
  virtual void error(std::string_view line) = 0;
};

}  // namespace qw
