// What the door tells the sysop and never the caller: one line per event in
// the wall directory's log. The door holds at most one; a door without one
// (a test, or before start-up has opened it) drops its notes.
#pragma once

#include <string_view>

namespace qw {

class SysopLog {
 public:
  virtual ~SysopLog() = default;
  // `event` is a short fixed word ("start", "added", "not-stored", ...);
  // `details` is free text for the sysop, UTF-8. Never fails in a way the
  // caller could see: a log that cannot be written is silently skipped.
  virtual void record(std::string_view event, std::string_view details) = 0;
};

}  // namespace qw
