#include "platform/posix/posix_system_log.h"

#include <syslog.h>

#include <string>

namespace qw {

// The connection is made at the first message, so a door whose log works
// never opens one.
PosixSystemLog::PosixSystemLog() { openlog("quipwall", LOG_PID, LOG_USER); }

PosixSystemLog::~PosixSystemLog() { closelog(); }

void PosixSystemLog::error(std::string_view line) {
  const std::string text(line);
  syslog(LOG_USER | LOG_ERR, "%s", text.c_str());
}

}  // namespace qw
