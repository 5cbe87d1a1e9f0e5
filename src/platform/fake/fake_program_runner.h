// A program runner for tests: records what it was asked to run and plays a
// part the test gives it (writing the files a mailer would receive, say).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/program_runner.h"

namespace qw {

class FakeProgramRunner : public ProgramRunner {
 public:
  struct Call {
    std::vector<std::string> argv;
    std::string directory;
  };
  Result<ProgramRun> run(const std::vector<std::string>& argv, std::string_view directory,
                         int) override {
    calls.push_back({argv, std::string(directory)});
    if (!startable) return Status::error(argv.empty() ? "no program" : argv[0] + ": not found");
    if (on_run) on_run(calls.back());
    return result;
  }

  std::vector<Call> calls;
  bool startable = true;
  ProgramRun result;
  std::function<void(const Call&)> on_run;
};

}  // namespace qw
