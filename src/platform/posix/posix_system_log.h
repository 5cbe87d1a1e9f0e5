// The system log on Linux: syslog, ident "quipwall", facility user, which
// journald collects too. Nothing is written anywhere else when no syslog
// daemon listens (no console fallback: the console may be a caller's).
#pragma once

#include <string_view>

#include "platform/system_log.h"

namespace qw {

class PosixSystemLog : public SystemLog {
 public:
  PosixSystemLog();
  ~PosixSystemLog() override;
  PosixSystemLog(const PosixSystemLog&) = delete;
  PosixSystemLog& operator=(const PosixSystemLog&) = delete;

  void error(std::string_view line) override;
};

}  // namespace qw
