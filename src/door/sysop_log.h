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

// Where the notes go for a door or a tool without a log: nowhere.
class DiscardedLog : public SysopLog {
 public:
  void record(std::string_view, std::string_view) override {}
};

}  // namespace qw
