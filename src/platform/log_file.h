// The sysop's log file on disk, QUIPWALL.LOG in the wall's directory. Every
// node of a wall appends to the same file, so each line goes out in one
// write to a file opened for appending, and nodes never interleave. A line
// is written whole or not at all: a write the system cuts short is taken up
// where it stopped, and a line that could not be finished (a full disk, a
// node killed half-way) is ended by the next line written, so no two events
// ever share a line. The file is kept bounded: a line that would take it
// past the limit first moves it to QUIPWALL.OLD (replacing the older one)
// and starts a new one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace qw {

class LogFile {
 public:
  static constexpr size_t kRotateBytes = size_t{1} << 20;

  virtual ~LogFile() = default;

  // The local time now, ISO 8601 to the second with the offset from UTC:
  // 2026-12-24T21:03:05+01:00.
  virtual std::string local_time() = 0;

  // Appends `line` (one whole line, its "\n" included) as
  // append_whole_line does, in one write unless the system cuts it short. The
  // file is created with the permissions of the door's other files; a link
  // or anything but a plain file standing under its name is never written
  // through. The status says why a line could not be written; nothing the
  // caller sees depends on it.
  virtual Status append(std::string_view line) = 0;

  // Should a signal end the process before the door can say why, the log
  // gets a line of the time, `head` and the signal's name ("SIGTERM"); the
  // text is kept where a signal handler can write it without allocating.
  // Replaces any head given before.
  virtual void set_signal_line(std::string_view head) = 0;
};

// The end of the log as one append has it open, kept to itself (where the
// system allows) until the line is written: what a LogFile writes through.
class OpenLog {
 public:
  virtual ~OpenLog() = default;
  // Whether the file is empty or its last byte ends a line; true when that
  // cannot be told.
  virtual bool ends_a_line() = 0;
  // Writes the first bytes of `bytes` (not empty) at the end of the file:
  // how many, at least one, or why none could be.
  virtual Result<size_t> write_some(std::string_view bytes) = 0;
};

// Writes `line` at the end of `log` until all of it is there, first ending
// a line left unfinished. Fails when a write fails: what was written of the
// line stays, and the next line ends it.
Status append_whole_line(OpenLog& log, std::string_view line);

}  // namespace qw
