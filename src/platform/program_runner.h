// Other programs the door starts and waits for (the FTN mailer), kept behind
// an interface so the code that drives them runs in tests without them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace qw {

struct ProgramRun {
  int exit_status = 0;     // the program's exit status; 128 + n when signal n ended it
  bool timed_out = false;  // it ran out of time and was killed
  std::string output;      // what it wrote to standard output and error, cut at a limit
};

class ProgramRunner {
 public:
  virtual ~ProgramRunner() = default;
  // Runs argv[0] (looked up on PATH when it holds no slash) with `argv` in
  // `directory`, standard input empty, and waits for it; after `timeout_ms`
  // it and everything it started are killed. Fails, saying why, when the
  // program cannot be started at all.
  virtual Result<ProgramRun> run(const std::vector<std::string>& argv, std::string_view directory,
                                 int timeout_ms) = 0;
};

}  // namespace qw
