// Programs started with fork and exec in a process group of their own, so a
// timeout ends the program and whatever it started.
#pragma once

#include "platform/program_runner.h"

namespace qw {

class PosixProgramRunner : public ProgramRunner {
 public:
  Result<ProgramRun> run(const std::vector<std::string>& argv, std::string_view directory,
                         int timeout_ms) override;
};

}  // namespace qw
