// The sysop's log on Linux. Each line is appended by a fresh open of the
// file by its name (O_APPEND, O_NOFOLLOW, 0666 before the umask) and one
// write, so a line never lands in a file that another node has just moved
// away, and a link planted under the name is never followed. The file is
// opened for reading too where the door may, to see a last line that was
// never ended.
//
// Nodes take an exclusive open-file lock on the log itself for the few
// microseconds of a line's write, or of moving the file to QUIPWALL.OLD. A
// node that finds the name taken by a new file once the lock is held opens
// again, so two nodes rotating at once move the log once, no line is
// written into the old file after the move, and the old file holds no more
// than the limit. The lock is tried for a moment only: a node stopped while
// holding it delays the others' lines, never their sessions; the line is
// then written unlocked.
#pragma once

#include <string>

#include "platform/log_file.h"

namespace qw {

class PosixLogFile : public LogFile {
 public:
  // `directory`: the wall's directory; empty for the working directory.
  explicit PosixLogFile(const std::string& directory, size_t rotate_bytes = kRotateBytes);

  std::string local_time() override;
  Status append(std::string_view line) override;
  void set_signal_line(std::string_view head) override;

  const std::string& path() const { return path_; }
  const std::string& old_path() const { return old_path_; }

 private:
  std::string path_, old_path_;
  size_t rotate_bytes_;
};

// Whether descriptor `fd` reaches the same file or device as `other`: the
// same inode, or the same terminal device under another name. /dev/tty,
// which is whatever the controlling terminal is, counts as the same as any
// terminal. For telling whether standard error is the caller's line.
bool same_file_or_device(int fd, int other);
// Whether standard error reaches the same file or device as `fd`.
bool standard_error_reaches(int fd);

}  // namespace qw
