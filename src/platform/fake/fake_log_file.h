// The sysop's log for tests: the file's bytes kept in memory, a fixed time,
// and knobs that make writes fail, fall short or fill the disk.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log_file.h"

namespace qw {

class FakeLogFile : public LogFile {
 public:
  std::string local_time() override { return time; }
  Status append(std::string_view line) override {
    if (fail) return Status::error("QUIPWALL.LOG: No space left on device");
    Open open(*this);
    return append_whole_line(open, line);
  }
  void set_signal_line(std::string_view head) override { signal_head = head; }

  // The file as written so far.
  const std::string& text() const { return written; }
  // Its lines, each with its "\n" (a last one without it when it was left
  // unfinished).
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (size_t start = 0; start < written.size();) {
      const size_t end = std::min(written.find('\n', start), written.size() - 1);
      out.push_back(written.substr(start, end + 1 - start));
      start = end + 1;
    }
    return out;
  }

  std::string time = "1994-05-17T01:00:00+00:00";
  bool fail = false;           // every line fails before a byte is written
  size_t most_per_write = 0;   // a write takes no more than this; 0: all it is given
  std::optional<size_t> room;  // bytes the disk still takes; none: no end
  std::string written;
  std::string signal_head;

 private:
  class Open : public OpenLog {
   public:
    explicit Open(FakeLogFile& file) : file_(file) {}
    bool ends_a_line() override { return file_.written.empty() || file_.written.back() == '\n'; }
    Result<size_t> write_some(std::string_view bytes) override {
      size_t n = bytes.size();
      if (file_.most_per_write > 0) n = std::min(n, file_.most_per_write);
      if (file_.room) n = std::min(n, *file_.room);
      if (n == 0) return Status::error("QUIPWALL.LOG: No space left on device");
      if (file_.room) *file_.room -= n;
      file_.written.append(bytes.substr(0, n));
      return n;
    }

   private:
    FakeLogFile& file_;
  };
};

}  // namespace qw
