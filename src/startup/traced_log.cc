#include "startup/traced_log.h"

#include <string>

namespace qw {

void TracedSysopLog::record(std::string_view event, std::string_view details) {
  log_.record(event, details);
  if (log_.last_status().ok()) return;
  // As the log would have said it, made safe the same way; the system log
  // gives the time.
  std::string line = log_line_body(
      log_.node(), event,
      std::string(details) + " (not in the sysop's log: " + log_.last_status().message() + ")");
  line.pop_back();
  trace_.error(line);
}

}  // namespace qw
