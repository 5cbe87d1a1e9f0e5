// The sysop's log for tests: lines kept in memory, a fixed time, and a knob
// that makes every write fail.
#pragma once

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
    lines.emplace_back(line);
    return StatusCode::ok;
  }
  void set_signal_line(std::string_view head) override { signal_head = head; }

  // Every line written so far, joined.
  std::string text() const {
    std::string all;
    for (const std::string& line : lines) all += line;
    return all;
  }

  std::string time = "1994-05-17T01:00:00+00:00";
  bool fail = false;
  std::vector<std::string> lines;
  std::string signal_head;
};

}  // namespace qw
