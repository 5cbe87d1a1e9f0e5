// The sysop's log with a way out: a line it cannot take (its directory
// missing, the file refused) goes to the system's log instead, with why, so
// that the sysop finds a trace of every failure somewhere. Nothing of it
// reaches the caller.
#pragma once

#include <string_view>

#include "door/sysop_log.h"
#include "door/sysop_log_writer.h"
#include "platform/system_log.h"

namespace qw {

class TracedSysopLog : public SysopLog {
 public:
  // Both must outlive it.
  TracedSysopLog(SysopLogWriter& log, SystemLog& trace) : log_(log), trace_(trace) {}

  void record(std::string_view event, std::string_view details) override;

 private:
  SysopLogWriter& log_;
  SystemLog& trace_;
};

}  // namespace qw
